/*
 * Checks that a site map acts as a list of site and password pairs in insertion order, with exact
 * lookup by site. The first tests pin one rule each on small maps: replacement in place, exact
 * comparison, erasure, and repeated sites in the constructor. The last applies the same random
 * changes to the map and to a plain vector, so that lookups drifting away from the stored entries
 * show up as a difference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "vault/store/site_map.h"

namespace {

using Entries = std::vector<SiteMap::Entry>;

TEST(SiteMap, KeepsInsertionOrderAndReplacesInPlace) {
    SiteMap map;
    map.set("b", "1");
    map.set("a", "2");
    map.set("c", "3");
    // "a" keeps its second place: erasing and appending it would give b, c, a instead.
    map.set("a", "changed");
    EXPECT_EQ(map.entries(), (Entries{{"b", "1"}, {"a", "changed"}, {"c", "3"}}));
    ASSERT_NE(map.find("a"), nullptr);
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
    EXPECT_EQ(map.entries(), (Entries{{"a", "a!"}, {"c", "c!"}, {"d", "d!"}}));
    // Positions after the erased entry were re-indexed: replacing one changes that one only.
    map.set("d", "new");
    // An erased site has no claim to its old place, so "b" comes back behind "d".
    map.set("b", "back");
    EXPECT_EQ(map.entries(), (Entries{{"a", "a!"}, {"c", "c!"}, {"d", "new"}, {"b", "back"}}));
    // These four take the last entry, then the first, then the last again, then the only one left.
    EXPECT_TRUE(map.erase("b"));
    EXPECT_TRUE(map.erase("a"));
    EXPECT_TRUE(map.erase("d"));
    EXPECT_TRUE(map.erase("c"));
    EXPECT_TRUE(map.empty());
}

TEST(SiteMap, BuiltFromEntriesKeepsFirstPlaceAndLastValue) {
    const SiteMap map(Entries{{"x", "1"}, {"y", "2"}, {"x", "3"}});
    EXPECT_EQ(map.entries(), (Entries{{"x", "3"}, {"y", "2"}}));
}

// Many sites through growth, replacement and erasure, against a plain list searched one by one.
TEST(SiteMap, AgreesWithAPlainListThroughGrowthAndErasure) {
    SiteMap map;
    Entries reference;
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const std::string site = "site-" + std::to_string(random() % 3000);
        const auto held = std::find_if(reference.begin(), reference.end(),
                                       [&](const SiteMap::Entry& e) { return e.first == site; });
        if (random() % 4 == 0) {
            // Compared before the vector's own erase, which invalidates `held`.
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
    ASSERT_EQ(map.entries(), reference);
    for (const auto& [site, password] : reference) {
        ASSERT_NE(map.find(site), nullptr) << site;
        EXPECT_EQ(*map.find(site), password);
    }
    // The remainder is at most 2999, so this site was never set.
    EXPECT_FALSE(map.contains("site-3000"));
    const SiteMap copy = map;
    EXPECT_EQ(copy, map);
    map.clear();
    EXPECT_TRUE(map.empty());
    // Fails if clearing drops the entries but leaves their sites findable.
    EXPECT_FALSE(map.contains(reference.front().first));
    map.set("after clear", "x");
    EXPECT_EQ(map.entries(), (Entries{{"after clear", "x"}}));
}

}  // namespace
