#include "vault/ui/site_finder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QMouseEvent>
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
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    // Enough rows to choose from without the popup covering the whole window.
    completer_->setMaxVisibleItems(8);
    site_entry.setCompleter(completer_);
    // Seen before the completer's own filter, which would swallow a click outside the list.
    completer_->popup()->installEventFilter(this);

    refresh();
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
    if (store_.passwords.size() != static_cast<std::size_t>(model_->rowCount())) {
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
    QStringList names;
    for (int row = 0; row < model_->rowCount(); ++row) {
        names << model_->index(row).data().toString();
    }
    return names;
}
