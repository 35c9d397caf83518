#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Site -> plain password, in insertion order: a new site goes to the end, a known site keeps its
// place when its password changes, and iteration follows that order. Sites are compared byte
// for byte (case-sensitive, untrimmed).
//
// The entries live in one vector; an open-addressing table of their positions finds a site.
// The table holds no copy of the sites, so a map costs the entries and four bytes a slot.
//
// Passwords are wiped wherever the map lets go of one: a replaced or erased password, the
// buffers left behind when the entries move (growing, erasing), and every password when the
// map is cleared, assigned over or destroyed. The site names are not secret and are not wiped.
class SiteMap {
  public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Entry>::const_iterator;

    SiteMap() = default;
    // Entries in the given order; a site given twice keeps its first place and its last value.
    explicit SiteMap(std::vector<Entry> entries);
    ~SiteMap();
    SiteMap(const SiteMap& other) = default;
    SiteMap(SiteMap&& other) noexcept = default;
    SiteMap& operator=(const SiteMap& other);
    SiteMap& operator=(SiteMap&& other) noexcept;

    // The site's password, or nullptr when the site is not held.
    const std::string* find(std::string_view site) const;
    bool contains(std::string_view site) const { return find(site) != nullptr; }

    // Inserts at the end, or replaces the password in place for a known site.
    void set(std::string site, std::string password);
    // Removes the site; false when it was not held.
    bool erase(std::string_view site);
    void clear();
    // Room for `entries` entries without growing; a hint for speed only.
    void reserve(std::size_t entries);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const std::vector<Entry>& entries() const { return entries_; }

    friend bool operator==(const SiteMap& a, const SiteMap& b) { return a.entries_ == b.entries_; }

  private:
    // The slot that holds `site` (whose hash is `hash`), or the empty slot where it would go.
    std::size_t slot_of(std::string_view site, std::size_t hash) const;
    // Refills a table of `size` slots (a power of two) from entries_.
    void rebuild(std::size_t size);
    // Moves the entries into storage for `capacity` entries, wiping what the moves leave.
    void move_to_storage(std::size_t capacity);
    // Wipes every password held.
    void wipe_passwords();

    std::vector<Entry> entries_;
    // Position in entries_ plus one; 0 marks an empty slot. The size is a power of two, at
    // least twice the entries.
    std::vector<std::uint32_t> slots_;
};
