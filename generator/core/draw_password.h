#pragma once

#include <string>

#include "common/random/secure_random.h"

// A password of `length` characters from character_pool(upper, digits, special). Every
// character is an independent, uniform pick from the pool, made by rejection sampling over
// bytes from `source` (no modulo bias). A length of zero or below gives the empty text.
// Errors of the source (std::runtime_error from secure_random_bytes) pass through.
std::string draw_password(int length, bool upper, bool digits, bool special,
                          const RandomSource& source);

// The same, from the operating system's secure random source.
std::string draw_password(int length, bool upper, bool digits, bool special);
