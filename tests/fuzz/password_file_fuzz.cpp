// Reading a password file: any bytes as the file's content, parsed and every token decrypted
// by the store, as the opening sequence does. Read in pieces it reads the same. The reader agrees
// with nlohmann/json on which texts are objects of strings and on their members (a site named
// twice: first place, last value), and an accepted file written back in the vault's layout reads
// back the same.
#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "vault/format/password_file.h"
#include "vault/store/password_manager.h"

namespace {

// Cancels every dialog, so the store opens without files; the key is set afterwards.
class NoDialogs : public Dialogs {
  public:
    bool question(const std::string&, const std::string&) override { return false; }
    void info(const std::string&, const std::string&) override {}
    void warning(const std::string&, const std::string&) override {}
    void critical(const std::string&, const std::string&) override {}
    std::string open_file(const std::string&, const FileFilter&) override { return {}; }
    std::string save_file(const std::string&, const FileFilter&, const std::string&) override {
        return {};
    }
};

// A store holding the key of the published test vectors; the seed corpus is made under it.
PasswordManager& store() {
    static NoDialogs dialogs;
    static PasswordManager manager(dialogs);
    static const bool keyed =
        (manager.set_key("cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4="), true);
    (void)keyed;
    return manager;
}

// Sees whether any member of the top-level object has a value other than a string, also one
// that a later member of the same name replaces (ordered_json keeps only the last value; the
// password file reader refuses the file either way).
struct NonStringValues : nlohmann::json_sax<nlohmann::ordered_json> {
    int depth = 0;
    bool found = false;

    bool value() {
        found = found || depth == 1;
        return true;
    }
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        value();
        ++depth;
        return true;
    }
    bool key(string_t&) override { return true; }
    bool end_object() override {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override {
        value();
        ++depth;
        return true;
    }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

// The members as nlohmann reads them, or false when it sees no object of strings.
bool nlohmann_members(std::string_view text, TokenEntries& members) {
    // nlohmann takes a NUL byte for the end of the text and ignores what follows; a raw NUL
    // is never valid JSON (neither blank nor allowed unescaped in a string).
    if (text.find('\0') != std::string_view::npos) {
        return false;
    }
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return false;
    }
    NonStringValues values;
    nlohmann::ordered_json::sax_parse(text, &values);
    if (values.found) {
        return false;
    }
    for (const auto& [site, value] : json.items()) {
        if (!value.is_string()) {
            return false;
        }
        members.emplace_back(site, value.get<std::string>());
    }
    return true;
}

// The members, or the error, of the text read from a source in pieces of `piece` bytes.
std::pair<TokenEntries, std::string> members_in_pieces(std::string_view text, std::size_t piece) {
    TokenEntries members;
    try {
        for_each_password_file_member(
            [&](char* into, std::size_t room) {
                const std::size_t size = std::min(room, text.size());
                std::copy_n(text.data(), size, into);
                text.remove_prefix(size);
                return size;
            },
            [&](std::string_view site, std::string_view token) {
                members.emplace_back(site, token);
            },
            piece);
    } catch (const PasswordFileError& e) {
        return {members, e.what()};
    }
    return {members, ""};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TokenEntries reference;
    const bool reference_accepts = nlohmann_members(text, reference);
    TokenEntries entries;
    try {
        entries = parse_password_file(text);
    } catch (const PasswordFileError&) {
        fuzz_check(!reference_accepts, "a password file that nlohmann reads was refused");
        fuzz_check(members_in_pieces(text, 1 + size % 13) == members_in_pieces(text, size + 1),
                   "the error differs when the text comes in pieces");
        return 0;
    }
    fuzz_check(reference_accepts, "a password file that nlohmann refuses was accepted");
    fuzz_check(entries == reference, "the members differ from nlohmann's");
    fuzz_check(members_in_pieces(text, 1 + size % 13) == members_in_pieces(text, size + 1),
               "the members differ when the text comes in pieces");

    PasswordManager& manager = store();
    for (const auto& [site, token] : entries) {
        try {
            const std::string password = manager.decrypt(token);
            fuzz_check(manager.decrypt(manager.encrypt(password)) == password,
                       "a decrypted password does not round-trip");
        } catch (const InvalidToken&) {
        }
    }

    for (const std::string_view line_end : {std::string_view("\n"), std::string_view("\r\n")}) {
        std::string written;
        try {
            written = format_password_file(entries, line_end);
        } catch (const PasswordFileError&) {
            fuzz_check(false, "an accepted password file cannot be written back");
        }
        for (const char c : written) {
            fuzz_check(c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E),
                       "a written password file is not printable ASCII");
        }
        fuzz_check(parse_password_file(written) == entries,
                   "a written password file does not read back the same");
    }
    return 0;
}
