// The secure random source on Windows: BCryptGenRandom with the system's preferred generator.
#include "common/random/secure_random.h"

// <windows.h> comes first: <bcrypt.h> uses its types. The blank line keeps clang-format from
// sorting the two.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

void secure_random_bytes(std::span<std::uint8_t> out) {
    // One call takes at most a ULONG's worth of bytes: a larger request (4 GiB and more) is
    // filled in chunks rather than cut short, and an empty one makes no call at all.
    constexpr std::size_t max_chunk = std::numeric_limits<ULONG>::max();
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t chunk = std::min(out.size() - done, max_chunk);
        if (BCryptGenRandom(nullptr, out.data() + done, static_cast<ULONG>(chunk),
                            BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
            throw std::runtime_error("the system random source failed");
        }
        done += chunk;
    }
}
