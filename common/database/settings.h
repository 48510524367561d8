#pragma once
// The configuration records as the programs hold them in memory, one field
// per column, named after the column.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The one Settings_General record. LogCheckInterval is kept in seconds, as
// the service works with it (the column holds minutes).
struct GeneralSettings {
  std::string NmsIpAddr;
  uint16_t NmsPort = 0;
  std::string SyslogIpAddr;
  uint16_t SyslogPort = 0;
  std::string SourceIpAddr;
  uint16_t SourcePort = 0;
  int32_t LogCheckInterval = 0;
  int16_t SendMaxTraps = 0;
  bool DropDuplicate = false;
  std::string DropDupMess;
  bool CaseSensitive = false;
  bool TrapNoEvent = false;
  int16_t NoEventDays = 0;
  std::string ProgVersion;
};

// One Event_Log row: a monitored log.
struct MonitoredLog {
  std::string Log;
};

// One Event_Filter row; the order of rules is table order.
struct FilterRule {
  bool Enabled = false;
  std::string Log;
  std::string SeverityExp;
  std::string Severity;
  std::string Source;
  std::string Category;
  std::string EventID;
  std::string UserName;
  std::string Computer;
  std::string Message;
  std::string Action;
};

// The text columns of an enabled Event_Filter row, in the order the service
// reads them; a Null in one fails the read.
struct FilterTextColumn {
  std::string_view name;
  std::string FilterRule::*member;
};
inline constexpr std::array<FilterTextColumn, 10> kFilterTextColumns = {{
    {"Log", &FilterRule::Log},
    {"SeverityExp", &FilterRule::SeverityExp},
    {"Severity", &FilterRule::Severity},
    {"Source", &FilterRule::Source},
    {"Category", &FilterRule::Category},
    {"EventID", &FilterRule::EventID},
    {"UserName", &FilterRule::UserName},
    {"Computer", &FilterRule::Computer},
    {"Message", &FilterRule::Message},
    {"Action", &FilterRule::Action},
}};

}  // namespace corvane
