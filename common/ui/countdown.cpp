#include "common/ui/countdown.h"

#include <QObject>
#include <QTimer>
#include <utility>

namespace {

class TimerCountdown : public Countdown {
  public:
    TimerCountdown() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            // Taken out first: `done` may start the countdown again.
            auto done = std::exchange(done_, {});
            if (done) {
                done();
            }
        });
    }

    // Overwriting `done_` drops a callback still pending, and starting a running QTimer begins its
    // wait afresh with the new delay.
    void start(std::chrono::milliseconds delay, std::function<void()> done) override {
        done_ = std::move(done);
        timer_.start(delay);
    }

    void stop() override {
        timer_.stop();
        done_ = {};
    }

  private:
    QTimer timer_;
    std::function<void()> done_;
};

}  // namespace

std::unique_ptr<Countdown> event_loop_countdown() {
    return std::make_unique<TimerCountdown>();
}
