#pragma once

#include <QObject>
#include <QWidget>
#include <functional>

// When work that runs beside a window begins: at once; once the window has first been shown,
// so that it does not compete with the window's own start for the processor; or once the
// program's first window of any kind is on screen (a question asked before the window, say).
enum class FetchStart { at_once, once_shown, once_any_window_exposed };

// Calls `start` once, from the event loop, after `window` has first been shown (at the next
// turn of the event loop when it is on screen already). The wait belongs to `context`: when
// `context` or `window` goes first, `start` is never called.
void when_first_shown(QWidget* window, QObject* context, std::function<void()> start);

// Calls `start` once, from the event loop, after the program's first top-level window (this
// window, a dialog, a message box) has been exposed and painted (at the next turn of the event
// loop when one is exposed already). The wait belongs to `context`: when `context` goes first,
// `start` is never called.
void when_any_window_first_exposed(QObject* context, std::function<void()> start);
