// Writes one file with the atomic writer, for tests that watch a real process do it:
// write_once <path> <text>. Exit status 0 when written, 1 with the error on standard error.
#include <cstdio>

#include "common/files/atomic_write.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: write_once <path> <text>\n", stderr);
        return 2;
    }
    try {
        write_file_atomically(argv[1], argv[2]);
    } catch (const WriteError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
