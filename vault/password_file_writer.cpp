/*
 * Writes the entries as a JSON object, one indented member per line, with all text outside
 * printable ASCII escaped. format_password_file lays out the object and append_json_string encodes
 * each site and token, relying on decode_utf8 both to validate the text and to step through it.
 * Ill-formed text throws, and the partly built result is dropped with it.
 */
#include <cstdint>

#include "password_file.h"
#include "utf8.h"

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_u_escape(std::string& out, std::uint32_t unit) {
    const char escape[6] = {'\\',
                            'u',
                            hex_digits[(unit >> 12) & 15],
                            hex_digits[(unit >> 8) & 15],
                            hex_digits[(unit >> 4) & 15],
                            hex_digits[unit & 15]};
    out.append(escape, sizeof escape);
}

// Appends `text` as a JSON string in pure ASCII.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of characters that stand for themselves are copied in one go.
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
        // Handles ASCII and longer sequences alike. The loop depends on it to advance i, since
        // nothing below does.
        const auto cp = decode_utf8(text, i);
        if (!cp) {
            throw PasswordFileError(
                "Cannot write the password file: a site or token is not valid UTF-8 text.");
        }
        switch (*cp) {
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
                if (*cp < 0x10000) {
                    append_u_escape(out, *cp);
                } else {
                    const std::uint32_t v = *cp - 0x10000;
                    append_u_escape(out, 0xD800 + (v >> 10));
                    append_u_escape(out, 0xDC00 + (v & 0x3FF));
                }
        }
    }
    out += '"';
}

}  // namespace

std::string format_password_file(const TokenEntries& entries, std::string_view line_end) {
    if (entries.empty()) {
        return "{}";
    }
    // Counts every character as one byte, though an escape takes two, six or twelve. Too low an
    // estimate costs a reallocation, not correctness.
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
        // JSON allows no comma after the last member.
        if (i + 1 < entries.size()) {
            text += ',';
        }
        text += line_end;
    }
    text += '}';
    return text;
}
