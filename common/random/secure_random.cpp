/*
 * Fills the caller's buffer from the operating system's random source, chosen at compile time, and
 * throws when that source fails.
 */
#include "common/random/secure_random.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <bcrypt.h>
#include <windows.h>
#else
#include <sys/random.h>
#endif

void secure_random_bytes(std::span<std::uint8_t> out) {
#ifdef _WIN32
    if (BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        throw std::runtime_error("the system random source failed");
    }
#else
    std::size_t done = 0;
    while (done < out.size()) {
        // getrandom may deliver less than asked: if 1000 bytes are wanted and the first call gives
        // 256, the next asks for 744 at offset 256.
        ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                // A signal interrupted the call before it delivered anything, so the same request
                // is repeated.
                continue;
            }
            throw std::runtime_error(std::string("the system random source failed: ") +
                                     std::strerror(errno));
        }
        done += static_cast<std::size_t>(got);
    }
#endif
}
