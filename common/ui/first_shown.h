#pragma once

#include <QObject>
#include <QWidget>
#include <functional>

// When work that runs beside a window begins: at once, or once the window has first been
// shown, so that it does not compete with the window's own start for the processor.
enum class FetchStart { at_once, once_shown };

// Calls `start` once, from the event loop, after `window` has first been shown (at the next
// turn of the event loop when it is on screen already). The wait belongs to `context`: when
// `context` or `window` goes first, `start` is never called.
void when_first_shown(QWidget* window, QObject* context, std::function<void()> start);
