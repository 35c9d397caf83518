#include <algorithm>

#include "common/files/read_file.h"

void FileReader::fail(const std::string& reason) const {
    throw ReadError("Cannot read " + path_ + ": " + reason);
}

void FileReader::check_size(std::size_t size) const {
    if (size > max_bytes_) {
        fail("the file is larger than " + std::to_string(max_bytes_) + " bytes");
    }
}

std::size_t FileReader::read(char* into, std::size_t room) {
    const std::size_t got = read_some(into, room);
    // Also a file that grows while it is read.
    check_size(taken_ + got);
    taken_ += got;
    return got;
}

std::string read_whole_file(const std::string& path, std::size_t max_bytes) {
    FileReader file(path, max_bytes);
    std::string bytes;
    // One allocation of the expected size: growing a large string step by step costs a fresh
    // mapping and a copy per step, which was most of the time of reading a big file.
    bytes.reserve(file.size());
    char chunk[64 * 1024];
    while (const std::size_t got = file.read(chunk, sizeof chunk)) {
        bytes.append(chunk, got);
    }
    return bytes;
}
