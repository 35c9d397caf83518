#include "vault/store/site_map.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <stdexcept>

#include "vault/format/wipe.h"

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

SiteMap::SiteMap(std::vector<Entry> entries) {
    reserve(entries.size());
    for (auto& [site, password] : entries) {
        set(std::move(site), std::move(password));
        // A short password's bytes stay in the moved-from string's own buffer.
        wipe(password);
    }
}

SiteMap::~SiteMap() {
    wipe_passwords();
}

SiteMap& SiteMap::operator=(const SiteMap& other) {
    if (this != &other) {
        wipe_passwords();
        entries_ = other.entries_;
        places_ = other.places_;
        slots_ = other.slots_;
    }
    return *this;
}

SiteMap& SiteMap::operator=(SiteMap&& other) noexcept {
    if (this != &other) {
        wipe_passwords();
        entries_ = std::move(other.entries_);
        places_ = std::move(other.places_);
        slots_ = std::move(other.slots_);
        other.entries_.clear();
        other.places_.clear();
        other.slots_.clear();
    }
    return *this;
}

void SiteMap::wipe_passwords() {
    for (Entry& entry : entries_) {
        wipe(entry.second);
    }
}

void SiteMap::move_to_storage(std::size_t capacity) {
    // The vector's own growth would move the entries and free the old storage as it is, with
    // the bytes of every short password still in it.
    std::vector<Entry> larger;
    larger.reserve(capacity);
    // Room for the places too, so that adding an entry never fails between the two.
    places_.reserve(capacity);
    for (Entry& entry : entries_) {
        larger.push_back(std::move(entry));
        wipe(entry.second);
    }
    entries_.swap(larger);
}

std::size_t SiteMap::slot_of(std::string_view site, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = slots_[slot];
        if (held == 0 || ((held & ~position_mask) == tag_of(hash) &&
                          entries_[position_in(held)].first == site)) {
            return slot;
        }
    }
}

void SiteMap::prefetch([[maybe_unused]] std::string_view site) const {
#if defined(__GNUC__) || defined(__clang__)
    if (!slots_.empty()) {
        __builtin_prefetch(&slots_[hash_of(site) & (slots_.size() - 1)]);
    }
#endif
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

const std::string* SiteMap::find(std::string_view site) const {
    const std::optional<std::size_t> position = position_of(site);
    return position ? &entries_[*position].second : nullptr;
}

SiteMap::TokenPlace SiteMap::place_of(std::string_view site) const {
    const std::optional<std::size_t> position = position_of(site);
    return position ? places_[*position] : TokenPlace{};
}

void SiteMap::set_places(std::vector<TokenPlace> places) {
    if (places.size() != entries_.size()) {
        throw std::logic_error("SiteMap::set_places: one place an entry");
    }
    places_ = std::move(places);
}

void SiteMap::set(std::string site, std::string password) {
    set(std::move(site), std::move(password), TokenPlace{});
    // What the move left here (a short password's bytes) goes too.
    wipe(password);
}

void SiteMap::set(std::string site, std::string password, TokenPlace place) {
    // At most half full, and grown twofold, so a run of inserts costs amortised constant time.
    if (slots_.size() < 2 * (entries_.size() + 1)) {
        rebuild(std::max(std::size_t{16}, 2 * slots_.size()));
    }
    const std::size_t hash = hash_of(site);
    const std::size_t slot = slot_of(site, hash);
    if (slots_[slot] != 0) {
        const std::size_t position = position_in(slots_[slot]);
        std::string& held = entries_[position].second;
        wipe(held);
        held = std::move(password);
        places_[position] = place;
    } else {
        if (entries_.size() + 1 >= position_mask) {
            throw std::length_error("Too many sites for one vault.");
        }
        if (entries_.size() == entries_.capacity()) {
            move_to_storage(std::max(std::size_t{16}, 2 * entries_.capacity()));
        }
        entries_.emplace_back(std::move(site), std::move(password));
        places_.push_back(place);
        slots_[slot] = slot_value(entries_.size() - 1, hash);
    }
    // What a move leaves in the argument (a short password's bytes) goes with it.
    wipe(password);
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
    // Each entry moved leaves its short password's bytes behind, wiped before the next move in.
    const std::size_t position = position_in(held);
    wipe(entries_[position].second);
    for (std::size_t i = position; i + 1 < entries_.size(); ++i) {
        entries_[i] = std::move(entries_[i + 1]);
        wipe(entries_[i + 1].second);
    }
    entries_.pop_back();
    places_.erase(places_.begin() + static_cast<std::ptrdiff_t>(position));
    rebuild(slots_.size());
    return true;
}

void SiteMap::clear() {
    wipe_passwords();
    entries_.clear();
    places_.clear();
    slots_.clear();
}

void SiteMap::reserve(std::size_t entries) {
    if (entries > entries_.capacity()) {
        move_to_storage(entries);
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
        const std::size_t hash = hash_of(entries_[i].first);
        std::size_t slot = hash & mask;
        while (slots_[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = slot_value(i, hash);
    }
}
