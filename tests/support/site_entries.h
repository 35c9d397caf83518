#pragma once

// A site map's entries as plain pairs of strings, in its order, for tests to build and compare.

#include <string>
#include <utility>
#include <vector>

#include "vault/store/site_map.h"

using Entries = std::vector<std::pair<std::string, std::string>>;

inline Entries entries_of(const SiteMap& map) {
    Entries entries;
    entries.reserve(map.size());
    for (const SiteMap::Entry& entry : map) {
        entries.emplace_back(entry.site(), entry.password());
    }
    return entries;
}
