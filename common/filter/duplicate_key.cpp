/*
 * Builds the key that decides when two events count as duplicates: seven event fields, each
 * followed by "_", then the part of the message that the mode text selects. MessagePart counts and
 * cuts the message in UTF-8 characters, so the key never splits a character.
 */
#include "common/filter/duplicate_key.h"

#include "common/database/config_rules.h"
#include "platform/text/utf.h"

namespace corvane {
namespace {

std::string_view MessagePart(std::string_view message, std::string_view mode) {
  const size_t n = platform::Utf8Length(message);
  const auto first = [&](size_t k) { return platform::Utf8Prefix(message, k); };
  // last(k) skips the first n-k characters. For an 11-character message under "Last Half Equal", k
  // is 5, so the first 6 are skipped and the last 5 remain.
  const auto last = [&](size_t k) { return message.substr(platform::Utf8Prefix(message, n - k).size()); };
  // A mode that does not parse falls to kWhole. Halves and quarters round down, so a 3-character
  // message under a quarter mode gives an empty part.
  switch (ParseDropDupMess(mode).value_or(DuplicateMessagePart::kWhole)) {
    case DuplicateMessagePart::kFirstQuarter:
      return first(n / 4);
    case DuplicateMessagePart::kFirstHalf:
      return first(n / 2);
    case DuplicateMessagePart::kLastHalf:
      return last(n / 2);
    case DuplicateMessagePart::kLastQuarter:
      return last(n / 4);
    case DuplicateMessagePart::kWhole:
      break;
  }
  return message;
}

}  // namespace

std::string DuplicateKey(const EventRecord& event, std::string_view drop_dup_mess) {
  std::string key;
  // RecordId and TimeCreated are left out, so the same event logged again at another time still
  // gives the same key.
  for (const std::string* field : {&event.LogName, &event.Level, &event.Source, &event.Category,
                                   &event.EventID, &event.UserName, &event.MachineName}) {
    key += *field;
    key += '_';
  }
  // The message part comes last and has no "_" after it.
  key += MessagePart(event.Message, drop_dup_mess);
  return key;
}

}  // namespace corvane
