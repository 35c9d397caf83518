// Peak memory and time of drawing the logo as the header does (decoding and Lanczos
// resampling to 85 by 85), for a picture at the pixel bound (4096 by 4096) and for pictures
// made to cost more than their pixels: text chunks, a colour profile, animation frames, image
// data past the picture's rows (refused: its figures are the refusal's), and slivers of the
// same pixel count.
//
//     logo_decode_memory write CASE FILE   writes the picture of CASE to FILE
//     logo_decode_memory draw FILE         draws FILE and prints its figures on one line
//     logo_decode_memory compare FOLDER    runs both for every case, each in a process of
//                                          its own, and compares each peak with the bound's
//
// Making the picture never counts: before the draw the kernel's peak mark is reset
// (/proc/self/clear_refs), and the figure is the growth of the peak resident set over what
// the process held before. Goal: no picture's peak above the bound's.
#include <sys/resource.h>

#include <QBuffer>
#include <QColorSpace>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process_status.h"
#include "common/image/image_decode.h"
#include "common/image/lanczos.h"
#include "tests/support/png_header.h"

namespace {

std::string png_of(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
        throw std::runtime_error("cannot encode the picture");
    }
    return png.toStdString();
}

QImage ellipse(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setBrush(QColor(65, 88, 208));
    painter.drawEllipse(width / 16, height / 16, width * 7 / 8, height * 7 / 8);
    painter.end();
    return picture;
}

std::string deflated(const std::string& bytes) {
    return qCompress(QByteArray::fromStdString(bytes)).mid(4).toStdString();
}

// `count` chunks placed after the small picture's header.
std::string small_with(int count, const std::string& chunk) {
    const std::string png = png_of(ellipse(64, 64));
    std::string chunks;
    chunks.reserve(chunk.size() * std::size_t(count));
    for (int i = 0; i < count; ++i) {
        chunks += chunk;
    }
    return png.substr(0, 33) + chunks + png.substr(33);
}

std::string text_chunk(int mib) {
    return png_bytes::chunk(
        "zTXt", std::string("Comment\0\0", 9) + deflated(std::string(std::size_t(mib) << 20, 'a')));
}

const std::map<std::string, std::function<std::string()>>& cases() {
    static const std::map<std::string, std::function<std::string()>> all = {
        {"bound", [] { return png_of(ellipse(4096, 4096)); }},
        {"text", [] { return small_with(100, text_chunk(4)); }},
        {"many-texts", [] { return small_with(3000, text_chunk(1)); }},
        {"profile",
         [] {
             return small_with(
                 1, png_bytes::chunk(
                        "iCCP", std::string("icc\0\0", 5) + deflated(std::string(64 << 20, 'p'))));
         }},
        // A second frame of 4096 by 4096 behind a 64 by 64 first image.
        {"animation",
         [] {
             using png_bytes::be32;
             const std::string frame = be32(4096) + be32(4096) + std::string(12, '\0');
             return small_with(
                 1, png_bytes::chunk("acTL", be32(2) + be32(0)) +
                        png_bytes::chunk("fcTL", be32(1) + frame) +
                        png_bytes::chunk("fdAT", be32(2) + deflated(std::string(64 << 20, '\0'))));
         }},
        // A 64 by 64 picture whose image stream holds 256 MiB more than its rows.
        {"image-data-past",
         [] {
             std::string rows;
             for (int y = 0; y < 64; ++y) {
                 rows += '\0' + std::string(64, '\x80');
             }
             const std::string header =
                 png_bytes::be32(64) + png_bytes::be32(64) + std::string{8, 0, 0, 0, 0};
             return std::string("\x89PNG\r\n\x1a\n", 8) + png_bytes::chunk("IHDR", header) +
                    png_bytes::chunk("IDAT", deflated(rows + std::string(256 << 20, '\0'))) +
                    png_bytes::chunk("IEND", "");
         }},
        {"sliver-20000x20", [] { return png_of(ellipse(20000, 20)); }},
        {"wide-1000000x16", [] { return png_of(ellipse(1000000, 16)); }},
        {"tall-16x1000000", [] { return png_of(ellipse(16, 1000000)); }},
    };
    return all;
}

double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

int write_picture(const std::string& name, const char* path) {
    const auto found = cases().find(name);
    if (found == cases().end()) {
        throw std::runtime_error("no case " + name);
    }
    std::ofstream(path, std::ios::binary) << found->second();
    return 0;
}

int draw_picture(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kb("VmHWM");
    const double cpu_before = cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    QImage picture;
    QImage logo;
    std::string outcome;
    try {
        picture = decode_image(bytes);
        logo = lanczos::resize(picture, 85, 85);
        outcome = "logo " + std::to_string(logo.width()) + "x" + std::to_string(logo.height());
    } catch (const ImageError& refused) {
        outcome = std::string("refused: ") + refused.what();
    }
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_ms() - cpu_before;
    const long after = status_kb("VmHWM");
    std::cout << "file_bytes " << bytes.size() << " decoded_bytes " << picture.sizeInBytes()
              << " peak_growth_bytes " << (after - before) * 1024LL << " wall_ms " << wall
              << " cpu_ms " << cpu << " " << outcome << "\n";
    return 0;
}

std::string run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    if (pclose(pipe) != 0) {
        throw std::runtime_error(command + " failed: " + out);
    }
    return out;
}

long long field(const std::string& line, const std::string& name) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (word == name && words >> word) {
            return std::stoll(word);
        }
    }
    throw std::runtime_error("no " + name + " in " + line);
}

int compare(const std::string& self, const std::string& folder) {
    std::vector<std::string> names = {"bound"};
    for (const auto& [name, make] : cases()) {
        if (name != "bound") {
            names.push_back(name);
        }
    }
    long long bound_peak = 0;
    bool all_met = true;
    for (const std::string& name : names) {
        const std::string file = folder + "/logo-" + name + ".png";
        run("'" + self + "' write " + name + " '" + file + "'");
        const std::string line = run("'" + self + "' draw '" + file + "'");
        const long long peak = field(line, "peak_growth_bytes");
        if (name == "bound") {
            bound_peak = peak;
        }
        const double ratio = double(peak) / double(bound_peak);
        const bool met = peak <= bound_peak;
        all_met = all_met && met;
        std::printf("%-16s peak %7.1f MiB  %.2f of the bound's  %s  | %s", name.c_str(),
                    double(peak) / (1 << 20), ratio, met ? "met" : "not met", line.c_str());
    }
    std::printf("goal: every peak at or under the bound's (4096 by 4096): %s\n",
                all_met ? "met" : "not met");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const std::string mode = argc >= 3 ? argv[1] : "";
    try {
        if (mode == "write" && argc == 4) {
            return write_picture(argv[2], argv[3]);
        }
        if (mode == "draw" && argc == 3) {
            return draw_picture(argv[2]);
        }
        if (mode == "compare" && argc == 3) {
            return compare(argv[0], argv[2]);
        }
    } catch (const std::exception& e) {
        std::cerr << "logo_decode_memory: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: logo_decode_memory write CASE FILE | draw FILE | compare FOLDER\n";
    return 2;
}
