#include "tests/support/stdout_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

StdoutCapture::StdoutCapture() {
    // What was written before belongs to the real output.
    std::cout.flush();
    std::fflush(stdout);
    char name[] = "/tmp/stdout-capture-XXXXXX";
    file_ = ::mkstemp(name);
    if (file_ < 0) {
        throw std::runtime_error("cannot make a file to capture standard output");
    }
    ::unlink(name);
    saved_ = ::dup(STDOUT_FILENO);
    if (saved_ < 0 || ::dup2(file_, STDOUT_FILENO) < 0) {
        throw std::runtime_error("cannot redirect standard output");
    }
}

StdoutCapture::~StdoutCapture() {
    // Whatever the code under test left in a buffer must not reach the real output.
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::close(file_);
}

std::string StdoutCapture::text() const {
    std::string content;
    char buffer[4096];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(file_, buffer, sizeof buffer, offset);
        if (got <= 0) {
            break;
        }
        content.append(buffer, std::size_t(got));
        offset += got;
    }
    return content;
}
