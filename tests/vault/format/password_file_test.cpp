/*
 * Checks the password file's writer and reader against exact expected texts and against nlohmann's
 * ordered_json as an independent second implementation. The format tests turn entries into text,
 * in one call or through the incremental writer, and compare bytes. The parse tests go the other
 * way; two helpers reduce each reader's result to an optional list, nullopt for a refused text, so
 * that both readers can be compared directly. The last tests feed text through a source callback
 * in pieces and require the same members, or the same error text, as a reading in one piece.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vault/format/password_file.h"

namespace {

using ordered_json = nlohmann::ordered_json;

// One row of the layout table. The expected text is the whole output, so a stray blank or a
// missing comma fails as surely as a wrong character.
struct LayoutCase {
    const char* name;
    TokenEntries entries;
    std::string expected;
};

// Members are indented by four spaces, a comma stands directly before the line end, and nothing
// follows the closing brace. Entries keep the order given, so zeta comes before alpha, and Mail
// and mail are separate sites.
TEST(PasswordFileFormat, LayoutIsExactByteForByte) {
    // U+1D11E arrives as four UTF-8 bytes and leaves as two escapes: less 0x10000 it is 0xD11E,
    // whose upper bits, 0x34, give d834 and whose lower ten, 0x11E, give dd1e. The row of control
    // characters passes its length, 5, because its first character is a NUL, which would otherwise
    // end the string at once.
    const std::vector<LayoutCase> cases = {
        {"no entries", {}, "{}"},
        {"one entry", {{"mail", "gAAA"}}, "{\n    \"mail\": \"gAAA\"\n}"},
        {"map order and commas",
         {{"zeta", "1"}, {"alpha", "2"}, {"Mail", "3"}, {"mail", "4"}},
         "{\n    \"zeta\": \"1\",\n    \"alpha\": \"2\",\n    \"Mail\": \"3\",\n    \"mail\": "
         "\"4\"\n}"},
        {"two-character escapes",
         {{"q\"b\\s\b f\f n\n r\r t\t /", "t"}},
         "{\n    \"q\\\"b\\\\s\\b f\\f n\\n r\\r t\\t /\": \"t\"\n}"},
        {"other controls in lower-case hex, U+007F too",
         {{std::string("\x00\x01\x1b\x1f\x7f", 5), "t"}},
         "{\n    \"\\u0000\\u0001\\u001b\\u001f\\u007f\": \"t\"\n}"},
        {"non-ASCII as \\u escapes",
         {{"caf\xC3\xA9", "t"}, {"\xD0\x96", "t"}, {"\xE2\x82\xAC\xEF\xBF\xBF", "t"}},
         "{\n    \"caf\\u00e9\": \"t\",\n    \"\\u0416\": \"t\",\n    \"\\u20ac\\uffff\": "
         "\"t\"\n}"},
        {"above U+FFFF as a surrogate pair",
         {{"\xF0\x9D\x84\x9E clef", "t"}, {"\xF4\x8F\xBF\xBF", "t"}},
         "{\n    \"\\ud834\\udd1e clef\": \"t\",\n    \"\\udbff\\udfff\": \"t\"\n}"},
        {"empty site and token", {{"", ""}}, "{\n    \"\": \"\"\n}"},
        {"printable ASCII stays as it is",
         {{" !#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}~", "t"}},
         "{\n    \" !#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}~\": \"t\"\n}"},
    };
    for (const auto& c : cases) {
        // The line end is passed explicitly, so these expectations do not depend on the platform's
        // default.
        EXPECT_EQ(format_password_file(c.entries, "\n"), c.expected) << c.name;
    }
}

TEST(PasswordFileFormat, LineEndIsTheGivenOne) {
    EXPECT_EQ(format_password_file({{"a", "1"}, {"b", "2"}}, "\r\n"),
              "{\r\n    \"a\": \"1\",\r\n    \"b\": \"2\"\r\n}");
    // With no members there is no line to end, so the braces stay together whatever the line end.
    EXPECT_EQ(format_password_file({}, "\r\n"), "{}");
#ifndef _WIN32
    // Leaves the line end out to check the default, which is held to a bare line feed everywhere
    // but on Windows.
    EXPECT_EQ(format_password_file({{"a", "1"}}), "{\n    \"a\": \"1\"\n}");
#endif
}

// nlohmann's ASCII dump is an independent writer of the same layout: compare every
// one-character site from U+0000 to U+00FF and a few beyond.
TEST(PasswordFileFormat, MatchesNlohmannAsciiDump) {
    TokenEntries entries;
    ordered_json object = ordered_json::object();
    // Adds the same member to both sides. The list would keep a repeated site twice while the
    // object would overwrite it, so the sites must be distinct for the two texts to match.
    auto add = [&](const std::string& site) {
        // The number is the count of entries before this one: tok-0, tok-1 and so on. A token
        // written beside the wrong site therefore shows.
        entries.emplace_back(site, "tok-" + std::to_string(entries.size()));
        object[site] = entries.back().second;
    };
    for (int c = 0; c < 0x80; ++c) {
        // The count-and-character constructor keeps U+0000 as a real character. The x puts a plain
        // character right behind each escape.
        add(std::string(1, static_cast<char>(c)) + "x");
    }
    for (int c = 0x80; c < 0x100; ++c) {
        // Encodes the code point as two UTF-8 bytes, the top two bits and then the low six: 0xE9
        // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        add(std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
    }
    // U+0905 and U+FFFD take three bytes and one escape; U+1F511 and U+10000 take four bytes and a
    // surrogate pair, U+10000 being the lowest code point that needs one.
    for (const char* site :
         {"\xE0\xA4\x85", "\xEF\xBF\xBD", "\xF0\x9F\x94\x91 key", "\xF0\x90\x80\x80"}) {
        add(site);
    }
    // An indent of 4 with the ASCII flag gives the same layout. nlohmann breaks lines with a bare
    // line feed, hence the explicit line end on the other side.
    EXPECT_EQ(format_password_file(entries, "\n"), object.dump(4, ' ', true));
}

TEST(PasswordFileFormat, WriterBuildsTheSameTextAndSurvivesARefusedMember) {
    const TokenEntries entries = {{"caf\xC3\xA9", "1"}, {"q\"", "2"}, {"\xF0\x9D\x84\x9E", "3"}};
    for (const char* line_end : {"\n", "\r\n"}) {
        PasswordFileWriter writer(line_end);
        // Finishing with nothing added gives the empty object, and the writer must stay usable
        // afterwards.
        EXPECT_EQ(writer.finish(), "{}");
        writer.reserve(2, 10);
        for (const auto& [site, token] : entries) {
            writer.add(site, token);
            // Tried after each good member, so the refusal meets a writer that already holds one,
            // two and three of them. A comma or half a member left behind would show in the
            // comparison after the loop.
            EXPECT_THROW(writer.add("bad\xFF", "t"), PasswordFileError);
            // Here the site is well formed and only the token is broken, so a site already written
            // must be taken back as well.
            EXPECT_THROW(writer.add("s", "bad\xC3"), PasswordFileError);
        }
        EXPECT_EQ(writer.finish(), format_password_file(entries, line_end));
        // finish also starts the writer afresh: the next text must hold this member alone and none
        // of the three before it.
        writer.add("again", "t");
        EXPECT_EQ(writer.finish(), format_password_file({{"again", "t"}}, line_end));
    }
}

TEST(PasswordFileFormat, IllFormedUtf8IsRefused) {
    // In order: a two-byte sequence cut short, an overlong slash, the surrogate U+D800, U+110000,
    // which lies just past the last code point, and a byte that UTF-8 never uses.
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xFF"}) {
        EXPECT_THROW(format_password_file({{bad, "t"}}, "\n"), PasswordFileError) << bad;
    }
}

TEST(PasswordFileParse, RoundTripKeepsSitesAndOrder) {
    // The length 11 counts the NUL: three letters, the NUL and seven more characters. Without it
    // the site would end at nul and the case would test nothing special.
    const TokenEntries entries = {
        {"zeta", "gAAAAA-_=="},
        {std::string("nul\x00 inside", 11), "t1"},
        {"q\"\\\b\f\n\r\t\x01\x7f", "t2"},
        {"caf\xC3\xA9 \xD0\x96 \xF0\x9D\x84\x9E", "t3"},
        {"", "t4"},
        {"alpha", ""},
    };
    for (const char* line_end : {"\n", "\r\n"}) {
        // Blanks between members mean nothing in JSON, so the line end used for writing must not
        // show in what is read back. Comparing the lists checks the order too.
        EXPECT_EQ(parse_password_file(format_password_file(entries, line_end)), entries);
    }
    EXPECT_TRUE(parse_password_file("{}").empty());
}

TEST(PasswordFileParse, AcceptsAnyJsonLayoutOfAnObjectOfStrings) {
    const TokenEntries expected = {{"A/b", "x"}, {"\xC3\xA9", "y"}};
    // All three texts hold the same two members: one without blanks, one with blanks, escapes and
    // raw UTF-8 mixed, and one behind a byte order mark with upper-case hex digits.
    for (const char* text : {
             "{\"A/b\":\"x\",\"\\u00e9\":\"y\"}",
             "\t{ \"\\u0041\\/b\" :\n\"x\" ,\r\n\"\xC3\xA9\":\"\\u0079\" }\n\n",
             "\xEF\xBB\xBF{\"A/b\": \"x\", \"\\u00E9\": \"y\"}",
         }) {
        EXPECT_EQ(parse_password_file(text), expected) << text;
    }
}

// A site named twice keeps its first place and takes its last value, as nlohmann's
// ordered_json (and Python's dict) read such a file.
TEST(PasswordFileParse, DuplicateSiteKeepsFirstPlaceAndLastValue) {
    const std::string text =
        R"({"a": "1", "b": "2", "a": "3", "c": "4", "b": "5", "a": "6", "d": "7"})";
    // The site a takes 1, 3 and then 6, and b takes 2 and then 5. Replacing a value must not move
    // its site, so a stays ahead of b although its last value comes later in the text.
    const TokenEntries expected = {{"a", "6"}, {"b", "5"}, {"c", "4"}, {"d", "7"}};
    EXPECT_EQ(parse_password_file(text), expected);

    // Reads the same text with nlohmann, so that the expectation itself is checked.
    TokenEntries from_nlohmann;
    const ordered_json parsed = ordered_json::parse(text);
    for (const auto& [site, token] : parsed.items()) {
        from_nlohmann.emplace_back(site, token.get<std::string>());
    }
    EXPECT_EQ(from_nlohmann, expected);
}

TEST(PasswordFileParse, MembersArePassedInFileOrderDuplicatesIncluded) {
    TokenEntries seen;
    for_each_password_file_member(
        R"({"b": "1", "a\u00e9": "x\/y", "b": "3"})",
        [&](std::string_view site, std::string_view token) { seen.emplace_back(site, token); });
    const TokenEntries expected = {{"b", "1"}, {"a\xC3\xA9", "x/y"}, {"b", "3"}};
    EXPECT_EQ(seen, expected);
}

// What nlohmann's ordered_json makes of a text, held to the rule "an object of strings"
// (every member's value, also one that a repeated site later replaces).
std::optional<TokenEntries> read_with_nlohmann(const std::string& text) {
    try {
        bool all_strings = true;
        const ordered_json value = ordered_json::parse(
            text, [&](int depth, ordered_json::parse_event_t event, ordered_json& parsed) {
                // Depth 1 is the inside of the top-level container. The flag remembers a number,
                // boolean or null that a later member replaces, which the finished object no
                // longer shows.
                if (depth == 1 && event == ordered_json::parse_event_t::value &&
                    !parsed.is_string()) {
                    all_strings = false;
                }
                // Returning false would drop the value from the result; the callback only watches.
                return true;
            });
        // nlohmann takes a raw NUL outside strings for the end of the input; JSON has no such
        // rule, so the rest after it is garbage and the text is refused.
        if (!value.is_object() || !all_strings || text.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        TokenEntries entries;
        for (const auto& [site, token] : value.items()) {
            entries.emplace_back(site, token.get<std::string>());
        }
        return entries;
    } catch (const ordered_json::exception&) {
        // Both the parse errors and the type error that get throws for a value that is not a
        // string derive from this class, so either counts as a refusal.
        return std::nullopt;
    }
}

// Gives this reader's result the same shape as the one above. Only PasswordFileError counts as a
// refusal; any other exception passes through and fails the calling test.
std::optional<TokenEntries> read_here(const std::string& text) {
    try {
        return parse_password_file(text);
    } catch (const PasswordFileError&) {
        return std::nullopt;
    }
}

// The reader accepts exactly what nlohmann's parser accepts as an object of strings, and
// reads the same members, over valid files and many small corruptions of them.
TEST(PasswordFileParse, AgreesWithNlohmannOnValidAndCorruptedFiles) {
    // Unedited, the first four seeds are accepted and the last is refused for its values, so edits
    // start from both sides of the rule.
    const std::vector<std::string> seeds = {
        format_password_file({{"caf\xC3\xA9 \xF0\x9D\x84\x9E", "gAAAA-_=="},
                              {"q\"\\\b\f\n\r\t\x01\x7f", "t"},
                              {"", ""}},
                             "\r\n"),
        R"({"a":"1","b":"\u00e9\ud834\udd1e\/","a":"2"})",
        "\xEF\xBB\xBF { \"\xD0\x96\" : \"x\" , \"n\" : \"\\u0000\" }\n",
        "{}",
        R"({"k": ["v"], "x": {"y": "z"}, "n": null, "t": true, "f": -1.5e3})",
    };
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside the literal. The second part stands apart because 0a
    // directly after \xFF would be read as more digits of that escape.
    const std::string bytes = "\"\\u{}[],: \n\t\x00\x1f\x7f\x80\xBF\xC3\xED\xF0\xFF"s + "0aAdD8/";
    // The seed is fixed and the engine's output is reduced by modulo, not by a library
    // distribution, so every run makes the same edits and a failure can be repeated.
    std::mt19937 random(20240611);
    std::size_t cases = 0;
    std::size_t accepted = 0;
    for (const auto& seed : seeds) {
        for (int round = 0; round < 1200; ++round) {
            std::string text = seed;
            const int edits = 1 + static_cast<int>(random() % 3);
            // An edit can leave the text empty, and the modulo by its size would then divide by
            // zero.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const std::size_t at = random() % text.size();
                const char byte = bytes[random() % bytes.size()];
                // On the text {} with at = 1, the four edits replace the closing brace, insert a
                // byte before it, erase it, or cut the text there, which also leaves the opening
                // brace alone.
                switch (random() % 4) {
                    case 0:
                        text[at] = byte;
                        break;
                    case 1:
                        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
                        break;
                    case 2:
                        text.erase(at, 1);
                        break;
                    default:
                        text.resize(at);
                        break;
                }
            }
            const auto expected = read_with_nlohmann(text);
            // Two refusals compare equal as empty optionals; otherwise members and order must
            // match. The failure message dumps the input with replacement characters, since a
            // strict dump would throw on broken UTF-8.
            EXPECT_EQ(read_here(text), expected)
                << "input: "
                << ordered_json(text).dump(-1, ' ', true, ordered_json::error_handler_t::replace);
            ++cases;
            accepted += expected.has_value();
        }
    }
    // The corruptions must exercise both outcomes.
    EXPECT_GT(accepted, cases / 20);
    EXPECT_LT(accepted, cases / 2);
}

// A run of plain characters ends at the next quote, found ahead, or earlier where an escape, a
// control or a multi-byte or broken UTF-8 sequence interrupts it: each is found at every place,
// in a site and in a token alike, also escaped quotes one after another (each passes the quote
// found ahead).
TEST(PasswordFileParse, AgreesWithNlohmannWhereverALongRunIsInterrupted) {
    using namespace std::string_literals;
    // An escaped backslash before a quote really ends the string, while a backslash directly
    // before the quote does not. The empty entry is the run with no interruption.
    const std::vector<std::string> interruptions = {
        "\"",   "\\\"",     "\\\"\\\"\\\"",     "\\\\", "\\\\\"", "\\u00e9", "\n", "\x1f"s, "\x00"s,
        "\x7f", "\xC3\xA9", "\xF0\x9D\x84\x9E", "\xC3", "\xFF",   "\x80",    ""};
    for (const std::string& stop : interruptions) {
        for (std::size_t at = 0; at < 17; ++at) {
            // The stop sits after 0 to 16 plain characters, and 8 to 16 more follow it: at = 8
            // gives 16 behind it, at = 9 gives 8 again.
            const std::string run = std::string(at, 'A') + stop + std::string(at % 9 + 8, 'b');
            for (const std::string& text :
                 {"{\"" + run + "\": \"t\"}", "{\"s\": \"" + run + "\"}"}) {
                EXPECT_EQ(read_here(text), read_with_nlohmann(text)) << ordered_json(text).dump(
                    -1, ' ', true, ordered_json::error_handler_t::replace);
            }
        }
    }
}

struct ErrorCase {
    const char* name;
    std::string text;
    const char* reason;  // a fragment of the error text
};

TEST(PasswordFileParse, ErrorsNameTheProblem) {
    // Columns count from 1. The cut-off text has nine characters, so its error stands at column
    // 10, just past the end; the raw line feed is the ninth character of its text. The rows of
    // 100,000 brackets must give an ordinary error, where a reader that recursed for each bracket
    // could exhaust the stack.
    const std::vector<ErrorCase> cases = {
        {"empty file", "", "empty"},
        {"blank file", " \r\n", "empty"},
        {"cut off", "{\"a\": \"b\"", "not valid JSON (line 1, column 10)"},
        {"trailing comma", "{\"a\": \"b\",}", "not valid JSON"},
        {"single quotes", "{'a': 'b'}", "not valid JSON"},
        {"raw line feed in a string", "{\"a\": \"b\nc\"}",
         "(line 1, column 9): a control character"},
        {"text after the object", "{\"a\": \"b\"} x", "not valid JSON"},
        {"second object", "{}{}", "not valid JSON"},
        {"invalid UTF-8 in a site", "{\"caf\xE9\": \"b\"}", "not valid UTF-8"},
        {"overlong UTF-8", "{\"\xC0\xAF\": \"b\"}", "not valid UTF-8"},
        {"UTF-8 of a surrogate", "{\"\xED\xA0\x80\": \"b\"}", "not valid UTF-8"},
        {"lone high surrogate escape", "{\"\\ud800\": \"b\"}", "lone UTF-16 surrogate"},
        {"lone low surrogate escape", "{\"x\\udc00\": \"b\"}", "lone UTF-16 surrogate"},
        {"reversed surrogate pair", "{\"\\udd1e\\ud834\": \"b\"}", "lone UTF-16 surrogate"},
        {"array", "[\"a\", \"b\"]", "top level is not a JSON object"},
        {"string", "\"a\"", "top level is not a JSON object"},
        {"number", "12", "top level is not a JSON object"},
        {"null", "null", "top level is not a JSON object"},
        {"number value", "{\"a\": \"t\", \"mail\": 12}", "site \"mail\" is not a string"},
        {"non-string value replaced by a repeated site", "{\"mail\": 1, \"mail\": \"t\"}",
         "site \"mail\" is not a string"},
        {"null value", "{\"mail\": null}", "site \"mail\" is not a string"},
        {"boolean value", "{\"mail\": true}", "site \"mail\" is not a string"},
        {"object value", "{\"mail\": {\"x\": \"y\"}}", "site \"mail\" is not a string"},
        {"array value", "{\"mail\": [\"t\"]}", "site \"mail\" is not a string"},
        {"deeply nested top level", std::string(100000, '['), "top level is not a JSON object"},
        {"deeply nested value",
         "{\"mail\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "site \"mail\" is not a string"},
    };
    for (const auto& c : cases) {
        try {
            parse_password_file(c.text);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const PasswordFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

// The members, or the error text, of a text that comes in pieces of `piece` bytes; a source
// may also give fewer bytes than asked for (`short_reads`: at most three at a time).
std::string read_in_pieces(const std::string& text, std::size_t piece, bool short_reads,
                           std::size_t* largest_room = nullptr) {
    // How much of the text the source has handed out; it carries over from one call of the source
    // to the next.
    std::size_t at = 0;
    std::string out;
    try {
        for_each_password_file_member(
            [&](char* into, std::size_t room) {
                // A source answers 0 at the end of the text, so a request for no bytes could not
                // be told from the end.
                EXPECT_GT(room, 0u);
                if (largest_room != nullptr) {
                    *largest_room = std::max(*largest_room, room);
                }
                // The smallest of the room, the rest of the text and, for short reads, 3. With
                // room for 256 and two bytes left it gives 2, and after that 0.
                const std::size_t size = std::min({room, text.size() - at, short_reads ? 3 : room});
                std::copy_n(text.data() + at, size, into);
                at += size;
                return size;
            },
            [&](std::string_view site, std::string_view token) {
                // Dumping both parts as JSON strings keeps the record unambiguous when a site
                // itself holds a colon or a semicolon.
                out += ordered_json(std::string(site)).dump() + ":" +
                       ordered_json(std::string(token)).dump() + ";";
            },
            piece);
    } catch (const PasswordFileError& e) {
        // Members passed on before the error stay in front of it, so a comparison also covers how
        // far the reader got.
        out += std::string("error: ") + e.what();
    }
    return out;
}

std::string read_whole(const std::string& text) {
    // One byte more than the text leaves room for all of it in one piece, and keeps the size above
    // zero for an empty text.
    return read_in_pieces(text, text.size() + 1, false);
}

struct PieceCase {
    const char* edge;  // the kind of place that some piece's end falls on
    std::string text;
};

// Whatever the pieces, the reader passes on the same members, or fails with the same text and
// position, as when it holds the whole text: every piece size from one byte up puts an edge at
// every place of each text below.
TEST(PasswordFileParse, ReadsTheSameWhereverAPieceEnds) {
    using namespace std::string_literals;
    const std::vector<PieceCase> cases = {
        {"in plain strings and between members",
         format_password_file({{"mail.example", "gAAAAABlong-token_="}, {"b", "t"}, {"", ""}},
                              "\r\n")},
        {"in two-character escapes", R"({"q\"b\\s\/\b\f\n\r\t": "x\"y"})"},
        {"in a \\u escape and in a surrogate pair",
         R"({"caf\u00e9 \ud834\udd1e": "\u20AC\uffff", "\udbff\udfff": "t"})"},
        {"in UTF-8 sequences of two to four bytes",
         "{\"caf\xC3\xA9 \xD0\x96 \xE2\x82\xAC \xF0\x9D\x84\x9E\": \"t\"}"},
        {"in a byte order mark and in blanks",
         "\xEF\xBB\xBF \t\r\n { \"a\" :\n \"b\" ,\n\"c\":\"d\" }\n "},
        {"in a number value", "{\"a\": \"t\",\n \"mail\": 12345.678e9}"},
        {"in a literal value", "{\"a\": \"t\", \"mail\": false}"},
        {"in a nested value", "{\"mail\": [\"t\"]}"},
        {"in a site, then the text ends", "{\"a\": \"t\",\n  \"mai"},
        {"in a cut-off \\u escape", "{\"a\\u00"},
        {"in a lone surrogate", "{\"a\": \"t\",\n \"x\\ud800\\u0041\": \"t\"}"},
        {"in broken UTF-8, on the third line", "{\"a\": \"t\",\n\n \"caf\xE2\x82\": \"t\"}"},
        {"in a raw control character", "{\n \"a\": \"b\nc\"}"},
        {"in text after the object", "{\"a\": \"b\"}\n  x"},
        {"in an empty file's blanks", " \r\n\t "},
        {"in a top level that is not an object", "  [\"a\"]"},
        {"a member longer than the pieces", "{\"" + std::string(300, 's') + "\": \"" +
                                                std::string(700, 't') + "\\u00e9\", \"b\": \"c\"}"},
    };
    for (const auto& c : cases) {
        const std::string whole = read_whole(c.text);
        for (std::size_t piece = 1; piece <= c.text.size() + 1; ++piece) {
            for (const bool short_reads : {false, true}) {
                EXPECT_EQ(read_in_pieces(c.text, piece, short_reads), whole)
                    << c.edge << ", pieces of " << piece << (short_reads ? ", short reads" : "");
            }
        }
        // The readings above are only compared with each other, so this holds the reference itself
        // to nlohmann's verdict. It relies on no site or token in the table containing the word
        // error.
        EXPECT_EQ(whole.find("error") == std::string::npos, read_with_nlohmann(c.text).has_value())
            << c.edge << ": " << whole;
    }
}

// The reader holds a piece and the member being read, not the text: what it asks of the
// source stays near the piece size, and grows only for a member longer than that.
TEST(PasswordFileParse, AsksForNoMoreThanAPieceAndTheLongestMember) {
    TokenEntries entries;
    for (int i = 0; i < 2000; ++i) {
        entries.emplace_back("site-" + std::to_string(i), std::string(90, 't'));
    }
    // The only member longer than the 256-byte pieces used below; the others have tokens of 90
    // characters.
    entries.emplace_back("long", std::string(5000, 'L'));
    const std::string text = format_password_file(entries, "\n");
    std::size_t largest_room = 0;
    const std::string read = read_in_pieces(text, 256, false, &largest_room);
    EXPECT_EQ(read, read_whole(text));
    EXPECT_GT(largest_room, 256u);
    // Indent, site, separator and quoted token take 4 + 6 + 2 + 5002 = 5014 bytes, so the bound
    // leaves six to spare, against more than 180,000 for the whole text.
    EXPECT_LE(largest_room, 5020u);
    // The helper only ever raises this value, so it must be cleared before the second measurement.
    largest_room = 0;
    read_in_pieces(format_password_file({entries.begin(), entries.end() - 1}, "\n"), 256, false,
                   &largest_room);
    // Without the long member, no request may go beyond the piece size at all.
    EXPECT_EQ(largest_room, 256u);
}

}  // namespace
