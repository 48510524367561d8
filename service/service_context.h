#pragma once
// What every procedure of the service works with: the process-wide state, the
// clock, and the application log. The form (frm_corvane_srv.h) owns one and
// the hosted components; procedures in their own files take it by reference,
// so each can be tested with a context of its own on a simulated clock.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "service/service_state.h"

namespace corvane::platform {
class SnmpAgent;
}

namespace corvane::service {

enum class EntryType : int16_t { kError = 1, kWarning = 2, kInformation = 3 };

// Thrown by a pause of work that a stop cuts short (a poll, the start
// sequence) once the service has stopped. It is no std::exception, so the
// procedures' own handlers, which write a failure and go on, let it pass to
// the handler that began the work (StopCutsShort below).
struct ServiceStopped {};

// Where the service is in its stop: the stop notification's own handler
// still pauses normally; once it has returned every pause ends at its next
// slice.
enum class StopPhase { kRunning, kStopHandler, kStopped };

struct ServiceContext {
  explicit ServiceContext(platform::Clock& c) : clock(c) {}

  platform::Clock& clock;
  ServiceState state;
  // The form's SNMP agent, which the trap composer sends through; none in
  // tests of procedures that send no traps.
  platform::SnmpAgent* snmp_agent = nullptr;

  // The application log writer; the form installs its WriteAppEvent here.
  // Until then (in tests of single procedures) entries are only collected
  // by whatever the test installs.
  std::function<void(std::string_view module, std::string_view procedure, std::string_view text,
                     EntryType type)>
      write_app_event;

  void WriteAppEvent(std::string_view module, std::string_view procedure, std::string_view text,
                     EntryType type) const {
    if (write_app_event) write_app_event(module, procedure, text, type);
  }
  // The service's pause: 10 ms slices, processing events after each. After
  // the stop it ends early, and it throws ServiceStopped when it was made
  // directly by stoppable work, not by a handler that ran inside one of that
  // work's pauses (such a handler finishes; the work ends at its own pause).
  void PauseWithEvents(int16_t ms) const {
    {
      const struct Nested {
        int& depth;
        explicit Nested(int& d) : depth(++d) {}
        ~Nested() { --depth; }
      } nested(pause_depth_);
      platform::PauseWithEvents(clock, platform::Duration(ms), platform::Duration(10),
                                [this] { return stop_phase == StopPhase::kStopped; });
    }
    if (stop_phase == StopPhase::kStopped && !stoppable_.empty() && stoppable_.back() == pause_depth_) {
      throw ServiceStopped{};
    }
  }

  StopPhase stop_phase = StopPhase::kRunning;

 private:
  friend class StopCutsShort;
  // Pauses under way, counting those a nested handler makes; and the depth
  // at which each stoppable piece of work under way began.
  mutable int pause_depth_ = 0;
  mutable std::vector<int> stoppable_;
};

// Runs work that the stop ends at its next pause. Returns false when it was
// cut short.
class StopCutsShort {
 public:
  template <typename Work>
  static bool Run(const ServiceContext& context, Work work) {
    if (context.stop_phase == StopPhase::kStopped) return false;
    context.stoppable_.push_back(context.pause_depth_);
    try {
      work();
    } catch (const ServiceStopped&) {
      context.stoppable_.pop_back();
      return false;
    } catch (...) {
      context.stoppable_.pop_back();
      throw;
    }
    context.stoppable_.pop_back();
    return true;
  }
};

}  // namespace corvane::service
