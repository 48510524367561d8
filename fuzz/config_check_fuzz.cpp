// Fills a new configuration database with arbitrary values and checks it as
// corvane-db check does. The input is split at line breaks into the values of
// the settings record, one monitored log and one rule, in the order of the
// columns below; a value beginning with "N" is Null, "I" a whole number, "R"
// a real, anything else text. Besides crashes and undefined behaviour it
// checks that every problem is one line of its own.

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/database/config_check.h"
#include "common/database/database.h"
#include "common/database/schema.h"

namespace {

corvane::FieldValue ValueOf(std::string_view text) {
  if (text.starts_with('N')) return corvane::FieldValue();
  if (text.starts_with('I')) {
    int64_t number = 0;
    std::from_chars(text.data() + 1, text.data() + text.size(), number);
    return corvane::FieldValue(number);
  }
  if (text.starts_with('R')) {
    double number = 0;
    std::from_chars(text.data() + 1, text.data() + text.size(), number);
    return corvane::FieldValue(number);
  }
  return corvane::FieldValue(std::string(text));
}

struct Cell {
  const char* table;
  const char* column;
};

constexpr Cell kCells[] = {
    {"Settings_General", "NmsIpAddr"},
    {"Settings_General", "NmsPort"},
    {"Settings_General", "SyslogPort"},
    {"Settings_General", "SourceIpAddr"},
    {"Settings_General", "SourcePort"},
    {"Settings_General", "LogCheckInterval"},
    {"Settings_General", "SendMaxTraps"},
    {"Settings_General", "DropDuplicate"},
    {"Settings_General", "DropDupMess"},
    {"Settings_General", "NoEventDays"},
    {"Event_Log", "Log"},
    {"Event_Filter", "Enabled"},
    {"Event_Filter", "Log"},
    {"Event_Filter", "SeverityExp"},
    {"Event_Filter", "Severity"},
    {"Event_Filter", "Source"},
    {"Event_Filter", "EventID"},
    {"Event_Filter", "Message"},
    {"Event_Filter", "Action"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A new database is made once and copied for every input.
  static const std::filesystem::path folder = std::filesystem::temp_directory_path();
  static const std::string stem = "config_check_fuzz-" + std::to_string(::getpid());
  static const std::filesystem::path made = [] {
    const std::filesystem::path path = folder / (stem + "-new.mdb");
    std::filesystem::remove(path);
    corvane::CreateDatabase(path, corvane::kCurrentSchemaVersion);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove(folder / (stem + "-new.mdb"), ignored);
      std::filesystem::remove(folder / (stem + ".mdb"), ignored);
    });
    return path;
  }();
  const std::filesystem::path file = folder / (stem + ".mdb");
  std::filesystem::copy_file(made, file, std::filesystem::copy_options::overwrite_existing);

  std::vector<std::string_view> values;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty() && values.size() < std::size(kCells)) {
    const size_t end = input.find('\n');
    values.push_back(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  {
    corvane::Connection db = corvane::Connection::Open(corvane::DataSourceConnectString(file));
    db.Execute("PRAGMA synchronous = OFF");
    db.Execute("INSERT INTO Event_Filter (Enabled) VALUES (1)");
    for (const char* table : {"Settings_General", "Event_Log", "Event_Filter"}) {
      corvane::Recordset rs = corvane::Recordset::Open(db, table);
      for (size_t i = 0; i < values.size(); ++i) {
        if (std::string_view(kCells[i].table) == table) rs.SetField(kCells[i].column, ValueOf(values[i]));
      }
      rs.Update();
    }
  }
  for (const auto& problem : corvane::CheckConfiguration(corvane::DataSourceConnectString(file))) {
    const std::string line = corvane::FormatProblem(problem);
    if (problem.text.empty() || line.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  return 0;
}
