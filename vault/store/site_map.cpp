#include "vault/store/site_map.h"

SiteMap::SiteMap(std::vector<Entry> entries) {
    entries_.reserve(entries.size());
    index_.reserve(entries.size());
    for (auto& [site, password] : entries) {
        set(site, password);
    }
}

const std::string* SiteMap::find(const std::string& site) const {
    const auto it = index_.find(site);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void SiteMap::set(const std::string& site, const std::string& password) {
    const auto [it, inserted] = index_.try_emplace(site, entries_.size());
    if (inserted) {
        try {
            entries_.emplace_back(site, password);
        } catch (...) {
            index_.erase(it);
            throw;
        }
    } else {
        entries_[it->second].second = password;
    }
}

bool SiteMap::erase(const std::string& site) {
    const auto it = index_.find(site);
    if (it == index_.end()) {
        return false;
    }
    const std::size_t position = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    for (std::size_t i = position; i < entries_.size(); ++i) {
        index_[entries_[i].first] = i;
    }
    return true;
}

void SiteMap::clear() {
    entries_.clear();
    index_.clear();
}
