#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "common/text/utf8.h"
#include "vault/format/password_file.h"

namespace {

// Bytes that end a run of plain string content: the closing quote, the reverse solidus,
// controls (which JSON requires escaped) and the start of a multi-byte UTF-8 sequence.
constexpr std::array<bool, 256> make_string_stops() {
    std::array<bool, 256> stops{};
    for (int c = 0; c < 256; ++c) {
        stops[static_cast<std::size_t>(c)] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
    }
    return stops;
}
constexpr std::array<bool, 256> string_stops = make_string_stops();

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first character of a JSON value other than a string.
bool starts_other_value(char c) {
    return c == '{' || c == '[' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' ||
           c == 'n';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A strict reader of exactly one JSON object whose values are strings. It never recurses: a
// nested value is refused at its first character.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    void read(const PasswordFileMember& member) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            pos_ = 3;
        }
        skip_blanks();
        if (pos_ == text_.size()) {
            throw PasswordFileError("The password file is empty; it must hold a JSON object.");
        }
        if (text_[pos_] != '{') {
            if (text_[pos_] == '"' || starts_other_value(text_[pos_])) {
                throw PasswordFileError(
                    "The password file's top level is not a JSON object of sites.");
            }
            syntax_error("expected '{'");
        }
        ++pos_;
        skip_blanks();
        if (peek() == '}') {
            ++pos_;
        } else {
            for (;;) {
                if (peek() != '"') {
                    syntax_error("expected a site name in double quotes");
                }
                const std::string_view site = string(site_buffer_);
                skip_blanks();
                if (peek() != ':') {
                    syntax_error("expected ':' after a site name");
                }
                ++pos_;
                skip_blanks();
                if (peek() != '"') {
                    if (pos_ < text_.size() && starts_other_value(text_[pos_])) {
                        throw PasswordFileError("The password file's value for the site \"" +
                                                std::string(site) +
                                                "\" is not a string; every value must be a "
                                                "token.");
                    }
                    syntax_error("expected a value");
                }
                const std::string_view token = string(token_buffer_);
                member(site, token);
                skip_blanks();
                if (peek() == ',') {
                    ++pos_;
                    skip_blanks();
                    continue;
                }
                if (peek() != '}') {
                    syntax_error("expected ',' or '}'");
                }
                ++pos_;
                break;
            }
        }
        skip_blanks();
        if (pos_ != text_.size()) {
            syntax_error("unexpected text after the object");
        }
    }

  private:
    char peek() {
        if (pos_ == text_.size()) {
            syntax_error("the text ends too early");
        }
        return text_[pos_];
    }

    void skip_blanks() {
        while (pos_ < text_.size() && is_blank(text_[pos_])) {
            ++pos_;
        }
    }

    // " (line 3, column 7)" of the current position, counted in bytes from 1.
    std::string position() const {
        const std::string_view before = text_.substr(0, pos_);
        const auto line = 1 + std::count(before.begin(), before.end(), '\n');
        const auto line_start = before.rfind('\n');
        const auto column = pos_ - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
        return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
    }

    [[noreturn]] void syntax_error(const char* what) const {
        throw PasswordFileError("The password file is not valid JSON" + position() + ": " + what +
                                ".");
    }

    // Where the plain content from `from` ends: at the next stop byte, or the end of the text.
    // memchr finds the closing quote first, so only the bytes before it are checked one by one
    // (parsing 100,000 entries: 6.6 ms instead of 10.7 ms checking each byte from the start).
    // The quote found is kept until the reading passes it: a string of many escapes then
    // searches each stretch of the text once, not once per escape.
    std::size_t plain_run_end(std::size_t from) {
        if (next_quote_ < from) {
            const void* const quote = std::memchr(text_.data() + from, '"', text_.size() - from);
            next_quote_ =
                quote == nullptr
                    ? text_.size()
                    : static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data());
        }
        const char* const begin = text_.data() + from;
        const char* const stop = std::find_if(begin, text_.data() + next_quote_, [](char c) {
            return string_stops[static_cast<unsigned char>(c)];
        });
        return static_cast<std::size_t>(stop - text_.data());
    }

    // Reads the string that starts at the current quote. Gives a view of the input when the
    // string has no escapes, else of `buffer` holding its decoded text; either stays valid
    // until the next call with the same buffer.
    std::string_view string(std::string& buffer) {
        const std::size_t start = ++pos_;
        bool escaped = false;
        for (;;) {
            const std::size_t run = pos_;
            pos_ = plain_run_end(pos_);
            if (escaped) {
                buffer.append(text_, run, pos_ - run);
            }
            if (pos_ == text_.size()) {
                syntax_error("a string is not closed");
            }
            const char c = text_[pos_];
            if (c == '"') {
                break;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                const std::size_t at = pos_;
                if (!decode_utf8(text_, pos_)) {
                    throw PasswordFileError("The password file is not valid UTF-8 text" +
                                            position() + ".");
                }
                if (escaped) {
                    buffer.append(text_, at, pos_ - at);
                }
                continue;
            }
            if (c != '\\') {
                syntax_error("a control character in a string must be escaped");
            }
            if (!escaped) {
                buffer.assign(text_, start, pos_ - start);
                escaped = true;
            }
            escape(buffer);
        }
        const std::size_t end = pos_++;
        return escaped ? std::string_view(buffer) : text_.substr(start, end - start);
    }

    // Decodes the escape at the current reverse solidus into `buffer`.
    void escape(std::string& buffer) {
        ++pos_;
        const char kind = peek();
        ++pos_;
        switch (kind) {
            case '"':
                buffer += '"';
                return;
            case '\\':
                buffer += '\\';
                return;
            case '/':
                buffer += '/';
                return;
            case 'b':
                buffer += '\b';
                return;
            case 'f':
                buffer += '\f';
                return;
            case 'n':
                buffer += '\n';
                return;
            case 'r':
                buffer += '\r';
                return;
            case 't':
                buffer += '\t';
                return;
            case 'u':
                break;
            default:
                --pos_, syntax_error("invalid escape in a string");
        }
        char32_t unit = hex4();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") {
                lone_surrogate();
            }
            pos_ += 2;
            const char32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) {
                lone_surrogate();
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            lone_surrogate();
        }
        append_utf8(buffer, unit);
    }

    char32_t hex4() {
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_value(peek());
            if (digit < 0) {
                syntax_error("\\u must be followed by four hexadecimal digits");
            }
            value = value << 4 | static_cast<char32_t>(digit);
            ++pos_;
        }
        return value;
    }

    // Such an escape stands for no character, so the text could not be written back as it was.
    [[noreturn]] void lone_surrogate() const {
        throw PasswordFileError("The password file holds a \\u escape of a lone UTF-16 surrogate" +
                                position() + "; it does not stand for a character.");
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    // The first quote at or after where plain_run_end last searched, or the text's size.
    std::size_t next_quote_ = 0;
    std::string site_buffer_;
    std::string token_buffer_;
};

// Keeps the first place of a site named more than once and gives it the last value.
void merge_duplicates(TokenEntries& entries) {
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
            if (kept != i) {
                entries[kept] = std::move(entries[i]);
            }
            ++kept;
        }
    }
    entries.resize(kept);
}

}  // namespace

void for_each_password_file_member(std::string_view bytes, const PasswordFileMember& member) {
    Reader(bytes).read(member);
}

TokenEntries parse_password_file(std::string_view bytes) {
    TokenEntries entries;
    for_each_password_file_member(bytes, [&](std::string_view site, std::string_view token) {
        entries.emplace_back(site, token);
    });
    merge_duplicates(entries);
    return entries;
}
