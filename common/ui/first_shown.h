#pragma once

#include <QEventLoop>
#include <QObject>
#include <QWidget>
#include <chrono>
#include <functional>

// When work that runs beside a window begins: at once, or once the program's first window of
// any kind is on screen (a question asked before the window, say), so that it does not slow
// that window down.
enum class FetchStart { at_once, once_any_window_exposed };

// How long a window's first show waits at most for work begun beside it (a fetch that decides
// whether the window has a header). A refused connection, an error status or a picture from a
// near host is known within it, so the window comes up laid out for it; a slower fetch keeps
// its place instead. A tenth of a second is where people begin to notice a delay, and the
// window's own start takes a few tens of milliseconds; this stays well below both together.
inline constexpr std::chrono::milliseconds first_show_wait{40};

// Runs `loop` until it is quit or `limit` has passed, unless `known()` gives true already
// (user input waits: nothing of the program is on screen yet).
void run_until_known(QEventLoop& loop, const std::function<bool()>& known,
                     std::chrono::milliseconds limit);

// Shows `window` once `work` has emitted `ended` (or `known()` gives true already) or `limit`
// has passed, whichever comes first, running the event loop meanwhile so that the work's
// outcome can land. The wait ends on the signal itself: turning the loop until the outcome
// shows would not do, as Windows' event dispatcher delivers posted events (the outcome) at
// the start of a turn and then sleeps until the next message, however long that takes.
template <typename Work>
void show_when_known(QWidget& window, const Work& work, void (Work::*ended)(),
                     const std::function<bool()>& known,
                     std::chrono::milliseconds limit = first_show_wait) {
    QEventLoop loop;
    QObject::connect(&work, ended, &loop, &QEventLoop::quit);
    run_until_known(loop, known, limit);
    window.show();
}

// Calls `start` once, from the event loop, after the program's first top-level window (this
// window, a dialog, a message box) has been exposed and painted (at the next turn of the event
// loop when one is exposed already). The wait belongs to `context`: when `context` goes first,
// `start` is never called.
void when_any_window_first_exposed(QObject* context, std::function<void()> start);
