#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The bytes a PNG's image data inflates to, told by its IHDR chunk's data (13 bytes): a filter
// byte and the packed pixels for every row, of every pass when interlaced. Gives 0 for a bit
// depth or colour type no decoder reads (libpng refuses those itself).
std::uint64_t png_image_data_size(std::string_view ihdr);

// Whether the zlib stream carried by `idat` (the IDAT chunks' data, in order) inflates to more
// than `limit` bytes. Inflates into a small buffer and stops as soon as it knows, so a stream
// made to expand far past its picture costs no more than the picture. A damaged stream gives
// false: the decoder reports it.
bool inflates_past(const std::vector<std::string_view>& idat, std::uint64_t limit);
