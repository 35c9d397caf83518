#pragma once

#include <cstddef>
#include <string_view>

// The number of code points in UTF-8 text. An ill-formed sequence counts as one per maximal
// subpart, i.e. as many characters as a decoder that substitutes U+FFFD shows for it.
std::size_t count_code_points(std::string_view text);
