#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A single-shot timer behind an interface, so that tests can make the time pass themselves.
class Countdown {
  public:
    virtual ~Countdown() = default;

    // Calls `done` once, `delay` from now, on the event loop. A new start replaces the one
    // still pending.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> done) = 0;
    // Drops the pending call, if any.
    virtual void stop() = 0;
};

// A Countdown on a QTimer of the calling thread's event loop.
std::unique_ptr<Countdown> event_loop_countdown();
