#pragma once

#include <QAbstractListModel>
#include <cstdint>
#include <string_view>
#include <vector>

class SiteMap;

// The stored sites as a list for the site field's popup, read from the store's own map: the
// model keeps no copy of any name, only each row's position in the map (four bytes a site).
// Rows are alphabetical in any case, "Mail" before "mail", so the order never depends on the
// file's.
//
// After one save or deletion the rows follow that one change (inserted, or removed, in place);
// reset() reads them all again, for a map that was replaced whole.
class SiteListModel : public QAbstractListModel {
  public:
    SiteListModel(const SiteMap& sites, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Every row again, from the map as it is now.
    void reset();
    // The map gained `site` at its end (a new site); nothing to do for a changed password.
    void site_added(std::string_view site);
    // `site` was at `position` in the map and is gone; the sites after it moved down by one.
    void site_removed(std::size_t position);

  private:
    // Whether the site at position a comes before the one at b.
    bool before(std::uint32_t a, std::uint32_t b) const;

    const SiteMap& sites_;
    // Positions in the map, in the rows' order.
    std::vector<std::uint32_t> rows_;
};
