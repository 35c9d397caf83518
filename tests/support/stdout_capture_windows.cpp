// Standard output sent to a temporary file through the C runtime's descriptors. The file is
// read through a handle of its own, so reading never moves the position the output writes at.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "tests/support/stdout_capture.h"

namespace fs = std::filesystem;

namespace {

fs::path capture_file_name() {
    std::random_device random;
    return fs::temp_directory_path() / ("stdout-capture-" + std::to_string(random()));
}

}  // namespace

StdoutCapture::StdoutCapture() : path_(capture_file_name()) {
    // What was written before belongs to the real output.
    std::cout.flush();
    std::fflush(stdout);
    if (_wsopen_s(&file_, path_.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE) != 0) {
        throw std::runtime_error("cannot make a file to capture standard output");
    }
    saved_ = _dup(_fileno(stdout));
    if (saved_ < 0 || _dup2(file_, _fileno(stdout)) < 0) {
        throw std::runtime_error("cannot redirect standard output");
    }
}

StdoutCapture::~StdoutCapture() {
    // Whatever the code under test left in a buffer must not reach the real output.
    std::cout.flush();
    std::fflush(stdout);
    _dup2(saved_, _fileno(stdout));
    _close(saved_);
    _close(file_);
    std::error_code ignored;
    fs::remove(path_, ignored);
}

std::string StdoutCapture::text() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
