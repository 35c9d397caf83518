#include "vault/ui/site_list_model.h"

#include <QChar>
#include <QString>
#include <algorithm>

#include "common/text/utf8.h"
#include "vault/store/site_map.h"

namespace {

// The next character of UTF-8 text (a byte that does not decode counts as itself).
char32_t next_character(std::string_view text, std::size_t& at) {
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
            exact = x < y ? -1 : 1;
        }
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    return exact;
}

}  // namespace

SiteListModel::SiteListModel(const SiteMap& sites, QObject* parent)
    : QAbstractListModel(parent), sites_(sites) {
    reset();
}

int SiteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SiteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= rows_.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    const std::uint32_t position = rows_[static_cast<std::size_t>(index.row())];
    if (position >= sites_.size()) {
        return {};  // the map changed and the list has not been told yet
    }
    const std::string_view site = sites_.entries()[position].site();
    return QString::fromUtf8(site.data(), static_cast<qsizetype>(site.size()));
}

bool SiteListModel::before(std::uint32_t a, std::uint32_t b) const {
    return compare_names(sites_.entries()[a].site(), sites_.entries()[b].site()) < 0;
}

void SiteListModel::reset() {
    beginResetModel();
    rows_.resize(sites_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i] = static_cast<std::uint32_t>(i);
    }
    std::sort(rows_.begin(), rows_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    endResetModel();
}

void SiteListModel::site_added(std::string_view site) {
    if (sites_.size() != rows_.size() + 1 || sites_.entries().back().site() != site) {
        reset();  // not the one change this model knows how to follow
        return;
    }
    const auto added = static_cast<std::uint32_t>(sites_.size() - 1);
    const auto at =
        std::lower_bound(rows_.begin(), rows_.end(), added,
                         [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    const int row = static_cast<int>(at - rows_.begin());
    beginInsertRows({}, row, row);
    rows_.insert(at, added);
    endInsertRows();
}

void SiteListModel::site_removed(std::size_t position) {
    if (sites_.size() + 1 != rows_.size()) {
        reset();
        return;
    }
    const auto gone = static_cast<std::uint32_t>(position);
    const auto at = std::find(rows_.begin(), rows_.end(), gone);
    if (at == rows_.end()) {
        reset();
        return;
    }
    const int row = static_cast<int>(at - rows_.begin());
    beginRemoveRows({}, row, row);
    rows_.erase(at);
    for (std::uint32_t& held : rows_) {
        if (held > gone) {
            --held;
        }
    }
    endRemoveRows();
}
