// Peak memory of drawing the logo from a picture at the pixel bound (4096 by 4096): decoding
// and Lanczos resampling to 85 by 85, as the header does, against the picture's decoded size.
//
//     logo_decode_memory write FILE    writes a 4096 by 4096 PNG with transparency to FILE
//     logo_decode_memory draw FILE     decodes FILE, resizes it and prints the figures
//
// The two steps run as separate processes so that making the picture does not count. Before
// the draw the kernel's peak mark is reset (/proc/self/clear_refs): the figure is the growth
// of the peak resident set over what the process held before.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "bench/process_status.h"
#include "common/image/image_decode.h"
#include "common/image/lanczos.h"

namespace {

int write_picture(const char* path) {
    QImage picture(4096, 4096, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setBrush(QColor(65, 88, 208));
    painter.drawEllipse(256, 256, 3584, 3584);
    painter.end();
    return picture.save(QString::fromLocal8Bit(path), "PNG") ? 0 : 1;
}

int draw_picture(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kb("VmHWM");
    const QImage picture = decode_image(bytes);
    const QImage logo = lanczos::resize(picture, 85, 85);
    const long after = status_kb("VmHWM");
    const long long decoded = picture.sizeInBytes();
    std::cout << "file_bytes " << bytes.size() << " decoded_bytes " << decoded
              << " peak_growth_bytes " << (after - before) * 1024LL << " ratio "
              << double((after - before) * 1024LL) / double(decoded) << " logo " << logo.width()
              << "x" << logo.height() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const std::string mode = argc == 3 ? argv[1] : "";
    try {
        if (mode == "write") {
            return write_picture(argv[2]);
        }
        if (mode == "draw") {
            return draw_picture(argv[2]);
        }
    } catch (const std::exception& e) {
        std::cerr << "logo_decode_memory: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: logo_decode_memory write|draw FILE\n";
    return 2;
}
