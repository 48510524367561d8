/*
 * Reads the configuration database the way the service reads it and collects a ConfigProblem for
 * each value that would fail a read or quietly misbehave. Each problem names the table, row, rule
 * number and column, and says what follows from it. Checker::Run opens the connection, then checks
 * the settings, log and filter tables in that order. A database error while opening or reading
 * becomes a problem, not an exception. The log check fills the monitored-name map that the rule
 * check reads, and FormatProblem turns one problem into a single printable line.
 */
#include "common/database/config_check.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <variant>

#include "common/database/config_rules.h"
#include "common/database/config_tables.h"
#include "common/database/database.h"
#include "common/wildcard/wildcard.h"
#include "platform/snmp/ber.h"
#include "platform/text/ascii.h"

namespace corvane {
namespace {

constexpr std::string_view kSettings = "Settings_General";
constexpr std::string_view kLogs = "Event_Log";
constexpr std::string_view kRules = "Event_Filter";

// A value as the check shows it: texts quoted.
std::string ShownValue(const FieldValue& value) {
  // FieldValue holds Null, an integer, a double or a text; each is shown in its own way.
  if (value.IsNull()) return "Null";
  if (const auto* i = std::get_if<int64_t>(&value.raw())) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value.raw())) {
    char buffer[64];
    // to_chars writes the shortest form that reads back as the same double; if it reports an
    // error, the shown value is empty.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
    return std::string(buffer, ec == std::errc() ? end : buffer);
  }
  // Texts are wrapped in single quotes, so host01 shows as 'host01'.
  return "'" + std::get<std::string>(value.raw()) + "'";
}

std::string Shown(std::string_view text) { return ShownValue(FieldValue(std::string(text))); }

// A conversion's failure without the " (table.column)" it ends with: the
// problem's line names them already.
std::string WithoutPlace(std::string_view what, std::string_view table, std::string_view column) {
  // For table Settings_General and column NmsPort the suffix is " (Settings_General.NmsPort)". A
  // message ending with it loses it; any other message is kept whole.
  const std::string place = " (" + std::string(table) + "." + std::string(column) + ")";
  if (what.ends_with(place)) what.remove_suffix(place.size());
  return std::string(what);
}

template <size_t N>
std::string OneOf(const std::array<std::string_view, N>& texts) {
  // For the texts a and b the list reads "a", "b", with each text in double quotes.
  std::string list;
  for (const std::string_view text : texts) {
    if (!list.empty()) list += ", ";
    list += '"';
    list += text;
    list += '"';
  }
  return list;
}

// Run hands problems_ out by move, and CheckConfiguration builds a fresh Checker for each call.
class Checker {
 public:
  explicit Checker(std::string_view connect_string) : connect_string_(connect_string) {}

  std::vector<ConfigProblem> Run() {
    std::optional<Connection> connection;
    try {
      connection.emplace(Connection::Open(connect_string_));
    } catch (const DatabaseError& e) {
      // Only this problem is reported. An empty table name makes FormatProblem print the message
      // alone.
      Add({"", 0, 0, "", e.what()});
      return std::move(problems_);
    }
    // Logs must be checked before rules: CheckRules compares each rule's Log with monitored_ and
    // logs_read_, which CheckLogs sets.
    CheckTable(*connection, kSettings, [this](Recordset& rs) { CheckSettings(rs); });
    CheckTable(*connection, kLogs, [this](Recordset& rs) { CheckLogs(rs); });
    CheckTable(*connection, kRules, [this](Recordset& rs) { CheckRules(rs); });
    return std::move(problems_);
  }

 private:
  void Add(ConfigProblem problem) { problems_.push_back(std::move(problem)); }

  template <typename Check>
  void CheckTable(Connection& connection, std::string_view table, Check check) {
    try {
      // A failure anywhere in the table's check, not only in opening it, becomes one problem on
      // row 0, and the table's remaining rows go unchecked.
      Recordset rs = Recordset::Open(connection, table);
      check(rs);
    } catch (const DatabaseError& e) {
      Add({std::string(table), 0, 0, "", e.what()});
    }
  }

  // The column's stored value, or nothing (with the problem added) when the
  // table has no such column.
  std::optional<FieldValue> Stored(const Recordset& rs, std::string_view column, int rule = 0) {
    try {
      return rs.Field(column);
    } catch (const DatabaseError&) {
      // Any DatabaseError from Field is taken to mean the column is missing. Rule 0 marks a row
      // that is not a filter rule.
      Add({std::string(rs.table()), rs.RowId(), rule, std::string(column), "the column is missing"});
      return std::nullopt;
    }
  }

  // Runs the service's conversion of one column; false (with the problem
  // added) when it fails, as it fails the service's read.
  template <typename Read>
  bool Converts(const Recordset& rs, std::string_view column, std::string_view consequence, Read read,
                int rule = 0) {
    // The stored value is fetched first, for two reasons. A missing column is then reported as
    // missing, not as a failed conversion, and the raw value can be shown beside the failure, as
    // in 'abc' cannot be read (...): every poll fails.
    const auto value = Stored(rs, column, rule);
    if (!value) return false;
    try {
      read();
      return true;
    } catch (const DatabaseError& e) {
      Add({std::string(rs.table()), rs.RowId(), rule, std::string(column),
           ShownValue(*value) + " cannot be read (" + WithoutPlace(e.what(), rs.table(), column) +
               "): " + std::string(consequence)});
      return false;
    }
  }

  void CheckSettings(Recordset& rs) {
    if (rs.Eof()) {
      // Row 0 with an empty column prints as "Settings_General: ..." with no row part.
      Add({std::string(kSettings), 0, 0, "", "the table holds no record: the service cannot start"});
      return;
    }
    // Each column's read fills its own member of s. Only members whose read flag is true hold a
    // converted value, so every later test checks read[...] first.
    GeneralSettings s;
    std::map<std::string_view, bool> read;
    for (const SettingsColumn& column : SettingsColumns()) {
      // The consequence follows from when the service reads the column: at each poll, at start, or
      // both.
      const std::string_view consequence = column.when == SettingsColumn::When::kAtPoll ? "every poll fails"
                                           : column.when == SettingsColumn::When::kAtStart
                                               ? "the service cannot start"
                                               : "the service cannot start and every poll fails";
      read[column.name] = Converts(rs, column.name, consequence, [&] { column.read(rs, s); });
    }
    const auto problem = [&](std::string_view column, std::string text) {
      Add({std::string(kSettings), rs.RowId(), 0, std::string(column), std::move(text)});
    };
    if (read["NmsIpAddr"] && !platform::ber::ParseIpv4(s.NmsIpAddr)) {
      problem("NmsIpAddr", Shown(s.NmsIpAddr) + " is no dotted IPv4 address: no trap can be sent");
    }
    if (read["SourceIpAddr"] && !platform::ber::ParseIpv4(s.SourceIpAddr)) {
      problem("SourceIpAddr",
              Shown(s.SourceIpAddr) +
                  " is no dotted IPv4 address: no trap can be sent (it is their agent address)");
    }
    if (read["NmsPort"] && s.NmsPort == 0)
      problem("NmsPort", "port 0 cannot be used (1 to 65535): no trap can be sent");
    if (read["SyslogPort"] && s.SyslogPort == 0) {
      problem("SyslogPort", "port 0 cannot be used (1 to 65535): no syslog message can be sent");
    }
    if (read["LogCheckInterval"] && EntriesPerPoll(s.LogCheckInterval) == 0) {
      // The stored interval is divided by 60 for the message, so a stored 420 shows as 7 minutes.
      problem("LogCheckInterval",
              std::to_string(s.LogCheckInterval / 60) +
                  " minutes is none of 1, 2, 3, 4, 5 or 10: the service polls but reads no log");
    }
    if (read["SendMaxTraps"] && s.SendMaxTraps < 1) {
      problem("SendMaxTraps",
              std::to_string(s.SendMaxTraps) +
                  " traps per pass: no event trap is ever sent (at least 1; the console offers 5, 10, "
                  "20 and 50)");
    }
    if (read["DropDupMess"] && !ParseDropDupMess(s.DropDupMess)) {
      problem("DropDupMess", Shown(s.DropDupMess) + " is none of " + OneOf(kDropDupMessTexts) +
                                 ": the whole message is compared");
    }
  }

  void CheckLogs(Recordset& rs) {
    // This is set before any row is read. It is true once the table opened, even if a later row
    // fails and leaves monitored_ partial.
    logs_read_ = true;
    int count = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
      ++count;
      const auto problem = [&](std::string text) {
        Add({std::string(kLogs), rs.RowId(), 0, "Log", std::move(text)});
      };
      // Only the first row past the limit is reported, not each row beyond it.
      if (count == kMaxMonitoredLogs + 1) {
        problem("a monitored log beyond the " + std::to_string(kMaxMonitoredLogs) +
                " the service holds: every poll fails until the table has " +
                std::to_string(kMaxMonitoredLogs) + " rows or fewer");
      }
      std::string log;
      // A row whose Log cannot be converted still counts towards the limit but adds no name.
      if (!Converts(rs, "Log", "every poll fails", [&] { log = AsText(rs, "Log"); })) continue;
      if (log.empty()) {
        problem("an empty name: the row marks a free slot and is never read");
        continue;
      }
      // emplace keeps the first row for each name. If Application is in rows 2 and 5, row 5 is
      // reported naming row 2.
      if (const auto [at, added] = monitored_.emplace(log, rs.RowId()); !added) {
        problem(Shown(log) + " is monitored twice (also row " + std::to_string(at->second) +
                "): each of its entries is read and caught twice");
      }
    }
  }

  void CheckRules(Recordset& rs) {
    int enabled = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
      bool on = false;
      // AsBoolNullFalse treats Null as off. Disabled rows and rows whose Enabled cannot be read
      // get no rule number.
      if (!Converts(rs, "Enabled", "every filter pass fails", [&] { on = AsBoolNullFalse(rs, "Enabled"); }))
        continue;
      if (!on) continue;
      // The rule number counts enabled rows only, so the third enabled row shows as "(rule 3)"
      // whatever its row id.
      const int rule = ++enabled;
      const auto problem = [&](std::string_view column, std::string text) {
        Add({std::string(kRules), rs.RowId(), rule, std::string(column), std::move(text)});
      };
      // As with logs, only the first enabled rule past the limit is reported.
      if (rule == kMaxEnabledRules + 1) {
        problem("Enabled", "an enabled rule beyond the " + std::to_string(kMaxEnabledRules) +
                               " the service holds: every filter pass fails");
      }
      FilterRule r;
      std::map<std::string_view, bool> read;
      for (const FilterTextColumn& column : kFilterTextColumns) {
        // Each column's conversion writes its own FilterRule member through the member pointer in
        // the column table.
        read[column.name] = Converts(
            rs, column.name, "every filter pass fails", [&] { r.*column.member = AsText(rs, column.name); },
            rule);
      }
      // The map lookup compares exactly. When no exact name exists, a name equal ignoring ASCII
      // case is added as a hint, and only the first such name found.
      if (read["Log"] && logs_read_ && !monitored_.contains(r.Log)) {
        std::string text =
            Shown(r.Log) + " is not a monitored log (Event_Log): the rule never catches anything";
        for (const auto& [log, row] : monitored_) {
          if (platform::EqualsIgnoreAsciiCase(log, r.Log)) {
            text += "; log names compare with case, and " + Shown(log) + " is monitored";
            break;
          }
        }
        problem("Log", std::move(text));
      }
      // SeverityExp must equal one of the listed comparisons exactly.
      if (read["SeverityExp"] && std::find(kSeverityComparisons.begin(), kSeverityComparisons.end(),
                                           r.SeverityExp) == kSeverityComparisons.end()) {
        problem("SeverityExp", Shown(r.SeverityExp) + " is none of " + OneOf(kSeverityComparisons) +
                                   ": the rule matches nothing");
      }
      if (read["Severity"] && !IsRuleSeverity(r.Severity)) {
        problem("Severity", Shown(r.Severity) + " does not begin with a severity number 1 to 3 (" +
                                OneOf(kRuleSeverities) +
                                "): the comparison uses its first character as it is");
      }
      if (read["Action"] && !ParseFilterAction(r.Action)) {
        problem("Action", Shown(r.Action) + " is none of " + OneOf(kFilterActionTexts) +
                              ": the rule catches events and sends nothing");
      }
      for (const FilterTextColumn& column : kFilterPatternColumns) {
        if (!read[column.name]) continue;
        // ValidatePattern throws WildcardPatternError for a pattern the compare cannot read. The
        // error's text goes into the problem, and the next pattern column is still checked.
        try {
          ValidatePattern(r.*column.member);
        } catch (const WildcardPatternError& e) {
          problem(column.name, Shown(r.*column.member) + " is no pattern the compare can read (" + e.what() +
                                   "): every event tested against it writes an error entry and passes it");
        }
      }
    }
  }

  std::string connect_string_;
  std::vector<ConfigProblem> problems_;
  // Monitored log names and the row each was first seen in; rules are held
  // against them only when the table could be read.
  std::map<std::string, int64_t> monitored_;
  bool logs_read_ = false;
};

}  // namespace

// Table Event_Filter, row 12, rule 3 and column Log give "Event_Filter row 12 (rule 3), Log:
// text". Row 0 drops the row and the rule, and an empty table drops the whole prefix.
std::string FormatProblem(const ConfigProblem& problem) {
  std::string line;
  if (!problem.table.empty()) {
    line = problem.table;
    if (problem.row != 0) {
      line += " row " + std::to_string(problem.row);
      if (problem.rule != 0) line += " (rule " + std::to_string(problem.rule) + ")";
    }
    if (!problem.column.empty()) line += ", " + problem.column;
    line += ": ";
  }
  line += problem.text;
  // One line per problem, whatever the values hold: control characters are
  // written visibly.
  std::string shown;
  for (const char c : line) {
    if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      shown += '?';
    } else {
      shown += c;
    }
  }
  return shown;
}

// Database errors come back as problems in the list, so an empty list means every check passed.
std::vector<ConfigProblem> CheckConfiguration(std::string_view connect_string) {
  return Checker(connect_string).Run();
}

}  // namespace corvane
