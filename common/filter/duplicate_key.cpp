#include "common/filter/duplicate_key.h"

#include "platform/text/utf.h"

namespace corvane {
namespace {

std::string_view MessagePart(std::string_view message, std::string_view mode) {
  const size_t n = platform::Utf8Length(message);
  const auto first = [&](size_t k) { return platform::Utf8Prefix(message, k); };
  const auto last = [&](size_t k) { return message.substr(platform::Utf8Prefix(message, n - k).size()); };
  if (mode == "First 25% Equal") return first(n / 4);
  if (mode == "First Half Equal") return first(n / 2);
  if (mode == "Last Half Equal") return last(n / 2);
  if (mode == "Last 25% Equal") return last(n / 4);
  return message;
}

}  // namespace

std::string DuplicateKey(const EventRecord& event, std::string_view drop_dup_mess) {
  std::string key;
  for (const std::string* field : {&event.LogName, &event.Level, &event.Source, &event.Category,
                                   &event.EventID, &event.UserName, &event.MachineName}) {
    key += *field;
    key += '_';
  }
  key += MessagePart(event.Message, drop_dup_mess);
  return key;
}

}  // namespace corvane
