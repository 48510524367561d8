#include "service/filter_engine.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/database/config_rules.h"
#include "common/database/config_tables.h"
#include "common/events/event_file.h"
#include "common/filter/duplicate_key.h"
#include "common/filter/rule_match.h"
#include "platform/clock/date_time.h"
#include "platform/system/text_file.h"
#include "service/diagnostics.h"
#include "service/sent_key_list.h"

namespace corvane::service {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kModule = "modCorvaneSrv";
constexpr std::string_view kProcedure = "FilterTest";

// A rule of this pass with what the pass learns about it.
struct PassRule {
  FilterRule rule;
  int32_t StartId = 0;
  int32_t LastSeenId = 0;
  platform::TimePoint LastSeenTime{};
  bool seen = false;  // an event of the rule's log reached it in this pass
};

class Pass {
 public:
  Pass(ServiceContext& context, const FilterSenders& senders)
      : context_(context), senders_(senders), settings_(context.state.settings), reports_(context) {}

  void Run() {
    ServiceState& state = context_.state;
    platform::FollowTimeZoneChanges();
    const fs::path debug = DebugFolder(context_);
    const bool test_switch = fs::exists(debug / "use-c-logevent.txt");
    LoadRules(test_switch);

    const fs::path event_file = debug / "s-logevent.txt";
    if (!fs::exists(fs::symlink_status(event_file))) return;
    const std::string text = platform::ReadWholeFile(test_switch ? debug / "c-logevent.txt" : event_file,
                                                     platform::FilePlace::kOwnFolder);
    const std::vector<std::string_view> lines = platform::SplitTextLineViews(text);
    EventRecord event;
    for (size_t i = 1; i < lines.size(); ++i) {
      if (events::SplitEventLine(lines[i], event)) Filter(event);
    }
    reports_.Close();

    for (LogSlot& slot : state.log_slots) {
      if (slot.Log.empty()) continue;
      for (const PassRule& r : rules_) {
        if (r.rule.Log != slot.Log) continue;
        // A log that gave no event this pass (unreadable, empty, not read)
        // keeps what the slot knew, so it is neither read again from the
        // start nor taken for a silent log.
        if (r.seen) {
          slot.LastRecordId = r.LastSeenId;
          slot.LastEventTime = r.LastSeenTime;
        }
        break;
      }
    }
    if (traps_not_sent_ > 0) {
      context_.WriteAppEvent(
          kModule, kProcedure,
          std::to_string(traps_not_sent_) + " event trap" + (traps_not_sent_ == 1 ? "" : "s") +
              " of this pass did not go out: " +
              (state.TrapsAllowed ? "the SNMP agent could not send them (see the SendTrap entries)"
                                  : "traps are off since the SNMP agent's sixth error"),
          EntryType::kError);
    }
    if (syslogs_not_sent_ > 0) {
      context_.WriteAppEvent(kModule, kProcedure,
                             std::to_string(syslogs_not_sent_) + " syslog message" +
                                 (syslogs_not_sent_ == 1 ? "" : "s") +
                                 " of this pass did not go out (see the SendSyslog entries)",
                             EntryType::kError);
    }
  }

 private:
  void LoadRules(bool test_switch) {
    std::vector<FilterRule> rules = ReadEnabledFilterRules(context_.state.DbConnectString);
    if (rules.size() > kMaxEnabledRules) {
      throw std::runtime_error("Subscript out of range: more than " + std::to_string(kMaxEnabledRules) +
                               " enabled filter rules");
    }
    for (FilterRule& rule : rules) {
      ReportUnknownAction(rule, rules_.size() + 1);
      PassRule r{std::move(rule)};
      if (!test_switch) {
        for (const LogSlot& slot : context_.state.log_slots) {
          if (slot.Log == r.rule.Log && !slot.Log.empty()) {
            r.StartId = slot.LastRecordId;
            break;
          }
        }
      }
      rules_.push_back(std::move(r));
    }
  }

  // Such a rule still catches what it matches and sends nothing; that it
  // does is said once a day, not at every pass.
  void ReportUnknownAction(const FilterRule& rule, size_t number) {
    if (ParseFilterAction(rule.Action)) return;
    const std::string key =
        "unknown action\t" + std::to_string(number) + "\t" + rule.Log + "\t" + rule.Action;
    if (!context_.state.reported_today.insert(key).second) return;
    std::string known;
    for (const std::string_view text : kFilterActionTexts)
      known += (known.empty() ? "\"" : ", \"") + std::string(text) + "\"";
    context_.WriteAppEvent(kModule, kProcedure,
                           "Filter rule " + std::to_string(number) + " (log '" + rule.Log +
                               "') has the action '" + rule.Action + "', which is none of " + known +
                               ": the events it catches are not sent",
                           EntryType::kError);
  }

  // A pattern that cannot be read is recorded; the pair counts as matched.
  void PatternError(const WildcardPatternError& error, CaseMode mode) {
    if (mode == CaseMode::kBinary) {
      context_.WriteAppEvent("modCompareBinSrv", "StringCompareBin", error.what(), EntryType::kError);
    } else {
      context_.WriteAppEvent("modCompareTextSrv", "StringCompareText", error.what(), EntryType::kError);
    }
  }

  void Filter(const EventRecord& event) {
    std::optional<int32_t> id;
    std::optional<platform::TimePoint> time;
    // The file holds each log's entries together: the rules of a log are
    // looked up again only when the log changes.
    if (!log_rules_known_ || event.LogName != log_rules_name_) {
      log_rules_name_ = event.LogName;
      log_rules_.clear();
      for (size_t r = 0; r < rules_.size(); ++r) {
        if (rules_[r].rule.Log == event.LogName) log_rules_.push_back(r);
      }
      log_rules_known_ = true;
    }
    for (const size_t r : log_rules_) {
      PassRule& rule = rules_[r];
      if (!id) {
        id = events::RecordIdValue(event.RecordId);
        time = platform::ParseDateTime(event.TimeCreated);
        if (!time) throw std::runtime_error("Type mismatch (TimeCreated '" + event.TimeCreated + "')");
      }
      rule.LastSeenId = *id;
      rule.LastSeenTime = *time;
      rule.seen = true;
      if (*id <= rule.StartId) continue;
      if (!RuleCatches(
              rule.rule, event, settings_.CaseSensitive,
              [this](const WildcardPatternError& error, CaseMode mode) { PatternError(error, mode); })) {
        continue;
      }
      Act(event, static_cast<int16_t>(r + 1), rule.rule.Action);
      return;
    }
  }

  void Act(const EventRecord& event, int16_t rule, const std::string& action_text) {
    const auto action = ParseFilterAction(action_text);
    const bool trap = action == FilterAction::kSendTrap || action == FilterAction::kSendTrapAndSyslog;
    const bool syslog = action == FilterAction::kSendSyslog || action == FilterAction::kSendTrapAndSyslog;
    if (!trap && !syslog) return;  // "None" and any other text: consumed

    std::string key;
    if (settings_.DropDuplicate) {
      key = DuplicateKey(event, settings_.DropDupMess);
      if (context_.state.SentKeyList.IsSent(key)) return;
    }
    if (trap && TrapsThisPass < settings_.SendMaxTraps) {
      // An attempt counts towards the cap whether it goes out or not, so a
      // receiver that cannot be reached costs a pass no more than the cap.
      ++TrapsThisPass;
      if (senders_.SendTrap && senders_.SendTrap(event, rule)) {
        reports_.Trap(event, rule);
        Remember(key);
      } else {
        ++traps_not_sent_;
      }
    } else if (!syslog) {
      return;  // beyond the cap: dropped for good
    }
    if (syslog) {
      if (senders_.SendSyslog && senders_.SendSyslog(event.Level, event.Source, event.Message)) {
        reports_.Syslog(event, rule);
        Remember(key);
      } else {
        ++syslogs_not_sent_;
      }
    }
  }

  void Remember(const std::string& key) {
    if (!settings_.DropDuplicate) return;
    SentKeyList& list = context_.state.SentKeyList;
    // A full list must not fail the pass: the pass would then hand nothing
    // over and send the same events again at every poll of the day.
    if (!list.Remember(key) && list.TakeFullWarning()) {
      context_.WriteAppEvent(kModule, kProcedure,
                             "The list of events sent today is full (" +
                                 std::to_string(SentKeyList::kCapacity) +
                                 " entries); until midnight further events are sent without "
                                 "being remembered for duplicate dropping",
                             EntryType::kWarning);
    }
  }

  ServiceContext& context_;
  const FilterSenders& senders_;
  const GeneralSettings& settings_;
  std::vector<PassRule> rules_;
  // The rules of the log the last event came from, in table order.
  std::string log_rules_name_;
  std::vector<size_t> log_rules_;
  bool log_rules_known_ = false;
  SentReports reports_;
  int16_t TrapsThisPass = 0;
  // Caught for a trap, within the cap, and not sent.
  int traps_not_sent_ = 0;
  // Caught for a syslog message and not sent.
  int syslogs_not_sent_ = 0;
};

}  // namespace

void FilterTest(ServiceContext& context, const FilterSenders& senders) {
  try {
    Pass(context, senders).Run();
  } catch (const std::exception& e) {
    context.WriteAppEvent(kModule, kProcedure, e.what(), EntryType::kError);
  }
}

}  // namespace corvane::service
