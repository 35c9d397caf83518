#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "common/ui/countdown.h"

// A countdown whose time passes only when the test says so. The test keeps a Clock; the
// object under test owns the countdown made from it.
class ManualCountdown : public Countdown {
  public:
    struct Clock {
        std::chrono::milliseconds delay{-1};  // of the pending call; -1 when none is pending
        std::function<void()> done;
        int starts = 0;

        bool pending() const { return static_cast<bool>(done); }
        // The pending delay has passed: runs the call, if any.
        void elapse() {
            auto call = std::exchange(done, {});
            delay = std::chrono::milliseconds{-1};
            if (call) {
                call();
            }
        }
    };

    explicit ManualCountdown(Clock& clock) : clock_(clock) {}

    void start(std::chrono::milliseconds delay, std::function<void()> done) override {
        clock_.delay = delay;
        clock_.done = std::move(done);
        ++clock_.starts;
    }
    void stop() override {
        clock_.delay = std::chrono::milliseconds{-1};
        clock_.done = {};
    }

  private:
    Clock& clock_;
};

inline std::unique_ptr<Countdown> manual_countdown(ManualCountdown::Clock& clock) {
    return std::make_unique<ManualCountdown>(clock);
}
