#include "vault/ui/site_finder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <algorithm>
#include <exception>

#include "vault/store/password_manager.h"
#include "vault/ui/site_list_model.h"

SiteFinder::SiteFinder(QLineEdit& site_entry, PasswordManager& store)
    : QObject(&site_entry),
      store_(store),
      model_(new SiteListModel(store.passwords, this)),
      completer_(new QCompleter(model_, this)) {
    completer_->setObjectName(QStringLiteral("site_completer"));
    // The model does the finding (it keeps up with typing in a large vault); the completer only
    // shows its rows, as they are, and lets the user choose one.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // Enough rows to choose from without the popup covering the whole window.
    completer_->setMaxVisibleItems(8);
    // A table of one column, not the completer's own list: a list lays out every row each time
    // the rows change (17 ms for 430,000 sites), a table only the rows it shows, all of one
    // height.
    auto* list = new QTableView;
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    completer_->setPopup(list);
    completer_->setWidget(&site_entry);
    connect(&site_entry, &QLineEdit::textEdited, this, &SiteFinder::typed);
    // A choice fills the field; the arrow keys show each name there on the way.
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), &site_entry,
            &QLineEdit::setText);
    connect(completer_, qOverload<const QString&>(&QCompleter::highlighted), &site_entry,
            &QLineEdit::setText);
    // Seen before the completer's own filter, which would swallow a click outside the list.
    completer_->popup()->installEventFilter(this);
    refresh();
}

void SiteFinder::typed(const QString& text) {
    model_->set_filter(text);
    if (text.isEmpty() || model_->rowCount() == 0) {
        completer_->popup()->hide();
        return;
    }
    // Rows as high as their text, so that the popup the completer sizes by its first row
    // shows whole rows; set once, as it touches every row.
    auto* list = static_cast<QTableView*>(completer_->popup());
    if (const int height = completer_->popup()->sizeHintForRow(0);
        height > 0 && height != list->verticalHeader()->defaultSectionSize()) {
        list->verticalHeader()->setMinimumSectionSize(1);
        list->verticalHeader()->setDefaultSectionSize(height);
    }
    completer_->complete();
}

void SiteFinder::refresh() {
    model_->reset();
    reloads_seen_ = store_.reloads();
    emit refreshed();
}

void SiteFinder::follow_store() {
    if (store_.reloads() != reloads_seen_) {
        refresh();
    }
}

void SiteFinder::saved(const std::string& site) {
    if (store_.reloads() != reloads_seen_) {
        refresh();  // the file was read again: the map is not the one the list follows
        return;
    }
    if (store_.passwords.size() != model_->site_count()) {
        model_->site_added(site);
        emit refreshed();
    }
}

void SiteFinder::deleted(std::size_t position) {
    if (store_.reloads() != reloads_seen_) {
        refresh();
        return;
    }
    model_->site_removed(position);
    emit refreshed();
}

bool SiteFinder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pressed_ && event->type() == QEvent::MouseButtonRelease) {
        // The release ends the click begun while the list was open; it is still delivered.
        pressed_->removeEventFilter(this);
        pressed_->releaseMouse();
        if ((pressed_->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus && !pressed_->hasFocus()) {
            // The closing list hands the focus back to the site field; the click takes it.
            pressed_->setFocus(Qt::MouseFocusReason);
        }
        pressed_ = nullptr;
        return false;
    }
    QAbstractItemView* popup = completer_->popup();
    if (watched != popup || (event->type() != QEvent::MouseButtonPress &&
                             event->type() != QEvent::MouseButtonDblClick)) {
        return QObject::eventFilter(watched, event);
    }
    auto* press = static_cast<QMouseEvent*>(event);
    const QPoint global = press->globalPosition().toPoint();
    if (popup->rect().contains(popup->mapFromGlobal(global))) {
        return QObject::eventFilter(watched, event);  // a choice from the list
    }
    // A click meant for something else: the list goes, and the click goes on to what is under
    // the pointer, which takes the focus as a click gives it.
    popup->hide();
    QWidget* target = QApplication::widgetAt(global);
    if (target != nullptr && target->isEnabled() && pressed_ == nullptr) {
        if ((target->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            target->setFocus(Qt::MouseFocusReason);
        } else if (QWidget* proxy = target->focusProxy();
                   proxy != nullptr && (proxy->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            proxy->setFocus(Qt::MouseFocusReason);
        }
        QMouseEvent replay(press->type(), target->mapFromGlobal(press->globalPosition()),
                           press->scenePosition(), press->globalPosition(), press->button(),
                           press->buttons(), press->modifiers(), press->pointingDevice());
        QApplication::sendEvent(target, &replay);
        // The window took no press, so without a grab it would drop the release.
        target->grabMouse();
        target->installEventFilter(this);
        pressed_ = target;
    }
    return true;
}

QStringList SiteFinder::sites() const {
    return model_->all_sites();
}
