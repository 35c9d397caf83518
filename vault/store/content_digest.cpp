/*
 * Folds input into four running lanes, 32 bytes at a time, and condenses them into one 64-bit
 * number on request. add() holds back a tail shorter than a stripe until later bytes complete it,
 * so the cuts between pieces leave no trace. value() changes no state: it mixes the lanes, the
 * total length and the held tail into a local result.
 */
#include "vault/store/content_digest.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint64_t prime1 = 0x9e3779b185ebca87u;
constexpr std::uint64_t prime2 = 0xc2b2ae3d27d4eb4fu;
constexpr std::uint64_t prime3 = 0x165667b19e3779f9u;
constexpr std::uint64_t prime4 = 0x85ebca77c2b2ae63u;
constexpr std::uint64_t prime5 = 0x27d4eb2f165667c5u;

// `bits` must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
std::uint64_t rotate(std::uint64_t x, int bits) {
    return x << bits | x >> (64 - bits);
}

// Words are read little-endian, as on every machine this program is built for.
std::uint64_t word64(const unsigned char* at) {
    std::uint64_t w = 0;
    std::memcpy(&w, at, sizeof w);
    return w;
}

std::uint32_t word32(const unsigned char* at) {
    std::uint32_t w = 0;
    std::memcpy(&w, at, sizeof w);
    return w;
}

std::uint64_t mix(std::uint64_t lane, std::uint64_t input) {
    return rotate(lane + input * prime2, 31) * prime1;
}

std::uint64_t merge(std::uint64_t h, std::uint64_t lane) {
    return (h ^ mix(0, lane)) * prime1 + prime4;
}

void take_stripe(std::uint64_t (&lanes)[4], const unsigned char* at) {
    for (int i = 0; i < 4; ++i) {
        lanes[i] = mix(lanes[i], word64(at + 8 * i));
    }
}

}  // namespace

void ContentDigest::add(std::string_view bytes) {
    auto at = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    total_ += left;
    // Held bytes precede the new ones, so their stripe is completed first: with 20 held and 50
    // arriving, 12 fill it, 32 are taken straight from the input and 6 stay held.
    if (held_ > 0) {
        const std::size_t taken = std::min(left, sizeof stripe_ - held_);
        std::memcpy(stripe_ + held_, at, taken);
        held_ += taken;
        at += taken;
        left -= taken;
        if (held_ < sizeof stripe_) {
            return;
        }
        take_stripe(lanes_, stripe_);
        held_ = 0;
    }
    for (; left >= sizeof stripe_; at += sizeof stripe_, left -= sizeof stripe_) {
        take_stripe(lanes_, at);
    }
    std::memcpy(stripe_, at, left);
    held_ = left;
}

std::uint64_t ContentDigest::value() const {
    std::uint64_t h = 0;
    // Below 32 bytes in total no stripe was taken, so the lanes still have their starting values
    // and are left out.
    if (total_ >= sizeof stripe_) {
        h = rotate(lanes_[0], 1) + rotate(lanes_[1], 7) + rotate(lanes_[2], 12) +
            rotate(lanes_[3], 18);
        for (const std::uint64_t lane : lanes_) {
            h = merge(h, lane);
        }
    } else {
        h = prime5;
    }
    h += total_;
    const unsigned char* at = stripe_;
    std::size_t left = held_;
    // At most 31 bytes are held: they go as three words of 8, one of 4 and three single bytes.
    for (; left >= 8; at += 8, left -= 8) {
        h = rotate(h ^ mix(0, word64(at)), 27) * prime1 + prime4;
    }
    if (left >= 4) {
        h = rotate(h ^ (std::uint64_t{word32(at)} * prime1), 23) * prime2 + prime3;
        at += 4;
        left -= 4;
    }
    for (; left > 0; ++at, --left) {
        h = rotate(h ^ (*at * prime5), 11) * prime1;
    }
    // Multiplying carries a change only towards higher bits; the shifts bring it back down.
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    h ^= h >> 32;
    return h;
}

std::uint64_t content_digest(std::string_view bytes) {
    ContentDigest digest;
    digest.add(bytes);
    return digest.value();
}
