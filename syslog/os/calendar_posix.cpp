#include <time.h>

#include <ctime>

#include "syslog/os/calendar.h"

namespace ostrel::os {

HeaderTime CalendarTime(corvane::platform::TimePoint when, bool local) {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
  // Hosts stamp many messages a second, and each conversion takes the C
  // library's time zone lock: the fields of the last second are kept. The
  // zone the library has loaded (what tzset last set) is part of the key, so
  // a zone loaded since is used at once, as localtime_r would.
  struct Converted {
    std::time_t seconds = 0;
    bool local = false;
    long zone_offset = 0;
    int daylight_rules = 0;
    const char* zone_names[2] = {nullptr, nullptr};
    HeaderTime time;
    bool SameKey(const Converted& other) const {
      return seconds == other.seconds && local == other.local && zone_offset == other.zone_offset &&
             daylight_rules == other.daylight_rules && zone_names[0] == other.zone_names[0] &&
             zone_names[1] == other.zone_names[1];
    }
    void TakeZone() {
      zone_offset = timezone;
      daylight_rules = daylight;
      zone_names[0] = tzname[0];
      zone_names[1] = tzname[1];
    }
  };
  thread_local Converted last;
  Converted now;
  now.seconds = seconds;
  now.local = local;
  if (local) now.TakeZone();
  if (last.time.month != 0 && now.SameKey(last)) return last.time;
  std::tm fields{};
  const bool ok = local ? localtime_r(&seconds, &fields) != nullptr : gmtime_r(&seconds, &fields) != nullptr;
  if (!ok) return {};
  now.time = {fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
  if (local) now.TakeZone();  // the first conversion loads the zone
  last = now;
  return now.time;
}

}  // namespace ostrel::os
