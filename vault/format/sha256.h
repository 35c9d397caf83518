#pragma once

#include <array>
#include <cstdint>
#include <string_view>

using Sha256 = std::array<std::uint8_t, 32>;

// SHA-256 of `bytes` (OpenSSL).
Sha256 sha256(std::string_view bytes);
