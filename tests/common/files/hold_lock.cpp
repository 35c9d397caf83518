// Test helper: takes the file lock on argv[1], creates argv[2] to say so, then holds the lock
// until it is killed.
#include <chrono>
#include <fstream>
#include <thread>

#include "common/files/file_lock.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const FileLock held(argv[1]);
    std::ofstream(argv[2]) << "locked";
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}
