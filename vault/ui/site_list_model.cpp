/*
 * Presents the names in a SiteMap as a sorted list narrowed by a case-insensitive substring
 * filter. A shown row is looked up in three steps: matches_ gives a row of the full sorted list,
 * rows_ turns that into a position in the map, and the map gives the name. folded_ holds the
 * case-folded names back to back in map order, cut by the offsets in starts_, and serves only the
 * search. The map changes first and site_added, site_removed or reset is called after it, so the
 * index vectors lag behind the map until then.
 */
#include "vault/ui/site_list_model.h"

#include <QChar>
#include <QString>
#include <algorithm>

#include "common/text/utf8.h"
#include "vault/store/site_map.h"

namespace {

// The next character of UTF-8 text (a byte that does not decode counts as itself).
char32_t next_character(std::string_view text, std::size_t& at) {
    // Needs `at` inside the text; it is left just past the character read.
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        ++at;
        return byte;
    }
    if (const auto decoded = decode_utf8(text, at)) {
        return *decoded;
    }
    ++at;
    return byte;
}

char32_t folded(char32_t c) {
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    }
    return QChar::toCaseFolded(c);
}

// Compares two names character by character, first in any case, then exactly; straight from
// the map's UTF-8, so that sorting makes no text of its own.
int compare_names(std::string_view a, std::string_view b) {
    int exact = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = next_character(a, i);
        const char32_t y = next_character(b, j);
        const char32_t fx = folded(x);
        const char32_t fy = folded(y);
        if (fx != fy) {
            return fx < fy ? -1 : 1;
        }
        if (exact == 0 && x != y) {
            // Only the first difference in case counts, and only if the names are otherwise equal:
            // "Bank" sorts before "bank", but "bank" before "Bankers", as the shorter name goes
            // first.
            exact = x < y ? -1 : 1;
        }
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    return exact;
}

// Appends the case-folded UTF-8 of `text` (a byte that does not decode counts as itself).
void append_folded(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
            ++at;
            continue;
        }
        const std::size_t from = at;
        if (const auto decoded = decode_utf8(text, at)) {
            // Folding can change the byte length (the three-byte Kelvin sign becomes a one-byte
            // "k"), so offsets into folded text do not fit the original.
            append_utf8(out, QChar::toCaseFolded(*decoded));
        } else {
            // Steps on by exactly one byte, wherever the failed decode left `at`.
            at = from + 1;
            out += static_cast<char>(byte);
        }
    }
}

}  // namespace

SiteListModel::SiteListModel(const SiteMap& sites, QObject* parent)
    : QAbstractListModel(parent), sites_(sites) {
    reset();
}

int SiteListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: no row has children.
    return parent.isValid() ? 0 : static_cast<int>(matches_.size());
}

QVariant SiteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= matches_.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    const std::uint32_t position = rows_[matches_[static_cast<std::size_t>(index.row())]];
    if (position >= sites_.size()) {
        return {};  // the map changed and the list has not been told yet
    }
    const std::string_view site = sites_.entries()[position].site();
    return QString::fromUtf8(site.data(), static_cast<qsizetype>(site.size()));
}

QStringList SiteListModel::all_sites() const {
    QStringList names;
    names.reserve(static_cast<qsizetype>(rows_.size()));
    for (const std::uint32_t position : rows_) {
        if (position >= sites_.size()) {
            // The empty name keeps later names at their own index.
            names << QString();  // the map changed and the list has not been told yet
            continue;
        }
        const std::string_view site = sites_.entries()[position].site();
        names << QString::fromUtf8(site.data(), static_cast<qsizetype>(site.size()));
    }
    return names;
}

// Takes a position in the map, not a row. starts_ has one offset more than there are names, so the
// last name has an end too.
std::string_view SiteListModel::folded_at(std::uint32_t position) const {
    return std::string_view(folded_).substr(starts_[position],
                                            starts_[position + 1] - starts_[position]);
}

void SiteListModel::match_all() {
    matches_.clear();
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        // An empty filter is found in every name. Rows are added in ascending order, which the
        // binary searches in site_added and site_removed rely on.
        if (folded_at(rows_[row]).find(filter_) != std::string_view::npos) {
            matches_.push_back(static_cast<std::uint32_t>(row));
        }
    }
}

void SiteListModel::set_filter(const QString& text) {
    std::string filter;
    append_folded(filter, text.toStdString());
    if (filter == filter_) {
        return;
    }
    beginResetModel();
    // An empty old filter also takes this branch, with every row still in matches_. Going from
    // "an" to "ban" rechecks only the rows that matched "an"; going back to "an" scans them all.
    if (filter.find(filter_) != std::string::npos) {
        // A text that holds the last one (typing on) is only in names that held the last one.
        filter_ = std::move(filter);
        std::erase_if(matches_, [this](std::uint32_t row) {
            return folded_at(rows_[row]).find(filter_) == std::string_view::npos;
        });
    } else {
        filter_ = std::move(filter);
        match_all();
    }
    endResetModel();
}

bool SiteListModel::before(std::uint32_t a, std::uint32_t b) const {
    return compare_names(sites_.entries()[a].site(), sites_.entries()[b].site()) < 0;
}

// Rebuilds everything from the map but keeps the filter, so the list stays narrowed to the typed
// text.
void SiteListModel::reset() {
    beginResetModel();
    folded_.clear();
    starts_.assign(1, 0);
    starts_.reserve(sites_.size() + 1);
    for (const auto& entry : sites_) {
        append_folded(folded_, entry.site());
        starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
    }
    rows_.resize(sites_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i] = static_cast<std::uint32_t>(i);
    }
    std::sort(rows_.begin(), rows_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    match_all();
    endResetModel();
}

void SiteListModel::site_added(std::string_view site) {
    // A new site goes to the end of the map, so the positions already in rows_ still hold.
    if (sites_.size() != rows_.size() + 1 || sites_.entries().back().site() != site) {
        reset();  // not the one change this model knows how to follow
        return;
    }
    const auto added = static_cast<std::uint32_t>(sites_.size() - 1);
    append_folded(folded_, site);
    starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
    const auto at =
        std::lower_bound(rows_.begin(), rows_.end(), added,
                         [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    const auto row = static_cast<std::uint32_t>(at - rows_.begin());
    rows_.insert(at, added);
    // The rows after it moved down by one; it is a match of its own when it holds the filter.
    const auto match_at = std::lower_bound(matches_.begin(), matches_.end(), row);
    // With matches_ {0, 2, 5} and a new row 2, this gives {0, 3, 6}, and a match then makes it {0,
    // 2, 3, 6}. Shown rows keep their names meanwhile, so views need telling only about the
    // insertion.
    for (auto later = match_at; later != matches_.end(); ++later) {
        ++*later;
    }
    if (folded_at(added).find(filter_) != std::string_view::npos) {
        const int shown = static_cast<int>(match_at - matches_.begin());
        beginInsertRows({}, shown, shown);
        matches_.insert(match_at, row);
        endInsertRows();
    }
}

void SiteListModel::site_removed(std::size_t position) {
    if (sites_.size() + 1 != rows_.size()) {
        reset();
        return;
    }
    const auto gone = static_cast<std::uint32_t>(position);
    // A plain search by position: the map has already dropped the site, so comparing names through
    // it would read the wrong entries.
    const auto at = std::find(rows_.begin(), rows_.end(), gone);
    if (at == rows_.end()) {
        reset();
        return;
    }
    const auto row = static_cast<std::uint32_t>(at - rows_.begin());
    const auto match_at = std::lower_bound(matches_.begin(), matches_.end(), row);
    const bool shown = match_at != matches_.end() && *match_at == row;
    if (shown) {
        const int shown_row = static_cast<int>(match_at - matches_.begin());
        beginRemoveRows({}, shown_row, shown_row);
    }
    const auto later = shown ? matches_.erase(match_at) : match_at;
    for (auto moved = later; moved != matches_.end(); ++moved) {
        --*moved;
    }
    rows_.erase(at);
    // Later entries moved down one place in the map: with position 1 gone, rows {2, 0} become {1,
    // 0}.
    for (std::uint32_t& held : rows_) {
        if (held > gone) {
            --held;
        }
    }
    // Its folded form goes; those after it move down.
    const std::uint32_t length = starts_[gone + 1] - starts_[gone];
    folded_.erase(starts_[gone], length);
    // Offsets {0, 2, 5, 6} without the name at position 1, three bytes long, become {0, 2, 6} here
    // and {0, 2, 3} after the loop.
    starts_.erase(starts_.begin() + gone + 1);
    for (std::size_t p = gone + 1; p < starts_.size(); ++p) {
        starts_[p] -= length;
    }
    if (shown) {
        endRemoveRows();
    }
}
