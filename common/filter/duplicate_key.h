#pragma once
// The key that says when two caught events count as the same for duplicate
// dropping: the service's day list and the console's filter test build it
// alike.

#include <string>
#include <string_view>

#include "common/events/event_record.h"

namespace corvane {

// LogName, Level, Source, Category, EventID, UserName, MachineName and the
// part of the message chosen by `drop_dup_mess` ("Whole String Equal",
// "First 25% Equal", "First Half Equal", "Last Half Equal", "Last 25% Equal"),
// joined by "_". Lengths count characters, not bytes. A mode outside that
// list compares the whole message.
std::string DuplicateKey(const EventRecord& event, std::string_view drop_dup_mess);

}  // namespace corvane
