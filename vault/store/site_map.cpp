#include "vault/store/site_map.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

#include "vault/wipe/wipe.h"

namespace {

std::size_t hash_of(std::string_view site) {
    return std::hash<std::string_view>{}(site);
}

// A slot holds the entry's position plus one in its low 24 bits (0 marks it empty) and eight
// more bits of the site's hash above them: most sites that only share a slot's neighbourhood
// differ there, so the search passes them without reading their entries.
constexpr unsigned position_bits = 24;
constexpr std::uint32_t position_mask = (std::uint32_t{1} << position_bits) - 1;

std::uint32_t tag_of(std::size_t hash) {
    return static_cast<std::uint32_t>(hash >> (8 * sizeof(std::size_t) - 8)) << position_bits;
}

std::uint32_t slot_value(std::size_t position, std::size_t hash) {
    return static_cast<std::uint32_t>(position + 1) | tag_of(hash);
}

std::size_t position_in(std::uint32_t slot) {
    return (slot & position_mask) - 1;
}

}  // namespace

char* SiteMap::make_block(std::string_view site, std::string_view password) {
    constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
    if (site.size() > most || password.size() > most) {
        throw std::length_error("A site or password is too long for the vault.");
    }
    const bool short_form = site.size() < Entry::long_mark && password.size() <= 0xff;
    const std::size_t header = short_form ? Entry::short_header : Entry::long_header;
    char* const block = take(header + site.size() + password.size());
    if (short_form) {
        block[0] = static_cast<char>(site.size());
        block[1] = static_cast<char>(password.size());
    } else {
        const auto site_size = static_cast<std::uint32_t>(site.size());
        const auto password_size = static_cast<std::uint32_t>(password.size());
        block[0] = static_cast<char>(Entry::long_mark);
        std::memcpy(block + 1, &site_size, sizeof site_size);
        std::memcpy(block + 1 + sizeof site_size, &password_size, sizeof password_size);
    }
    // An empty view may have no data to copy from.
    if (!site.empty()) {
        std::memcpy(block + header, site.data(), site.size());
    }
    if (!password.empty()) {
        std::memcpy(block + header + site.size(), password.data(), password.size());
    }
    return block;
}

char* SiteMap::take(std::size_t size) {
    constexpr std::size_t first_page = 1024;
    constexpr std::size_t largest_page = 64 * 1024;
    if (size > room_left_) {
        // Pages grow twofold, so a small map stays small; a block larger than a page has one
        // of its own, and the current page keeps its room.
        const std::size_t page =
            page_size_ == 0 ? first_page : std::min(largest_page, 2 * page_size_);
        if (size > page) {
            pages_.push_back(std::make_unique_for_overwrite<char[]>(size));
            return pages_.back().get();
        }
        auto fresh = std::make_unique_for_overwrite<char[]>(page);
        room_ = fresh.get();
        room_left_ = page;
        page_size_ = page;
        pages_.push_back(std::move(fresh));
    }
    char* const block = room_;
    room_ += size;
    room_left_ -= size;
    return block;
}

void SiteMap::free_block(char* block) noexcept {
    const std::string_view password = Entry(block).password();
    const std::size_t size = static_cast<std::size_t>(password.data() - block) + password.size();
    wipe_bytes(block, size);
}

SiteMap::SiteMap(std::vector<std::pair<std::string, std::string>> entries) {
    reserve(entries.size());
    for (auto& [site, password] : entries) {
        set(site, password);
        wipe(password);
    }
}

SiteMap::~SiteMap() {
    release_all();
}

SiteMap::SiteMap(const SiteMap& other) : slots_(other.slots_) {
    entries_.reserve(other.entries_.size());
    try {
        for (const Entry& entry : other.entries_) {
            entries_.push_back(Entry(make_block(entry.site(), entry.password())));
        }
    } catch (...) {
        release_all();
        throw;
    }
}

SiteMap::SiteMap(SiteMap&& other) noexcept {
    *this = std::move(other);
}

SiteMap& SiteMap::operator=(const SiteMap& other) {
    if (this != &other) {
        SiteMap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SiteMap& SiteMap::operator=(SiteMap&& other) noexcept {
    if (this != &other) {
        release_all();
        entries_ = std::move(other.entries_);
        slots_ = std::move(other.slots_);
        pages_ = std::move(other.pages_);
        room_ = std::exchange(other.room_, nullptr);
        room_left_ = std::exchange(other.room_left_, 0);
        page_size_ = std::exchange(other.page_size_, 0);
        other.entries_.clear();
        other.slots_.clear();
        other.pages_.clear();
    }
    return *this;
}

bool operator==(const SiteMap& a, const SiteMap& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SiteMap::Entry& x, const SiteMap::Entry& y) {
                          return x.site() == y.site() && x.password() == y.password();
                      });
}

void SiteMap::release_all() noexcept {
    for (const Entry& entry : entries_) {
        free_block(entry.block_);
    }
    entries_.clear();
    // Every block is wiped: the pages hold nothing secret now.
    pages_.clear();
    room_ = nullptr;
    room_left_ = 0;
    page_size_ = 0;
}

std::size_t SiteMap::slot_of(std::string_view site, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = slots_[slot];
        if (held == 0 || ((held & ~position_mask) == tag_of(hash) &&
                          entries_[position_in(held)].site() == site)) {
            return slot;
        }
    }
}

std::optional<std::size_t> SiteMap::position_of(std::string_view site) const {
    if (slots_.empty()) {
        return std::nullopt;
    }
    const std::uint32_t held = slots_[slot_of(site, hash_of(site))];
    if (held == 0) {
        return std::nullopt;
    }
    return position_in(held);
}

std::optional<std::string_view> SiteMap::find(std::string_view site) const {
    const std::optional<std::size_t> position = position_of(site);
    if (!position) {
        return std::nullopt;
    }
    return entries_[*position].password();
}

void SiteMap::set(std::string_view site, std::string_view password) {
    // At most half full, and grown twofold, so a run of inserts costs amortised constant time.
    if (slots_.size() < 2 * (entries_.size() + 1)) {
        rebuild(std::max(std::size_t{16}, 2 * slots_.size()));
    }
    const std::size_t hash = hash_of(site);
    const std::size_t slot = slot_of(site, hash);
    if (slots_[slot] != 0) {
        // The new block is made before the old one goes: a failure leaves the entry as it was.
        const std::size_t position = position_in(slots_[slot]);
        char* const block = make_block(site, password);
        free_block(entries_[position].block_);
        entries_[position].block_ = block;
        return;
    }
    if (entries_.size() + 1 >= position_mask) {
        throw std::length_error("Too many sites for one vault.");
    }
    // Room first for the pointer, so that nothing can fail once the block is made.
    // (Not through reserve(), which could rebuild the table under `slot`.)
    if (entries_.size() == entries_.capacity()) {
        entries_.reserve(std::max(std::size_t{16}, 2 * entries_.capacity()));
    }
    entries_.push_back(Entry(make_block(site, password)));
    slots_[slot] = slot_value(entries_.size() - 1, hash);
}

bool SiteMap::erase(std::string_view site) {
    if (slots_.empty()) {
        return false;
    }
    const std::uint32_t held = slots_[slot_of(site, hash_of(site))];
    if (held == 0) {
        return false;
    }
    // Positions after the entry move down by one: the table is rebuilt, as costly as the move.
    const std::size_t position = position_in(held);
    free_block(entries_[position].block_);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    rebuild(slots_.size());
    return true;
}

void SiteMap::clear() {
    release_all();
    slots_.clear();
}

void SiteMap::reserve(std::size_t entries) {
    if (entries > entries_.capacity()) {
        // Only pointers move: the blocks, and the passwords in them, stay where they are.
        entries_.reserve(entries);
    }
    if (slots_.size() < 2 * entries) {
        rebuild(std::bit_ceil(2 * entries));
    }
}

void SiteMap::rebuild(std::size_t size) {
    // A file the vault opens holds far fewer members than a slot can number.
    if (entries_.size() >= position_mask || size > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("Too many sites for one vault.");
    }
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::size_t hash = hash_of(entries_[i].site());
        std::size_t slot = hash & mask;
        while (slots_[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = slot_value(i, hash);
    }
}
