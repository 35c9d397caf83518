#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Site -> plain password, in insertion order: a new site goes to the end, a known site keeps its
// place when its password changes, and iteration follows that order. Sites are compared byte
// for byte (case-sensitive, untrimmed).
class SiteMap {
  public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Entry>::const_iterator;

    SiteMap() = default;
    // Entries in the given order; a site given twice keeps its first place and its last value.
    explicit SiteMap(std::vector<Entry> entries);

    // The site's password, or nullptr when the site is not held.
    const std::string* find(const std::string& site) const;
    bool contains(const std::string& site) const { return find(site) != nullptr; }

    // Inserts at the end, or replaces the password in place for a known site.
    void set(const std::string& site, const std::string& password);
    // Removes the site; false when it was not held.
    bool erase(const std::string& site);
    void clear();

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const std::vector<Entry>& entries() const { return entries_; }

    friend bool operator==(const SiteMap& a, const SiteMap& b) { return a.entries_ == b.entries_; }

  private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;  // site -> position in entries_
};
