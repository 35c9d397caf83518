#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class PasswordManager;
class QCompleter;
class QLineEdit;
class QStringListModel;

// Offers the stored sites in the site field as the user types: a popup of every site whose
// name contains the typed text, in any case, chosen with the arrow keys and Enter (or the
// mouse); choosing one only fills the field. It holds names only, never passwords. The list
// takes no click or key meant for another control: a click outside it closes it and goes on to
// the control under the pointer, which takes the focus, so the keys that follow go there.
//
// The names follow the store: refresh() after a save or deletion, and by themselves when the
// password file changes beneath the window (another window on the same vault), which is then
// read again through the store.
class SiteFinder : public QObject {
    Q_OBJECT

  public:
    SiteFinder(QLineEdit& site_entry, PasswordManager& store);

    // Takes the store's current sites.
    void refresh();

    QCompleter* completer() const { return completer_; }
    // The names offered, in the order the popup lists them.
    QStringList sites() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    // The offered names were taken again from the store.
    void refreshed();

  private:
    // The password file changed, was replaced or came back: read it again and watch it anew.
    void file_changed();
    void watch_file();

    PasswordManager& store_;
    QStringListModel* model_;
    QCompleter* completer_;
    QFileSystemWatcher watcher_;
    QString file_path_;
    // The control a click outside the list was handed to, until the click's release.
    QPointer<QWidget> pressed_;
};
