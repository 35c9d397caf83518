#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct PasswordFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The members of a password file in order: site (UTF-8) and its Fernet token text.
using TokenEntries = std::vector<std::pair<std::string, std::string>>;

#ifdef _WIN32
inline constexpr std::string_view native_line_end = "\r\n";
#else
inline constexpr std::string_view native_line_end = "\n";
#endif

// The file's text: "{", one member per line (four spaces, "site": "token"), "}" with no final
// line end; "{}" alone for no entries. Strings are pure ASCII JSON (\uXXXX in lower-case hex,
// surrogate pairs above U+FFFF). Throws PasswordFileError when a text is not valid UTF-8.
std::string format_password_file(const TokenEntries& entries,
                                 std::string_view line_end = native_line_end);

// Builds the same text one member at a time, so that a caller can lay out each token as soon
// as it has it, without a list of all tokens.
class PasswordFileWriter {
  public:
    explicit PasswordFileWriter(std::string_view line_end = native_line_end);

    // Room for `members` members of about `member_bytes` each; a hint for speed only.
    void reserve(std::size_t members, std::size_t member_bytes);
    // Adds one member. Throws PasswordFileError when a text is not valid UTF-8.
    void add(std::string_view site, std::string_view token);
    // The finished text; the writer starts empty again.
    std::string finish();

  private:
    std::string text_;
    std::string line_end_;
    std::size_t members_ = 0;
};

// Calls `member` with each member of a JSON text whose top level is an object of strings, in
// file order, with the site and the token decoded (UTF-8); the views last only for the call.
// A site named twice is passed twice. A UTF-8 byte order mark is skipped. Throws
// PasswordFileError with a clear reason for an empty file, text that is not JSON or not
// UTF-8, a \u escape of a lone surrogate (it stands for no character, so the site could not
// be written back unchanged), another top level, or a value that is not a string. Nested
// values are refused at their first bracket, so deep nesting costs nothing.
// When it throws, the members before the fault have been passed already: keep them only if
// the call returns.
using PasswordFileMember = std::function<void(std::string_view site, std::string_view token)>;
void for_each_password_file_member(std::string_view bytes, const PasswordFileMember& member);

// The same for a text that comes in pieces: `source` writes the next bytes of it at `into`,
// at most `room` (never 0), and gives how many, 0 only at its end. The reader holds the
// member being read and one piece of about `piece_bytes`, not the whole text; it lets each
// exception of the source pass.
using PasswordFileSource = std::function<std::size_t(char* into, std::size_t room)>;
void for_each_password_file_member(const PasswordFileSource& source,
                                   const PasswordFileMember& member,
                                   std::size_t piece_bytes = std::size_t{1} << 20);

// The members as above, collected; a site named twice keeps its first place and takes its
// last value.
TokenEntries parse_password_file(std::string_view bytes);
