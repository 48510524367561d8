#pragma once
// The filter engine: once per poll it holds every new event of the event
// file against the enabled filter rules in table order, carries out the
// action of the first rule that catches it (trap, syslog message, both, or
// nothing), drops the day's duplicates, caps the traps of the pass at
// SendMaxTraps, and hands each log's newest record id and time back to the
// log slots.

#include <cstdint>
#include <functional>
#include <string>

#include "common/events/event_record.h"
#include "service/service_context.h"

namespace corvane::service {

// Where the caught events go. The form connects SendTrap and SendSyslog;
// each handles its own failures and answers whether its message went out:
// one that did not is not reported as sent.
struct FilterSenders {
  std::function<bool(const EventRecord& event, int16_t rule)> SendTrap;
  std::function<bool(const std::string& level, const std::string& source, const std::string& message)>
      SendSyslog;
};

// Reads the rules from the database and the event file (or the console's
// test event file while Debug/use-c-logevent.txt exists). Catches its own
// failures; a failed pass hands nothing over. A rule whose action is none of
// the four is written as an error entry once a day; caught event traps and
// syslog messages that did not go out are counted in one entry each at the
// end of the pass.
void FilterTest(ServiceContext& context, const FilterSenders& senders);

}  // namespace corvane::service
