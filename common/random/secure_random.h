#pragma once

#include <cstdint>
#include <functional>
#include <span>

// Fills a buffer from the operating system's cryptographically secure random source
// (getrandom on Linux, BCryptGenRandom on Windows). Throws std::runtime_error when the
// source fails; it never falls back to a weaker generator.
void secure_random_bytes(std::span<std::uint8_t> out);

// A source of random bytes. Production code passes secure_random_bytes; tests pass a
// scripted source to see exactly which bytes are consumed.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;
