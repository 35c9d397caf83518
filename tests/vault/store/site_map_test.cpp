#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "tests/support/site_entries.h"
#include "tests/support/table_rows.h"
#include "vault/store/site_map.h"

namespace {

TEST(SiteMap, KeepsInsertionOrderAndReplacesInPlace) {
    SiteMap map;
    map.set("b", "1");
    map.set("a", "2");
    map.set("c", "3");
    map.set("a", "changed");
    EXPECT_EQ(entries_of(map), (Entries{{"b", "1"}, {"a", "changed"}, {"c", "3"}}));
    ASSERT_TRUE(map.find("a").has_value());
    EXPECT_EQ(*map.find("a"), "changed");
}

TEST(SiteMap, SitesAreComparedExactly) {
    SiteMap map;
    map.set("Mail", "x");
    map.set("mail", "y");
    map.set(" mail", "z");
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(*map.find("Mail"), "x");
    EXPECT_EQ(*map.find("mail"), "y");
    EXPECT_FALSE(map.contains("MAIL"));
    EXPECT_FALSE(map.contains("mail "));
}

TEST(SiteMap, EraseKeepsTheOthersFindableInOrder) {
    SiteMap map;
    for (const char* site : {"a", "b", "c", "d"}) {
        map.set(site, std::string(site) + "!");
    }
    EXPECT_TRUE(map.erase("b"));
    EXPECT_FALSE(map.erase("b"));
    EXPECT_FALSE(map.contains("b"));
    EXPECT_EQ(entries_of(map), (Entries{{"a", "a!"}, {"c", "c!"}, {"d", "d!"}}));
    // Positions after the erased entry were re-indexed: replacing one changes that one only.
    map.set("d", "new");
    map.set("b", "back");
    EXPECT_EQ(entries_of(map), (Entries{{"a", "a!"}, {"c", "c!"}, {"d", "new"}, {"b", "back"}}));
    EXPECT_TRUE(map.erase("b"));
    EXPECT_TRUE(map.erase("a"));
    EXPECT_TRUE(map.erase("d"));
    EXPECT_TRUE(map.erase("c"));
    EXPECT_TRUE(map.empty());
}

TEST(SiteMap, BuiltFromEntriesKeepsFirstPlaceAndLastValue) {
    const SiteMap map(Entries{{"x", "1"}, {"y", "2"}, {"x", "3"}});
    EXPECT_EQ(entries_of(map), (Entries{{"x", "3"}, {"y", "2"}}));
}

// Many sites through growth, replacement and erasure, against a plain list searched one by one.
TEST(SiteMap, AgreesWithAPlainListThroughGrowthAndErasure) {
    SiteMap map;
    Entries reference;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const std::string site = "site-" + std::to_string(random() % 3000);
        const auto held =
            std::find_if(reference.begin(), reference.end(),
                         [&](const Entries::value_type& e) { return e.first == site; });
        if (random() % 4 == 0) {
            EXPECT_EQ(map.erase(site), held != reference.end()) << site;
            if (held != reference.end()) {
                reference.erase(held);
            }
        } else {
            const std::string password = std::to_string(step);
            map.set(site, password);
            if (held != reference.end()) {
                held->second = password;
            } else {
                reference.emplace_back(site, password);
            }
        }
    }
    ASSERT_EQ(entries_of(map), reference);
    for (const auto& [site, password] : reference) {
        ASSERT_TRUE(map.find(site).has_value()) << site;
        EXPECT_EQ(*map.find(site), password);
    }
    EXPECT_FALSE(map.contains("site-3000"));
    const SiteMap copy = map;
    EXPECT_EQ(copy, map);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(map.contains(reference.front().first));
    map.set("after clear", "x");
    EXPECT_EQ(entries_of(map), (Entries{{"after clear", "x"}}));
}

// Each entry's block writes both lengths in one byte each while the site is under 255 bytes
// and the password at most 255, and in four bytes each beyond; empty text and NUL bytes are
// bytes like any other. A block larger than the map's page (1 KiB at first) lies in one of its
// own, and the blocks after it go on in the page before.
struct LayoutRow {
    const char* name;
    std::string site;
    std::string password;
    friend void PrintTo(const LayoutRow& row, std::ostream* out) { *out << row.name; }
};

class SiteMapLayout : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(SiteMapLayout, KeepsEveryByteThroughSetReplaceCopyAndErase) {
    const LayoutRow& row = GetParam();
    // The other sizes the same entry's password can change to.
    const std::vector<std::string> passwords = {row.password,          "",
                                                std::string(255, 'p'), std::string(256, 'q'),
                                                std::string("\0", 1),  row.password};
    SiteMap map;
    map.set("before", "1");
    map.set(row.site, row.password);
    map.set("after", "2");
    for (const std::string& password : passwords) {
        map.set(row.site, password);
        EXPECT_EQ(entries_of(map),
                  (Entries{{"before", "1"}, {row.site, password}, {"after", "2"}}));
        ASSERT_TRUE(map.find(row.site).has_value());
        EXPECT_EQ(*map.find(row.site), password);
        EXPECT_EQ(map.find(row.site)->size(), password.size());
        EXPECT_EQ(map.position_of(row.site), std::optional<std::size_t>{1});
    }
    // A site that differs from it by one byte more or less, or its last byte, is another site.
    const std::string longer = row.site + '\0';
    EXPECT_FALSE(map.contains(longer));
    if (!row.site.empty()) {
        EXPECT_FALSE(map.contains(std::string_view(row.site).substr(0, row.site.size() - 1)));
        std::string changed = row.site;
        changed.back() = static_cast<char>(changed.back() ^ 1);
        EXPECT_FALSE(map.contains(changed));
    }
    const SiteMap copy = map;
    EXPECT_EQ(entries_of(copy), entries_of(map));
    EXPECT_TRUE(copy == map);
    map.set(longer, "longer");
    EXPECT_FALSE(copy == map);
    EXPECT_TRUE(map.erase(row.site));
    EXPECT_EQ(entries_of(map), (Entries{{"before", "1"}, {"after", "2"}, {longer, "longer"}}));
    EXPECT_EQ(*copy.find(row.site), row.password);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SiteMapLayout,
    ::testing::Values(
        LayoutRow{"empty site and password", "", ""}, LayoutRow{"empty site", "", "pw"},
        LayoutRow{"empty password", "site", ""},
        LayoutRow{"NUL bytes", std::string("a\0b\0", 4), std::string("\0p\0w", 4)},
        LayoutRow{"high bytes", "\xff\xfe site", "\xff\xff"},
        LayoutRow{"site of 254, password of 255 (one-byte lengths)", std::string(254, 's'),
                  std::string(255, 'p')},
        LayoutRow{"site of 255 (four-byte lengths)", std::string(255, 's'), "pw"},
        LayoutRow{"password of 256 (four-byte lengths)", "site", std::string(256, 'p')},
        LayoutRow{"site of 1,100 (past the first page)", std::string(1100, 's'), "pw"},
        LayoutRow{"site of 256 and password of 70,000", std::string(256, '\xff'),
                  std::string(70000, '\0')}),
    RowName{});

// Sites that agree up to a NUL byte, or differ only past it, are all different sites.
TEST(SiteMap, NulBytesAreOrdinaryBytesOfASite) {
    SiteMap map;
    const std::vector<std::string> sites = {"a",
                                            std::string("a\0", 2),
                                            std::string("a\0b", 3),
                                            std::string("a\0c", 3),
                                            std::string("\0", 1),
                                            ""};
    for (std::size_t i = 0; i < sites.size(); ++i) {
        map.set(sites[i], std::to_string(i));
    }
    ASSERT_EQ(map.size(), sites.size());
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_EQ(map.position_of(sites[i]), std::optional<std::size_t>{i}) << i;
        EXPECT_EQ(*map.find(sites[i]), std::to_string(i)) << i;
    }
    EXPECT_TRUE(map.erase(std::string("a\0", 2)));
    EXPECT_TRUE(map.contains("a"));
    EXPECT_TRUE(map.contains(std::string("a\0b", 3)));
    EXPECT_FALSE(map.contains(std::string("a\0", 2)));
}

}  // namespace
