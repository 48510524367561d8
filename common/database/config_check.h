#pragma once
// The configuration check: reads a database the way the service will, with
// the service's own column conversions (config_tables.h) and rules
// (config_rules.h), and lists what would make it fail, stop sending or
// never catch anything. It changes nothing in the file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct ConfigProblem {
  std::string table;   // empty for the file as a whole
  int64_t row = 0;     // the row's rowid; 0 for the table as a whole
  int rule = 0;        // Event_Filter: the rule's number among the enabled rows
  std::string column;  // empty for the row or the table as a whole
  std::string text;

  bool operator==(const ConfigProblem&) const = default;
};

// "Event_Filter row 7 (rule 3), Action: ..."; "Event_Log: ..."; or the text
// alone for the file.
std::string FormatProblem(const ConfigProblem& problem);

// Every problem of the database the connection string names; none for a
// database the service reads as intended.
std::vector<ConfigProblem> CheckConfiguration(std::string_view connect_string);

}  // namespace corvane
