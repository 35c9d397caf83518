#include "generator/core/utf8_code_points.h"

#include <cstdint>

namespace {

struct Sequence {
    std::size_t length;       // bytes of a well-formed sequence with this lead byte
    std::uint8_t second_min;  // the second byte's allowed range, narrower after some leads
    std::uint8_t second_max;  // (no overlongs, no surrogates, nothing above U+10FFFF)
};

Sequence sequence_for(std::uint8_t lead) {
    if (lead <= 0x7F) {
        return {1, 0, 0};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (lead == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (lead == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (lead == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (lead == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {1, 0, 0};  // a stray continuation byte or a byte that never occurs in UTF-8
}

}  // namespace

std::size_t count_code_points(std::string_view text) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const Sequence seq = sequence_for(static_cast<std::uint8_t>(text[i]));
        std::size_t next = i + 1;
        for (std::size_t k = 1; k < seq.length && next < text.size(); ++k, ++next) {
            const auto byte = static_cast<std::uint8_t>(text[next]);
            const std::uint8_t min = k == 1 ? seq.second_min : 0x80;
            const std::uint8_t max = k == 1 ? seq.second_max : 0xBF;
            if (byte < min || byte > max) {
                break;  // the bytes so far are one ill-formed subpart; this byte starts anew
            }
        }
        ++count;
        i = next;
    }
    return count;
}
