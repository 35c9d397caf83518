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

// The line ends in `text`, found with memchr (opening 100,000 entries: 69 ms; counted byte by
// byte, 77 ms).
std::size_t count_lines(std::string_view text) {
    std::size_t lines = 0;
    for (const char *at = text.data(), *end = at + text.size();
         (at = static_cast<const char*>(
              std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr;
         ++at) {
        ++lines;
    }
    return lines;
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
//
// It reads either a text held whole or one that comes from a source piece by piece. Then it
// holds only what it has not passed on yet: the current member (from its site's quote on) and
// the rest of the last piece; a member cut by a piece's end is moved to the front of the
// buffer and the next piece read behind it. Positions are offsets into the bytes in view, so
// they move with them.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}
    Reader(const PasswordFileSource& source, std::size_t piece_bytes)
        : source_(&source), piece_bytes_(std::max<std::size_t>(piece_bytes, 1)) {}

    void read(const PasswordFileMember& member) {
        if (have(3) && text_.substr(0, 3) == "\xEF\xBB\xBF") {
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
                // The member's bytes stay in view until it has been passed on.
                member_start_ = pos_;
                string(site_, site_buffer_);
                skip_blanks();
                if (peek() != ':') {
                    syntax_error("expected ':' after a site name");
                }
                ++pos_;
                skip_blanks();
                if (peek() != '"') {
                    if (starts_other_value(text_[pos_])) {
                        throw PasswordFileError("The password file's value for the site \"" +
                                                std::string(view(site_, site_buffer_)) +
                                                "\" is not a string; every value must be a "
                                                "token.");
                    }
                    syntax_error("expected a value");
                }
                string(token_, token_buffer_);
                member(view(site_, site_buffer_), view(token_, token_buffer_));
                member_start_ = no_member;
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
    static constexpr std::size_t no_member = std::string_view::npos;
    static constexpr std::size_t not_searched = std::string_view::npos;

    // Where a string read lies: its content in the text, or decoded into its buffer.
    struct Piece {
        std::size_t start = 0;
        std::size_t size = 0;
        bool decoded = false;
    };

    std::string_view view(const Piece& piece, const std::string& buffer) const {
        return piece.decoded ? std::string_view(buffer) : text_.substr(piece.start, piece.size);
    }

    // Brings the next piece of the source into view; false at its end (and for a text held
    // whole). Bytes before the current member, or before the current position between members,
    // are let go of.
    bool more() {
        if (source_ == nullptr || ended_) {
            return false;
        }
        // No quote up to the view's end says nothing of what comes next.
        if (next_quote_ != not_searched && next_quote_ >= text_.size()) {
            next_quote_ = not_searched;
        }
        const std::size_t from = member_start_ == no_member ? pos_ : member_start_;
        const std::size_t kept = text_.size() - from;
        if (from > 0) {
            let_go(from);
            std::memmove(buffer_.data(), buffer_.data() + from, kept);
        }
        // A member longer than a piece doubles the room, so that it is moved a few times only.
        const std::size_t room = std::max(piece_bytes_, kept);
        if (buffer_.size() < kept + room) {
            buffer_.resize(kept + room);
        }
        const std::size_t got = (*source_)(buffer_.data() + kept, room);
        text_ = std::string_view(buffer_.data(), kept + got);
        ended_ = got == 0;
        return !ended_;
    }

    // Moves every position by the `count` bytes let go of at the front, and counts their lines
    // for the positions that errors name.
    void let_go(std::size_t count) {
        const std::string_view gone = text_.substr(0, count);
        lines_gone_ += count_lines(gone);
        if (const std::size_t line_end = gone.rfind('\n'); line_end != std::string_view::npos) {
            line_start_gone_ = gone_ + line_end + 1;
        }
        gone_ += count;
        pos_ -= count;
        if (member_start_ != no_member) {
            member_start_ -= count;
            // The site's content follows its quote.
            site_.start = member_start_ + 1;
        }
        // Content start of the string being read: the site's or the token's, both in the member.
        string_start_ -= std::min(string_start_, count);
        if (next_quote_ != not_searched) {
            next_quote_ = next_quote_ >= count ? next_quote_ - count : not_searched;
        }
    }

    // Whether `count` bytes from the current position are in view (bringing in more as needed);
    // false when the text ends before.
    bool have(std::size_t count) {
        while (text_.size() - pos_ < count) {
            if (!more()) {
                return false;
            }
        }
        return true;
    }

    char peek() {
        if (!have(1)) {
            syntax_error("the text ends too early");
        }
        return text_[pos_];
    }

    void skip_blanks() {
        for (;;) {
            while (pos_ < text_.size() && is_blank(text_[pos_])) {
                ++pos_;
            }
            if (pos_ < text_.size() || !more()) {
                return;
            }
        }
    }

    // " (line 3, column 7)" of the current position, counted in bytes from 1.
    std::string position() const {
        const std::string_view before = text_.substr(0, pos_);
        const auto line = 1 + lines_gone_ +
                          static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        const auto line_end = before.rfind('\n');
        const std::size_t line_start =
            line_end == std::string_view::npos ? line_start_gone_ : gone_ + line_end + 1;
        const auto column = gone_ + pos_ - line_start + 1;
        return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
    }

    [[noreturn]] void syntax_error(const char* what) const {
        throw PasswordFileError("The password file is not valid JSON" + position() + ": " + what +
                                ".");
    }

    // Where the plain content from `from` ends: at the next stop byte, or the end of the view.
    // memchr finds the closing quote first, so only the bytes before it are checked one by one
    // (parsing 100,000 entries: 6.6 ms instead of 10.7 ms checking each byte from the start).
    // The quote found is kept until the reading passes it: a string of many escapes then
    // searches each stretch of the text once, not once per escape.
    std::size_t plain_run_end(std::size_t from) {
        if (next_quote_ == not_searched || next_quote_ < from) {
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

    // Reads the string that starts at the current quote into `piece`: its place in the text
    // when it has no escapes, else its decoded text in `buffer`.
    void string(Piece& piece, std::string& buffer) {
        piece = Piece{};
        string_start_ = ++pos_;
        for (;;) {
            const std::size_t run = pos_;
            pos_ = plain_run_end(pos_);
            if (piece.decoded) {
                buffer.append(text_, run, pos_ - run);
            }
            if (pos_ == text_.size()) {
                if (!more()) {
                    syntax_error("a string is not closed");
                }
                continue;
            }
            const char c = text_[pos_];
            if (c == '"') {
                break;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                // A sequence is at most four bytes.
                have(4);
                const std::size_t at = pos_;
                if (!decode_utf8(text_, pos_)) {
                    throw PasswordFileError("The password file is not valid UTF-8 text" +
                                            position() + ".");
                }
                if (piece.decoded) {
                    buffer.append(text_, at, pos_ - at);
                }
                continue;
            }
            if (c != '\\') {
                syntax_error("a control character in a string must be escaped");
            }
            if (!piece.decoded) {
                buffer.assign(text_, string_start_, pos_ - string_start_);
                piece.decoded = true;
            }
            // The longest escape, a surrogate pair, is twelve bytes.
            have(12);
            escape(buffer);
        }
        piece.start = string_start_;
        piece.size = pos_ - string_start_;
        ++pos_;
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

    // The bytes in view: the text held whole, or the front of buffer_.
    std::string_view text_;
    const PasswordFileSource* source_ = nullptr;
    std::size_t piece_bytes_ = 0;
    bool ended_ = false;
    std::string buffer_;
    std::size_t pos_ = 0;
    // Where the current member's site quote is, while a member is read.
    std::size_t member_start_ = no_member;
    std::size_t string_start_ = 0;
    // The first quote at or after where plain_run_end last searched, or the view's size.
    std::size_t next_quote_ = not_searched;
    // Bytes let go of before the view, their lines, and where the last line among them began.
    std::size_t gone_ = 0;
    std::size_t lines_gone_ = 0;
    std::size_t line_start_gone_ = 0;
    Piece site_;
    Piece token_;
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

void for_each_password_file_member(const PasswordFileSource& source,
                                   const PasswordFileMember& member, std::size_t piece_bytes) {
    Reader(source, piece_bytes).read(member);
}

TokenEntries parse_password_file(std::string_view bytes) {
    TokenEntries entries;
    for_each_password_file_member(bytes, [&](std::string_view site, std::string_view token) {
        entries.emplace_back(site, token);
    });
    merge_duplicates(entries);
    return entries;
}
