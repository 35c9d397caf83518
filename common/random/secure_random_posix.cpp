// The secure random source on Linux: getrandom.
#include "common/random/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

// After a throw the buffer may be filled only in part, so its content must not be used.
void secure_random_bytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // With flags 0 the call blocks only until the kernel's generator has been seeded.
        ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("the system random source failed: ") +
                                     std::strerror(errno));
        }
        done += static_cast<std::size_t>(got);
    }
}
