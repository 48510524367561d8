/*
 * Reads the three configuration tables through the database layer's conversions. The
 * Settings_General column list pairs each name with a When tag and a conversion.
 * ReadGeneralSettings runs that list in order over the current record and skips the columns that
 * belong to the other kind of read, so the first column that fails is the one reported. Each read
 * that takes a connection string holds its Connection and Recordset as locals, and a conversion
 * failure propagates as a DatabaseError naming the table and column.
 */
#include "common/database/config_tables.h"

#include <limits>

namespace corvane {
namespace {

using When = SettingsColumn::When;

// The order here is the order in which columns are read, and so the order in which failures
// appear; each lambda fills one GeneralSettings field with the conversion its type needs.
constexpr std::array<SettingsColumn, 14> kSettingsColumns = {{
    {"NmsIpAddr", When::kAlways,
     [](const Recordset& rs, GeneralSettings& s) { s.NmsIpAddr = AsText(rs, "NmsIpAddr"); }},
    {"NmsPort", When::kAlways,
     [](const Recordset& rs, GeneralSettings& s) { s.NmsPort = AsPort(rs, "NmsPort"); }},
    {"SyslogIpAddr", When::kAlways,
     [](const Recordset& rs, GeneralSettings& s) { s.SyslogIpAddr = AsText(rs, "SyslogIpAddr"); }},
    {"SyslogPort", When::kAlways,
     [](const Recordset& rs, GeneralSettings& s) { s.SyslogPort = AsPort(rs, "SyslogPort"); }},
    {"SourceIpAddr", When::kAlways,
     [](const Recordset& rs, GeneralSettings& s) { s.SourceIpAddr = AsText(rs, "SourceIpAddr"); }},
    {"SourcePort", When::kAlways,
     [](const Recordset& rs, GeneralSettings& s) { s.SourcePort = AsPort(rs, "SourcePort"); }},
    {"LogCheckInterval", When::kAlways,
     [](const Recordset& rs, GeneralSettings& s) {
       s.LogCheckInterval = IntervalSeconds(rs, "LogCheckInterval");
     }},
    {"SendMaxTraps", When::kAlways,
     [](const Recordset& rs, GeneralSettings& s) { s.SendMaxTraps = AsInt16(rs, "SendMaxTraps"); }},
    {"DropDuplicate", When::kAlways,
     [](const Recordset& rs, GeneralSettings& s) { s.DropDuplicate = AsBool(rs, "DropDuplicate"); }},
    {"DropDupMess", When::kAlways,
     [](const Recordset& rs, GeneralSettings& s) { s.DropDupMess = AsText(rs, "DropDupMess"); }},
    {"CaseSensitive", When::kAlways,
     [](const Recordset& rs, GeneralSettings& s) { s.CaseSensitive = AsBool(rs, "CaseSensitive"); }},
    {"TrapNoEvent", When::kAtPoll,
     [](const Recordset& rs, GeneralSettings& s) { s.TrapNoEvent = AsBool(rs, "TrapNoEvent"); }},
    {"NoEventDays", When::kAtPoll,
     [](const Recordset& rs, GeneralSettings& s) { s.NoEventDays = AsInt16(rs, "NoEventDays"); }},
    {"ProgVersion", When::kAtStart,
     [](const Recordset& rs, GeneralSettings& s) { s.ProgVersion = AsText(rs, "ProgVersion"); }},
}};

}  // namespace

// The span views a static array, so it stays valid for the life of the program.
std::span<const SettingsColumn> SettingsColumns() { return kSettingsColumns; }

int32_t IntervalSeconds(const Recordset& rs, std::string_view column) {
  // Read wide first so a large minute count fails as an overflow of the
  // seconds rather than wrapping.
  const int64_t minutes = AsInt32(rs, column);
  // For example, 5 minutes gives 300 seconds, while 40000000 minutes passes AsInt32 but gives
  // 2400000000 seconds, which is above INT32_MAX and so fails as Overflow.
  const int64_t seconds = minutes * 60;
  if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max()) {
    throw DatabaseError("Overflow (" + rs.table() + "." + std::string(column) + ")");
  }
  return static_cast<int32_t>(seconds);
}

GeneralSettings ReadGeneralSettings(const Recordset& rs, SettingsRead which) {
  // A kAtPoll read takes the kAlways and kAtPoll columns and skips the schema version; a kAtStart
  // read takes kAlways and kAtStart and skips the two watchdog columns.
  const When skipped = which == SettingsRead::kAtPoll ? When::kAtStart : When::kAtPoll;
  GeneralSettings s;
  for (const SettingsColumn& column : kSettingsColumns) {
    // The record set must be on a row: on an empty Settings_General, the first Field call throws
    // "No current record".
    if (column.when != skipped) column.read(rs, s);
  }
  return s;
}

GeneralSettings ReadGeneralSettings(std::string_view connect_string, SettingsRead which) {
  Connection connection = Connection::Open(connect_string);
  Recordset rs = Recordset::Open(connection, "Settings_General");
  return ReadGeneralSettings(rs, which);
}

std::vector<MonitoredLog> ReadMonitoredLogs(std::string_view connect_string) {
  Connection connection = Connection::Open(connect_string);
  Recordset rs = Recordset::Open(connection, "Event_Log");
  std::vector<MonitoredLog> logs;
  // A Null Log fails the whole read rather than skipping the row, and an empty table gives an
  // empty list.
  for (; !rs.Eof(); rs.MoveNext()) logs.push_back({AsText(rs, "Log")});
  return logs;
}

std::vector<FilterRule> ReadEnabledFilterRules(std::string_view connect_string) {
  Connection connection = Connection::Open(connect_string);
  Recordset rs = Recordset::Open(connection, "Event_Filter");
  std::vector<FilterRule> rules;
  for (; !rs.Eof(); rs.MoveNext()) {
    // A Null Enabled skips the row, but non-boolean text such as "maybe" still fails the read.
    if (!AsBoolNullFalse(rs, "Enabled")) continue;
    FilterRule rule;
    rule.Enabled = true;
    // Each listed text column goes through AsText into its member, so a Null in any of them fails
    // the read, but only for an enabled row.
    for (const FilterTextColumn& column : kFilterTextColumns) rule.*column.member = AsText(rs, column.name);
    rules.push_back(std::move(rule));
  }
  return rules;
}

}  // namespace corvane
