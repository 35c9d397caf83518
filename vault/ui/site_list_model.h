#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SiteMap;

// The stored sites for the site field's popup, read from the store's own map, as the rows that
// contain the typed text in any case. Rows are alphabetical in any case, "Mail" before "mail",
// so the order never depends on the file's.
//
// Built to keep up with typing in a large vault: each name's case-folded form is made once,
// when the sites are read (reset) or one is added, and kept as UTF-8 in one buffer; a text that
// grows narrows the last result instead of looking at every name again; a row's text is made
// only when the popup shows that row. The model keeps no copy of any name as the user wrote it,
// only each row's position in the map.
//
// After one save or deletion the rows follow that one change (inserted, or removed, in place);
// reset() reads them all again, for a map that was replaced whole.
class SiteListModel : public QAbstractListModel {
  public:
    SiteListModel(const SiteMap& sites, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Keeps the sites that contain `text` in any case (all for the empty text).
    void set_filter(const QString& text);
    // Every site, whatever the filter, in the rows' order, and how many there are.
    QStringList all_sites() const;
    std::size_t site_count() const { return rows_.size(); }

    // Every row again, from the map as it is now.
    void reset();
    // The map gained `site` at its end (a new site); nothing to do for a changed password.
    void site_added(std::string_view site);
    // `site` was at `position` in the map and is gone; the sites after it moved down by one.
    void site_removed(std::size_t position);

  private:
    // Whether the site at position a comes before the one at b.
    bool before(std::uint32_t a, std::uint32_t b) const;
    // The folded form of the site at a map position.
    std::string_view folded_at(std::uint32_t position) const;
    // The rows (into rows_) whose site contains filter_, looked for among all of them.
    void match_all();

    const SiteMap& sites_;
    // Positions in the map, in the rows' order.
    std::vector<std::uint32_t> rows_;
    // The case-folded UTF-8 of every site, in map order, one after another; the site at map
    // position p is folded_[starts_[p], starts_[p + 1]).
    std::string folded_;
    std::vector<std::uint32_t> starts_;
    // The folded filter, and the indices into rows_ of the sites that contain it, in order.
    std::string filter_;
    std::vector<std::uint32_t> matches_;
};
