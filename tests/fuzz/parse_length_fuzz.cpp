// The generator's length field on any bytes. An accepted length lies between the smallest int
// and the maximum; written back as decimal (also padded and signed) it reads the same; and
// the result agrees with a second reading built on std::from_chars.
#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generator/core/parse_length.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr std::string_view blanks = " \t\n\v\f\r";

std::optional<int> reference(std::string_view text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;  // beyond 64 bits
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT_MIN || value > max_password_length) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<int> length = parse_length(text);
    fuzz_check(length == reference(text), "the length differs from the second reading");
    if (length) {
        fuzz_check(*length <= max_password_length, "an accepted length is above the maximum");
        const std::string decimal = std::to_string(*length);
        fuzz_check(parse_length(decimal) == length, "a length written back reads differently");
        fuzz_check(parse_length(" \t" + decimal + "\r\n") == length,
                   "a padded length reads differently");
        if (*length >= 0) {
            fuzz_check(parse_length("+" + decimal) == length, "a signed length reads differently");
        }
    }
    return 0;
}
