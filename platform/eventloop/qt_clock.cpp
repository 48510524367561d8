/*
 * Implements the Clock on Qt. Wall and monotonic time come from std::chrono, sleeps block the
 * calling thread, and timers wrap a QTimer whose timeout signal calls the timer's on_timeout
 * callback. ProcessEvents runs one pass of Qt's event processing, so timers and queued calls only
 * fire while Qt's loop gets control.
 */
#include "platform/eventloop/qt_clock.h"

#include <QCoreApplication>
#include <QTimer>
#include <thread>

namespace corvane::platform {
namespace {

class QtTimer final : public Timer {
 public:
  QtTimer() {
    // Precise timers ask Qt to keep millisecond accuracy instead of letting it coarsen the
    // interval.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // A timer whose on_timeout was never set ignores its ticks instead of calling an empty
      // function.
      if (on_timeout) on_timeout();
    });
  }
  void SetInterval(Duration interval) override { timer_.setInterval(interval); }
  Duration Interval() const override { return Duration(timer_.interval()); }
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool IsActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

TimePoint QtClock::Now() const { return std::chrono::system_clock::now(); }

MonotonicTime QtClock::Monotonic() const { return std::chrono::steady_clock::now(); }

void QtClock::Sleep(Duration duration) {
  // Zero or negative durations return at once; sleeping here never processes Qt events.
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

std::unique_ptr<Timer> QtClock::CreateTimer() { return std::make_unique<QtTimer>(); }

void QtClock::ProcessEvents() { QCoreApplication::processEvents(); }

}  // namespace corvane::platform
