#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Site -> plain password, in insertion order: a new site goes to the end, a known site keeps its
// place when its password changes, and iteration follows that order. Sites are compared byte
// for byte (case-sensitive, untrimmed).
//
// Each entry is one block: a small header with the two lengths, then the site's bytes, then the
// password's. Blocks are laid one after another in pages the map owns (a heap chunk per block
// made a 100,000-entry window peak at 1.51 x its file, goal 1.5). A block let go of is wiped at
// once and its room stays a hole until the map is cleared, assigned over or destroyed (a copy
// is packed): one block per changed or removed entry, given back when the store next reads the
// file into a new map. The entries are a vector of pointers to their blocks, and
// an open-addressing table of their positions finds a site (a std::unordered_map of views
// instead adds 4.6 MB to a 100,000-entry vault, 1.8 x the file at the window's peak; goal 1.5). The
// table holds no copy of the sites, so a map costs each entry's block, eight bytes an entry for its
// pointer and four bytes a slot.
//
// Passwords are wiped wherever the map lets go of one: every block is wiped when it is let go
// of (a replaced or erased entry, and every entry when the map is cleared, assigned over or
// destroyed), so a page holds only wiped bytes when it is freed. Growing or erasing moves only the
// pointers, which hold nothing secret.
class SiteMap {
  public:
    // One entry, a view of its block: valid while the map holds the entry unchanged (setting or
    // erasing its site, clearing or assigning the map lets it go).
    class Entry {
      public:
        std::string_view site() const {
            const Header h = header();
            return {block_ + h.size, h.site};
        }
        std::string_view password() const {
            const Header h = header();
            return {block_ + h.size + h.site, h.password};
        }

      private:
        friend class SiteMap;
        // Lengths that both fit in one byte are written in one byte each; otherwise a mark byte
        // is followed by both lengths in four bytes each.
        static constexpr unsigned char long_mark = 0xff;
        static constexpr std::size_t short_header = 2;
        static constexpr std::size_t long_header = 1 + 2 * sizeof(std::uint32_t);
        struct Header {
            std::size_t size;
            std::size_t site;
            std::size_t password;
        };

        explicit Entry(char* block) : block_(block) {}
        Header header() const {
            const auto first = static_cast<unsigned char>(block_[0]);
            if (first != long_mark) {
                return {short_header, first, static_cast<unsigned char>(block_[1])};
            }
            std::uint32_t site = 0;
            std::uint32_t password = 0;
            std::memcpy(&site, block_ + 1, sizeof site);
            std::memcpy(&password, block_ + 1 + sizeof site, sizeof password);
            return {long_header, site, password};
        }

        char* block_;
    };
    using const_iterator = std::vector<Entry>::const_iterator;

    SiteMap() = default;
    // Entries in the given order; a site given twice keeps its first place and its last value.
    // The given passwords are wiped.
    explicit SiteMap(std::vector<std::pair<std::string, std::string>> entries);
    ~SiteMap();
    SiteMap(const SiteMap& other);
    SiteMap(SiteMap&& other) noexcept;
    SiteMap& operator=(const SiteMap& other);
    SiteMap& operator=(SiteMap&& other) noexcept;

    // The site's password (a view into the map, as Entry's), or nullopt when the site is not
    // held.
    std::optional<std::string_view> find(std::string_view site) const;
    bool contains(std::string_view site) const { return position_of(site).has_value(); }

    // Inserts at the end, or replaces the password in place for a known site (throws
    // std::length_error past 16,777,214 sites, far more than a password file holds). The map
    // keeps its own copy of both; the caller's password is the caller's to wipe.
    void set(std::string_view site, std::string_view password);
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

    // The same entries in the same order.
    friend bool operator==(const SiteMap& a, const SiteMap& b);

  private:
    // A new block holding `site` and `password`; throws std::length_error for a length past
    // what its header holds.
    char* make_block(std::string_view site, std::string_view password);
    // Wipes a block; its room stays a hole.
    void free_block(char* block) noexcept;
    // Room for `size` bytes in the current page, or in a new one.
    char* take(std::size_t size);

    // The slot that holds `site` (whose hash is `hash`), or the empty slot where it would go.
    std::size_t slot_of(std::string_view site, std::size_t hash) const;
    // Refills a table of `size` slots (a power of two) from entries_.
    void rebuild(std::size_t size);
    // Wipes and frees every block and forgets them.
    void release_all() noexcept;

    // Each entry owns its block; the map frees it.
    std::vector<Entry> entries_;
    // Position in entries_ plus one; 0 marks an empty slot. The size is a power of two, at
    // least twice the entries.
    std::vector<std::uint32_t> slots_;
    // The pages the blocks lie in, the free room at the end of the current page and its size.
    std::vector<std::unique_ptr<char[]>> pages_;
    char* room_ = nullptr;
    std::size_t room_left_ = 0;
    std::size_t page_size_ = 0;
};
