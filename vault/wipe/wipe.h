#pragma once

#include <cstddef>
#include <string>

// Overwrites every byte `text` holds, up to its capacity (the short-string buffer included, and
// whatever an earlier, longer content left there), with zeros the compiler cannot drop, and
// leaves it empty. Its buffer is kept for reuse.
void wipe(std::string& text);

// Overwrites `size` bytes at `bytes` with zeros the compiler cannot drop.
void wipe_bytes(void* bytes, std::size_t size);
