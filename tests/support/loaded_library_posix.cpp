/*
 * Reads the process's memory map as text and searches it for the given path part.
 */
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/loaded_library.h"

bool library_loaded(const char* posix_part, const wchar_t*) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), {});
    return text.find(posix_part) != std::string::npos;
}
