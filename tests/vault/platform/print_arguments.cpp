// Test helper for Windows: writes the arguments the C runtime parsed from its command line,
// one per line in UTF-8, into the file named by the first one.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        return 2;
    }
    FILE* out = _wfopen(argv[1], L"wb");
    if (out == nullptr) {
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string line = utf8(argv[i]) + "\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
