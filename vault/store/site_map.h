#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Site -> plain password, in insertion order: a new site goes to the end, a known site keeps its
// place when its password changes, and iteration follows that order. Sites are compared byte
// for byte (case-sensitive, untrimmed).
//
// The entries live in one vector; an open-addressing table of their positions finds a site.
// The table holds no copy of the sites, so a map costs the entries, eight bytes an entry for
// its token's place and four bytes a slot.
//
// Each entry may know where its encrypted form lies in the text the map was read from or last
// written as (its TokenPlace), so that a save copies an unchanged entry's token instead of
// encrypting it again. Setting a password forgets its place.
//
// Passwords are wiped wherever the map lets go of one: a replaced or erased password, the
// buffers left behind when the entries move (growing, erasing), and every password when the
// map is cleared, assigned over or destroyed. The site names are not secret and are not wiped.
class SiteMap {
  public:
    using Entry = std::pair<std::string, std::string>;
    // Offset and length of an entry's token in the text its owner keeps; length 0 for none.
    struct TokenPlace {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        bool known() const { return length != 0; }
    };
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

    // Inserts at the end, or replaces the password in place for a known site (throws
    // std::length_error past 16,777,214 sites, far more than a password file holds); the entry's
    // token place becomes `place` (none by default: a changed password has no token yet).
    void set(std::string site, std::string password, TokenPlace place);
    void set(std::string site, std::string password);
    // The token place of the entry at `position` (in iteration order), and of a held site.
    TokenPlace place_at(std::size_t position) const { return places_[position]; }
    TokenPlace place_of(std::string_view site) const;
    // Gives every entry its place, in iteration order (one place an entry).
    void set_places(std::vector<TokenPlace> places);
    // Brings the slot where `site` is, or would go, into the processor's cache. A caller with
    // other work to do before it sets or finds the site (decrypting its password, say) hides
    // the wait for memory behind that work; the table is far larger than the cache.
    void prefetch(std::string_view site) const;
    // The position of a held site in iteration order, or nullopt.
    std::optional<std::size_t> position_of(std::string_view site) const;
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
    // One an entry, in the same order.
    std::vector<TokenPlace> places_;
    // Position in entries_ plus one; 0 marks an empty slot. The size is a power of two, at
    // least twice the entries.
    std::vector<std::uint32_t> slots_;
};
