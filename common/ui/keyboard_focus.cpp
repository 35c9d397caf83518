/*
 * Maintains a dynamic property on a widget that tells keyboard focus from other focus. An event
 * filter, owned by the widget, turns focus, mouse and key events into calls of one setter, which
 * restyles the widget on a change. One flag carries the mark across a focus loss that is only
 * passing.
 */
#include "common/ui/keyboard_focus.h"

#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QStyle>
#include <QWidget>

namespace {

bool from_keyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason || reason == Qt::MenuBarFocusReason;
}

// Focus that leaves and comes back without the user choosing another control.
bool passing(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

class KeyboardFocusMark : public QObject {
  public:
    explicit KeyboardFocusMark(QWidget* widget) : QObject(widget), widget_(widget) {
        widget->setProperty(keyboard_focus_property, false);
        widget->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_) {
            return QObject::eventFilter(watched, event);
        }
        switch (event->type()) {
            case QEvent::FocusIn: {
                // Tab sets the mark; switching to another window clears it but stores true, so the
                // return with ActiveWindowFocusReason sets it again. After a click the stored
                // value is false and the return leaves it unmarked.
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                set(from_keyboard(reason) || (passing(reason) && marked_when_left_));
                break;
            }
            case QEvent::FocusOut:
                // Must come before the mark is cleared below, since marked() reads the live
                // property.
                marked_when_left_ = passing(static_cast<QFocusEvent*>(event)->reason()) && marked();
                set(false);
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                set(false);
                break;
            case QEvent::KeyPress:
                // A key press that a focused child ignores is passed up to its parent, which must
                // not be marked for it.
                if (widget_->hasFocus()) {
                    set(true);
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool marked() const { return widget_->property(keyboard_focus_property).toBool(); }

    void set(bool keyboard) {
        // Spares a costly re-polish on each further key press.
        if (marked() == keyboard) {
            return;
        }
        widget_->setProperty(keyboard_focus_property, keyboard);
        // A style sheet reads dynamic properties only when the widget is polished.
        widget_->style()->unpolish(widget_);
        widget_->style()->polish(widget_);
        widget_->update();
    }

    QWidget* widget_;
    bool marked_when_left_ = false;
};

}  // namespace

void mark_keyboard_focus(QWidget* widget) {
    new KeyboardFocusMark(widget);
}
