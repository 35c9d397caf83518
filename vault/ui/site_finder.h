#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <string>

class PasswordManager;
class QCompleter;
class QLineEdit;
class SiteListModel;

// Offers the stored sites in the site field as the user types: a popup of every site whose
// name contains the typed text, in any case, chosen with the arrow keys and Enter (or the
// mouse); choosing one only fills the field. It holds names only, never passwords. The list
// takes no click or key meant for another control: a click outside it closes it and goes on to
// the control under the pointer, which takes the focus, so the keys that follow go there.
//
// The names follow the store: saved() or deleted() after a save or deletion (the list then
// follows that one change, unless the store read the file again meanwhile), refresh() for all
// of them, follow_store() after the store may have read the file again (another window's save,
// see OtherWindowsSaves). The list reads the names from the store's map; it keeps no copy of
// them.
class SiteFinder : public QObject {
    Q_OBJECT

  public:
    SiteFinder(QLineEdit& site_entry, PasswordManager& store);

    // Takes the store's current sites.
    void refresh();
    // After PasswordManager::save_password or delete_password of `site`: `position` is where
    // the deleted site was in the store's map before (SiteMap::position_of).
    void saved(const std::string& site);
    void deleted(std::size_t position);
    // After the store may have read the file (PasswordManager::refresh, follow_file): takes
    // the sites again when it did.
    void follow_store();

    QCompleter* completer() const { return completer_; }
    // The names offered, in the order the popup lists them.
    QStringList sites() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    // The offered names were taken again from the store.
    void refreshed();

  private:
    // The site field's text as the user changed it: the rows that contain it, in a popup.
    void typed(const QString& text);

    PasswordManager& store_;
    SiteListModel* model_;
    // The store's reload count the list last followed.
    std::uint64_t reloads_seen_ = 0;
    QCompleter* completer_;
    // The control a click outside the list was handed to, until the click's release.
    QPointer<QWidget> pressed_;
};
