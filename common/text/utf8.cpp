#include "common/text/utf8.h"

#include <cstdint>

namespace {

struct Sequence {
    std::size_t length;       // bytes of a well-formed sequence with this lead byte
    std::uint8_t lead_bits;   // the lead byte's share of the code point
    std::uint8_t second_min;  // the second byte's allowed range, narrower after some leads
    std::uint8_t second_max;  // (no overlongs, no surrogates, nothing above U+10FFFF)
};

// Length 0: a stray continuation byte or a byte that never occurs in UTF-8.
Sequence sequence_for(std::uint8_t lead) {
    if (lead <= 0x7F) {
        return {1, 0x7F, 0, 0};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, 0x1F, 0x80, 0xBF};
    }
    if (lead == 0xE0) {
        return {3, 0x0F, 0xA0, 0xBF};
    }
    if (lead == 0xED) {
        return {3, 0x0F, 0x80, 0x9F};
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {3, 0x0F, 0x80, 0xBF};
    }
    if (lead == 0xF0) {
        return {4, 0x07, 0x90, 0xBF};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4, 0x07, 0x80, 0xBF};
    }
    if (lead == 0xF4) {
        return {4, 0x07, 0x80, 0x8F};
    }
    return {0, 0, 0, 0};
}

}  // namespace

Utf8Sequence read_utf8(std::string_view text, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const Sequence seq = sequence_for(lead);
    if (seq.length == 0) {
        return {std::nullopt, 1};
    }
    char32_t code_point = lead & seq.lead_bits;
    for (std::size_t k = 1; k < seq.length; ++k) {
        if (i + k >= text.size()) {
            return {std::nullopt, k};  // cut off by the end of the text
        }
        const auto byte = static_cast<std::uint8_t>(text[i + k]);
        const std::uint8_t min = k == 1 ? seq.second_min : 0x80;
        const std::uint8_t max = k == 1 ? seq.second_max : 0xBF;
        if (byte < min || byte > max) {
            return {std::nullopt, k};  // this byte starts anew
        }
        code_point = code_point << 6 | (byte & 0x3Fu);
    }
    return {code_point, seq.length};
}

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i) {
    const Utf8Sequence sequence = read_utf8(text, i);
    if (sequence.code_point) {
        i += sequence.length;
    }
    return sequence.code_point;
}

std::size_t count_code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += read_utf8(text, i).length) {
        ++count;
    }
    return count;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
