/*
 * Checks Fernet keys and tokens against JSON test vectors and against tokens made on the spot. The
 * vector tests fix or ignore the time and IV; the others let encrypt() choose them, then take the
 * token apart with token_bytes() and iv_of() to look at its fields. Those helpers rely on the
 * token's layout: 1 version byte, 8 time bytes, 16 IV bytes, the padded ciphertext and a 32-byte
 * HMAC. Refusals are expected as InvalidToken for tokens and InvalidKey for keys.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vault/format/base64url.h"
#include "vault/format/fernet.h"

namespace {

using nlohmann::json;

// A value-returning function cannot use ASSERT, so a missing file is only recorded here; the parse
// of the unreadable stream then throws and ends the test.
json read_vectors(const char* name) {
    std::ifstream in(std::string(TESTDATA_DIR) + "/fernet/" + name);
    EXPECT_TRUE(in) << name;
    return json::parse(in);
}

// Seconds since the Unix epoch of a time such as "1985-10-26T01:20:00-07:00".
std::uint64_t epoch_seconds(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, oh = 0, om = 0;
    char sign = '+';
    // All nine fields must convert, so the offset has to be numeric: a time ending in "Z" would
    // stop at seven.
    EXPECT_EQ(std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%c%d:%d", &y, &mo, &d, &h, &mi, &s, &sign,
                          &oh, &om),
              9)
        << text;
    using namespace std::chrono;
    const sys_days day = year{y} / month{static_cast<unsigned>(mo)} / static_cast<unsigned>(d);
    const int offset = (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    // Local time is the offset ahead of UTC, so the offset is subtracted. For
    // 1985-10-26T01:20:00-07:00 it is -25200, which turns 01:20 into 08:20 UTC and gives
    // 499162800.
    return static_cast<std::uint64_t>(day.time_since_epoch().count() * 86400 + h * 3600 + mi * 60 +
                                      s - offset);
}

// A buffer as long as the text is enough, as four Base64 characters hold at most three bytes. Text
// that does not decode fails the test and gives an empty vector.
std::vector<std::uint8_t> token_bytes(const std::string& token) {
    std::vector<std::uint8_t> bytes(token.size());
    const auto size = base64url_decode_strict(token, bytes);
    EXPECT_TRUE(size.has_value()) << token;
    bytes.resize(size.value_or(0));
    return bytes;
}

constexpr char vector_key[] = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";

// Equality is possible only because encrypt_at takes the time and IV from the vector; encrypt
// would choose new ones for each token.
TEST(FernetVectors, GenerateGivesTheSameTokenByteForByte) {
    const json vectors = read_vectors("generate.json");
    ASSERT_FALSE(vectors.empty());
    for (const auto& v : vectors) {
        std::array<std::uint8_t, 16> iv{};
        ASSERT_EQ(v["iv"].size(), 16u);
        for (std::size_t i = 0; i < 16; ++i) {
            iv[i] = v["iv"][i].get<std::uint8_t>();
        }
        const Fernet fernet(v["secret"].get<std::string>());
        const auto src = v["src"].get<std::string>();
        EXPECT_EQ(fernet.encrypt_at(src, epoch_seconds(v["now"]), iv), v["token"]);
        EXPECT_EQ(fernet.decrypt(v["token"].get<std::string>()), src);
    }
}

TEST(FernetVectors, VerifyDecryptsEveryToken) {
    const json vectors = read_vectors("verify.json");
    ASSERT_FALSE(vectors.empty());
    for (const auto& v : vectors) {
        const Fernet fernet(v["secret"].get<std::string>());
        EXPECT_EQ(fernet.decrypt(v["token"].get<std::string>()), v["src"].get<std::string>());
    }
}

// Every invalid token is refused, except the two that fail only on their age: tokens here
// have no maximum age, so those decrypt.
TEST(FernetVectors, InvalidTokensFailExceptForAge) {
    const std::set<std::string> age_only = {"expired TTL",
                                            "far-future TS (unacceptable clock skew)"};
    const json vectors = read_vectors("invalid.json");
    std::size_t accepted = 0;
    for (const auto& v : vectors) {
        const auto desc = v["desc"].get<std::string>();
        const Fernet fernet(v["secret"].get<std::string>());
        const auto token = v["token"].get<std::string>();
        if (age_only.count(desc)) {
            EXPECT_EQ(fernet.decrypt(token), "") << desc;
            ++accepted;
        } else {
            EXPECT_THROW(fernet.decrypt(token), InvalidToken) << desc;
        }
    }
    // Without this count, the test would still pass if one of the age cases vanished from the
    // vector file.
    EXPECT_EQ(accepted, age_only.size());
    EXPECT_GE(vectors.size(), 8u);
}

struct KeyCase {
    const char* name;
    std::string text;
    bool valid;
};

TEST(FernetKey, KeyTextIsDecodedSkippingNonAlphabetCharacters) {
    const std::string k = vector_key;
    const std::string digits = k.substr(0, 43);
    // What decides is how many Base64url digits remain, at 6 bits each. 43 digits carry 258 bits,
    // enough for 32 bytes with 2 bits over; 42 give 31 bytes and 44 give 33. The '+/' case keeps
    // only 41 digits, and the doubled key has 86, which make 64 bytes.
    const std::vector<KeyCase> cases = {
        {"key file as written", k, true},
        {"line feed after it", k + "\n", true},
        {"CR LF after it", k + "\r\n", true},
        {"blanks and a line break around and inside",
         " \t" + k.substr(0, 20) + "\n" + k.substr(20) + " ", true},
        {"without its padding", digits, true},
        {"non-ASCII bytes and a BOM skipped", "\xEF\xBB\xBF" + k + "\xC3\xA9", true},
        {"empty", "", false},
        {"one digit short (42)", digits.substr(1) + "=", false},
        {"one digit more (44 digits)", digits + "A=", false},
        {"45 characters", k + "A", false},
        {"twice the key", k + k, false},
        {"standard Base64 '+' and '/' are not key characters", "+/" + digits.substr(2) + "=",
         false},
        {"only junk", "!!!! ==== ....", false},
    };
    for (const auto& c : cases) {
        if (c.valid) {
            const Fernet fernet(c.text);
            // The token is made with the plain key, so this shows that the variant text yields the
            // same key and is not merely accepted.
            EXPECT_EQ(fernet.decrypt(Fernet(k).encrypt("x")), "x") << c.name;
        } else {
            try {
                Fernet fernet(c.text);
                ADD_FAILURE() << c.name << ": accepted";
            } catch (const InvalidKey& e) {
                // The message is checked as well as the type, which EXPECT_THROW alone would not
                // do.
                EXPECT_NE(std::string(e.what()).find("32 bytes"), std::string::npos)
                    << c.name << ": " << e.what();
            }
        }
    }
}

TEST(FernetKey, GeneratedKeysAre44CharactersEndingInPadding) {
    const std::string a = Fernet::generate_key();
    const std::string b = Fernet::generate_key();
    EXPECT_NE(a, b);
    for (const auto& key : {a, b}) {
        ASSERT_EQ(key.size(), 44u);
        EXPECT_EQ(key.back(), '=');
        for (std::size_t i = 0; i < 43; ++i) {
            EXPECT_TRUE(is_base64url_char(key[i])) << key;
        }
        const Fernet fernet(key);
        EXPECT_EQ(fernet.decrypt(fernet.encrypt("secret")), "secret");
    }
}

// Cut to whole seconds, like the time in a token, so that the two can be compared directly.
std::uint64_t seconds_now() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

TEST(FernetTokens, RoundTripAcrossBlockBoundariesWithFreshIvAndCurrentTime) {
    const Fernet fernet(vector_key);
    std::set<std::vector<std::uint8_t>> ivs;
    // The lengths lie on both sides of the 16-byte block edges, where the padding changes size.
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 1000u}) {
        std::string plaintext;
        for (std::size_t i = 0; i < length; ++i) {
            // The step of 7 shares no factor with 256, so the longest text contains every byte
            // value. Zero comes at i = 73, where 73 * 7 + 1 is 512, so a plaintext cut at a NUL
            // would show.
            plaintext += static_cast<char>(i * 7 + 1);
        }
        // The token's clock: std::time may read a coarser one that is still a second behind.
        const auto before = seconds_now();
        const std::string token = fernet.encrypt(plaintext);
        const auto after = seconds_now();
        EXPECT_EQ(fernet.decrypt(token), plaintext) << length;

        const auto bytes = token_bytes(token);
        // Padding adds 1 to 16 bytes, so a full last block gains a whole extra one: 15 bytes of
        // text give a 73-byte token, 16 give 89.
        ASSERT_EQ(bytes.size(), 1 + 8 + 16 + (length / 16 + 1) * 16 + 32) << length;
        EXPECT_EQ(bytes[0], 0x80);
        std::uint64_t stamp = 0;
        // The time is stored with its most significant byte first.
        for (int i = 1; i <= 8; ++i) {
            stamp = stamp << 8 | bytes[static_cast<std::size_t>(i)];
        }
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
        ivs.emplace(bytes.begin() + 9, bytes.begin() + 25);
    }
    EXPECT_EQ(ivs.size(), 9u) << "every token has its own IV";
}

// Decryption carries nothing from one token into the next: tokens of every length read back in
// another order than they were made, with refused ones (bad padding under a valid signature, a
// wrong IV) between them.
TEST(FernetTokens, EachTokenDecryptsOnItsOwnWhateverCameBefore) {
    const json vectors = read_vectors("invalid.json");
    for (const auto& v : vectors) {
        const auto desc = v["desc"].get<std::string>();
        if (desc.find("padding") == std::string::npos) {
            continue;
        }
        const Fernet fernet(v["secret"].get<std::string>());
        std::vector<std::pair<std::string, std::string>> made;
        for (std::size_t length : {0u, 15u, 16u, 33u, 100u}) {
            // Each length gets its own letter (a, p, q, h, w), so text left over from another
            // token cannot pass for the right one.
            const std::string plaintext(length, static_cast<char>('a' + length % 26));
            made.emplace_back(plaintext, fernet.encrypt(plaintext));
        }
        // The refused token goes through the same Fernet object just before each good one, so any
        // state it left behind would spoil the next result.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            EXPECT_THROW(fernet.decrypt(v["token"].get<std::string>()), InvalidToken) << desc;
            EXPECT_EQ(fernet.decrypt(it->second), it->first) << desc;
        }
    }
}

// A change of any single bit anywhere in a token (version, time, IV, ciphertext, HMAC) is
// caught.
TEST(FernetTokens, EveryFlippedBitIsRefused) {
    const Fernet fernet(vector_key);
    // 13 bytes of text fit one block, so the token has 73 bytes and the loops try 584 flips.
    const auto bytes = token_bytes(fernet.encrypt("correct horse"));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            auto changed = bytes;
            changed[i] ^= static_cast<std::uint8_t>(1u << bit);
            // The flip is made in the bytes and encoded again, so the text stays well formed and
            // the refusal must come from the token's contents.
            EXPECT_THROW(fernet.decrypt(base64url_encode(changed)), InvalidToken)
                << "byte " << i << " bit " << bit;
        }
    }
}

TEST(FernetTokens, MalformedTokenTextIsRefused) {
    const Fernet fernet(vector_key);
    const std::string token = fernet.encrypt("pw");
    // The 73 bytes of this token leave one over after groups of three, so it is 100 characters
    // long with padding at its end, which the "padding removed" case cuts at.
    ASSERT_EQ(token.back(), '=');
    std::string standard = token;
    for (char& c : standard) {
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    }
    // Some cases break the Base64 text itself, such as the 99 characters left by the cut. The
    // 44-character one is well formed, but its 33 bytes are too few for any token.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"line end after it", token + "\n"},
        {"blank before it", " " + token},
        {"padding removed", token.substr(0, token.find('='))},
        {"extra padding", token + "=="},
        {"a character cut off", token.substr(1)},
        {"padding inside", token.substr(0, 8) + "====" + token.substr(12)},
        {"truncated to the header", token.substr(0, 44)},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_THROW(fernet.decrypt(text), InvalidToken) << name;
    }
    // The IV and HMAC differ from run to run, so a token may hold neither '-' nor '_'. Its
    // translation is then the same valid token, which must not be expected to fail.
    if (standard != token) {
        EXPECT_THROW(fernet.decrypt(standard), InvalidToken) << "standard alphabet";
    }
}

// Needs a token of at least 25 bytes once decoded; the IV is bytes 9 to 24, after the version and
// time.
std::vector<std::uint8_t> iv_of(const std::string& token) {
    const auto bytes = token_bytes(token);
    return {bytes.begin() + 9, bytes.begin() + 25};
}

#ifndef _WIN32
// A forked child, which holds a copy of its parent's cipher, must not hand out the IVs its parent
// will use. (Windows has no fork.)
TEST(FernetTokens, ForkedChildDrawsOtherIvsThanItsParent) {
    const Fernet fernet(vector_key);
    // Any IV state the cipher sets up on first use now exists before the fork, so both processes
    // inherit it.
    fernet.encrypt("used once before the fork");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the remaining tests nor flushes output
    // buffers copied from the parent.
    if (child == 0) {
        const auto iv = iv_of(fernet.encrypt("child"));
        const bool written = ::write(pipe_ends[1], iv.data(), iv.size()) == 16;
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::vector<std::uint8_t> child_iv(16);
    // The parent has closed its own write end, so a child that dies early gives end of file, 0
    // instead of 16, and not an endless wait.
    EXPECT_EQ(::read(pipe_ends[0], child_iv.data(), child_iv.size()), 16);
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // This is the parent's first token since the fork, as the child's was, so a shared sequence of
    // IVs would give equal values here.
    EXPECT_NE(iv_of(fernet.encrypt("parent")), child_iv);
}
#endif

// Many tokens in a row all get distinct IVs.
TEST(FernetTokens, IvsStayDistinctFromTokenToToken) {
    const Fernet fernet(vector_key);
    std::set<std::vector<std::uint8_t>> ivs;
    for (int i = 0; i < 1000; ++i) {
        ivs.insert(iv_of(fernet.encrypt("x")));
    }
    // The set drops duplicates, so a single repeated IV makes it smaller than 1000.
    EXPECT_EQ(ivs.size(), 1000u);
}

TEST(FernetTokens, AnotherKeyIsRefusedAndCopiesShareTheKey) {
    const std::string token = Fernet(vector_key).encrypt("pw");
    EXPECT_THROW(Fernet(Fernet::generate_key()).decrypt(token), InvalidToken);

    auto original = std::make_unique<Fernet>(vector_key);
    Fernet copy(*original);
    // Starts with a different key, so the decryption below works only if the assignment replaced
    // it.
    Fernet assigned(Fernet::generate_key());
    assigned = *original;
    // The original goes first, so the copies must work without it.
    original.reset();
    EXPECT_EQ(copy.decrypt(token), "pw");
    EXPECT_EQ(assigned.decrypt(copy.encrypt("again")), "again");
}

}  // namespace
