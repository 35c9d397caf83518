/*
 * Turns site and token entries into a pure ASCII JSON object and reads such an object back.
 * Reading feeds the parser's events to MemberCollector, which appends to the entry list and stops
 * at the first misfit; parse_password_file then throws a PasswordFileError, rewording the parser's
 * message if the syntax was at fault. Repeated sites are merged only once the whole file has been
 * accepted. Entry order is kept in both directions.
 */
#include "password_file.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>

namespace {

// ---- Writing -------------------------------------------------------------------------------

constexpr char hex_digits[] = "0123456789abcdef";

// Takes one UTF-16 code unit, not any code point: bits above the low 16 would be lost.
void append_u_escape(std::string& out, std::uint32_t unit) {
    const char escape[6] = {'\\',
                            'u',
                            hex_digits[(unit >> 12) & 15],
                            hex_digits[(unit >> 8) & 15],
                            hex_digits[(unit >> 4) & 15],
                            hex_digits[unit & 15]};
    out.append(escape, sizeof escape);
}

// Decodes one UTF-8 sequence at text[i], advancing i; gives nothing for ill-formed UTF-8
// (overlong forms, surrogates, values above U+10FFFF, cut-off sequences).
std::optional<std::uint32_t> next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1Fu, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0Fu, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07u, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - i < length) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = cp << 6 | (next & 0x3Fu);
    }
    // The minimum catches overlong forms that the lead byte lets through: F0 80 80 80 has a valid
    // shape but yields 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    i += length;
    return cp;
}

// Appends `text` as a JSON string in pure ASCII.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        // Copy runs of characters that stand for themselves in one go.
        std::size_t run = i;
        while (run < text.size() && text[run] >= 0x20 && text[run] <= 0x7E && text[run] != '"' &&
               text[run] != '\\') {
            ++run;
        }
        out.append(text, i, run - i);
        i = run;
        if (i == text.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        // ASCII that needs an escape is finished here, because next_code_point would refuse it as
        // ill-formed.
        if (c < 0x80) {
            ++i;
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    append_u_escape(out, c);
            }
            continue;
        }
        const auto cp = next_code_point(text, i);
        if (!cp) {
            throw PasswordFileError(
                "Cannot write the password file: a site or token is not valid "
                "UTF-8 text.");
        }
        if (*cp < 0x10000) {
            append_u_escape(out, *cp);
        } else {
            // Beyond 16 bits JSON needs a surrogate pair: U+1F600 gives v = 0xF600, so the halves
            // are 0xD83D and 0xDE00.
            const std::uint32_t v = *cp - 0x10000;
            append_u_escape(out, 0xD800 + (v >> 10));
            append_u_escape(out, 0xDC00 + (v & 0x3FF));
        }
    }
    out += '"';
}

// ---- Reading -------------------------------------------------------------------------------

using json = nlohmann::json;

// Takes the members of a top-level object of strings straight from the parser's events and
// stops at the first thing that does not fit, so no nesting is ever built up.
class MemberCollector {
  public:
    explicit MemberCollector(TokenEntries& entries) : entries_(entries) {}

    // Set whenever a handler returns false, which tells the parser to stop. It is the parser's raw
    // message if syntax_error() is true, and otherwise a sentence ready for the user.
    std::string error;

    bool start_object(std::size_t) {
        // A second object can only be a nested value. As it is refused, one flag is enough and
        // end_object can only mean the top-level object.
        if (in_object_) {
            return not_a_string();
        }
        in_object_ = true;
        return true;
    }
    bool end_object() {
        in_object_ = false;
        return true;
    }
    bool key(std::string& site) {
        // The parser reports a key before its value, so the name waits here for string() to pair
        // it, or for not_a_string() to quote it in the error.
        site_ = site;
        return true;
    }
    bool string(std::string& token) {
        if (!in_object_) {
            return not_an_object();
        }
        entries_.emplace_back(std::move(site_), token);
        site_.clear();
        return true;
    }
    // Despite its name, not_a_string also covers a top level that is no object: for the file [1]
    // it reports that instead, since no site has been seen.
    bool start_array(std::size_t) { return not_a_string(); }
    bool end_array() { return true; }
    bool null() { return not_a_string(); }
    bool boolean(bool) { return not_a_string(); }
    bool number_integer(json::number_integer_t) { return not_a_string(); }
    bool number_unsigned(json::number_unsigned_t) { return not_a_string(); }
    bool number_float(json::number_float_t, const std::string&) { return not_a_string(); }
    bool binary(json::binary_t&) { return not_a_string(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = e.what();
        syntax_error_ = true;
        return false;
    }
    bool syntax_error() const { return syntax_error_; }

  private:
    bool refuse(std::string text) {
        error = std::move(text);
        return false;
    }
    bool not_an_object() {
        return refuse("The password file's top level is not a JSON object of sites.");
    }
    bool not_a_string() {
        if (!in_object_) {
            return not_an_object();
        }
        return refuse("The password file's value for the site \"" + site_ +
                      "\" is not a string; every value must be a token.");
    }

    TokenEntries& entries_;
    std::string site_;
    bool in_object_ = false;
    bool syntax_error_ = false;
};

// " (line 3, column 7)" from the parser's message, or nothing.
std::string position_of(const std::string& message) {
    const auto start = message.find("line ");
    // If "line " was not found, this search starts at npos and finds nothing either, so both cases
    // end in the empty result.
    const auto end = message.find(':', start);
    if (start == std::string::npos || end == std::string::npos) {
        return "";
    }
    return " (" + message.substr(start, end - start) + ")";
}

// The parser's own words after the position, without the bytes it last read.
std::string detail_of(const std::string& message) {
    auto start = message.find(": ", message.find("column "));
    std::string detail = start == std::string::npos ? message : message.substr(start + 2);
    const auto last_read = detail.find("; last read: '");
    if (last_read != std::string::npos) {
        // Searched from the end because the bytes read may contain the same words. The closing
        // quote goes too, but what was expected stays: "invalid literal; last read: 'x'; expected
        // ':'" becomes "invalid literal; expected ':'".
        const auto expected = detail.rfind("'; expected ");
        detail.erase(last_read, expected == std::string::npos || expected < last_read
                                    ? std::string::npos
                                    : expected + 1 - last_read);
    }
    return detail;
}

// A clear reason from the parser's message, without its exception prefix and without the
// raw bytes it last read (which may be broken UTF-8).
std::string syntax_reason(std::string message) {
    // Both special cases are recognised by the JSON library's wording. A message that matches
    // neither still gets the general form below.
    if (message.find("ill-formed UTF-8") != std::string::npos) {
        return "The password file is not valid UTF-8 text" + position_of(message) + ".";
    }
    if (message.find("surrogate U+") != std::string::npos) {
        return "The password file holds a \\u escape of a lone UTF-16 surrogate" +
               position_of(message) + "; it does not stand for a character.";
    }
    return "The password file is not valid JSON" + position_of(message) + ": " + detail_of(message);
}

// Keeps the first place of a site named more than once and gives it the last value.
void merge_duplicates(TokenEntries& entries) {
    // Indexes are sorted instead of entries, so the file's order survives. The sort must be
    // stable: within a group of equal sites the first index is then the place to keep and the last
    // one holds the value to keep. For a=1, b=2, a=3 the order is 0, 2, 1, and the result is a=3,
    // b=2.
    std::vector<std::uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return entries[a].first < entries[b].first;
    });
    std::vector<bool> dropped(entries.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i + 1;
        while (j < order.size() && entries[order[j]].first == entries[order[i]].first) {
            dropped[order[j]] = true;
            ++j;
        }
        if (j - i > 1) {
            entries[order[i]].second = std::move(entries[order[j - 1]].second);
            any = true;
        }
        i = j;
    }
    if (!any) {
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!dropped[i]) {
            // Skips moving an entry onto itself, which could lose its strings.
            if (kept != i) {
                entries[kept] = std::move(entries[i]);
            }
            ++kept;
        }
    }
    entries.resize(kept);
}

}  // namespace

std::string format_password_file(const TokenEntries& entries, std::string_view line_end) {
    // An empty list is written on one line, without the line end.
    if (entries.empty()) {
        return "{}";
    }
    // Per entry: the indent, four quotes, colon and space, a comma and the line end. Without
    // escapes this is one byte too many, for the comma the last entry lacks; escapes can exceed
    // it, and the string then grows.
    std::size_t estimate = 2 + line_end.size();
    for (const auto& [site, token] : entries) {
        estimate += 4 + site.size() + 4 + token.size() + 3 + line_end.size();
    }
    std::string text;
    text.reserve(estimate);
    text += '{';
    text += line_end;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += "    ";
        append_json_string(text, entries[i].first);
        text += ": ";
        append_json_string(text, entries[i].second);
        if (i + 1 < entries.size()) {
            text += ',';
        }
        text += line_end;
    }
    text += '}';
    return text;
}

TokenEntries parse_password_file(std::string_view bytes) {
    // Blank input gets a message of its own instead of the parser's complaint about an unexpected
    // end.
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        throw PasswordFileError("The password file is empty; it must hold a JSON object.");
    }
    TokenEntries entries;
    MemberCollector collector(entries);
    const bool ok = json::sax_parse(bytes.begin(), bytes.end(), &collector);
    // Entries collected before the failure are discarded with the exception, so a caller never
    // gets part of a file.
    if (!ok) {
        throw PasswordFileError(collector.syntax_error() ? syntax_reason(collector.error)
                                                         : collector.error);
    }
    merge_duplicates(entries);
    return entries;
}
