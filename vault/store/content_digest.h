#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A 64-bit digest of a byte stream that may come in pieces of any size: the same bytes give the
// same digest however they are cut. It is XXH64 (seed 0), a fast non-cryptographic hash: it
// tells one file's bytes from another's, where a chance match is about 1 in 2^64, and it
// proves nothing against someone who chooses the bytes.
class ContentDigest {
  public:
    void add(std::string_view bytes);
    // The digest of every byte added so far; more may be added after.
    std::uint64_t value() const;
    std::uint64_t size() const { return total_; }

  private:
    std::uint64_t lanes_[4] = {0x60ea27eeadc0b5d6u, 0xc2b2ae3d27d4eb4fu, 0u, 0x61c8864e7a143579u};
    unsigned char stripe_[32] = {};
    std::size_t held_ = 0;
    std::uint64_t total_ = 0;
};

// The digest of bytes held whole.
std::uint64_t content_digest(std::string_view bytes);
