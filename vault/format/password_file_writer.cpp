#include <cstdint>

#include "common/text/utf8.h"
#include "vault/format/password_file.h"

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

// Appends the characters of `text` as they stand inside a JSON string, in pure ASCII.
void append_json_characters(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of characters that stand for themselves are copied in one go.
        std::size_t run = i;
        // Holds for signed and unsigned char alike: a byte from 0x80 up is either negative or
        // above 0x7E, and ends the run.
        while (run < text.size() && text[run] >= 0x20 && text[run] <= 0x7E && text[run] != '"' &&
               text[run] != '\\') {
            ++run;
        }
        out.append(text, i, run - i);
        i = run;
        if (i == text.size()) {
            break;
        }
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
}

// Appends `text` as a JSON string in pure ASCII.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    append_json_characters(out, text);
    out += '"';
}

}  // namespace

PasswordFileWriter::PasswordFileWriter(std::string_view line_end) : line_end_(line_end) {}

void PasswordFileWriter::reserve(std::size_t members, std::size_t member_bytes) {
    text_.reserve(2 + members * (member_bytes + 10 + line_end_.size()) + line_end_.size());
}

void PasswordFileWriter::add(std::string_view site, std::string_view token) {
    const std::size_t before = text_.size();
    try {
        text_ += members_ == 0 ? "{" : ",";
        text_ += line_end_;
        text_ += "    ";
        append_json_string(text_, site);
        text_ += ": ";
        append_json_string(text_, token);
    } catch (...) {
        text_.resize(before);
        throw;
    }
    ++members_;
}

std::string PasswordFileWriter::finish() {
    std::string text = members_ == 0 ? std::string("{}") : std::move(text_) + line_end_ + "}";
    // A moved-from string has unspecified content, so it is cleared before the writer is used
    // again.
    text_.clear();
    members_ = 0;
    return text;
}

std::string format_password_file(const TokenEntries& entries, std::string_view line_end) {
    PasswordFileWriter writer(line_end);
    std::size_t bytes = 0;
    for (const auto& [site, token] : entries) {
        bytes += site.size() + token.size();
    }
    // The average is rounded up, so 3 bytes in 2 entries count as 2 each; without entries there is
    // nothing to divide by.
    writer.reserve(entries.size(), entries.empty() ? 0 : bytes / entries.size() + 1);
    for (const auto& [site, token] : entries) {
        writer.add(site, token);
    }
    return writer.finish();
}
