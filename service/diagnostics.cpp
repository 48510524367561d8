/*
 * Writes the service's report files under Debug/ and runs its daily housekeeping. SentReports
 * appends one tab-separated line per trap or syslog message that JoinSent builds, AppendSlotReport
 * records the position of each named log slot, and DeleteDailyReports removes all three reports.
 * ClearDebugDir_AET moves the application log aside and writes back only recent entries;
 * BackupDatabase copies the database to a .new file, clears the rest of Backup/, then renames the
 * copy. Both housekeeping steps report failures as application events and do not throw.
 */
#include "service/diagnostics.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/database/backup.h"
#include "platform/clock/date_time.h"
#include "platform/system/text_file.h"

namespace corvane::service {
namespace fs = std::filesystem;
namespace {

constexpr char kModule[] = "modCorvaneSrv";
constexpr platform::FilePlace kOwnFolder = platform::FilePlace::kOwnFolder;
constexpr int kPruneDays = 60;

// The send time, then "VarBind: " for a trap, then the ten event fields and the rule number, each
// after a tab; the reserve adds 64 to the lengths of the three free-text fields.
std::string JoinSent(const ServiceContext& context, const EventRecord& event, int rule, bool trap) {
  std::string line;
  line.reserve(64 + event.Source.size() + event.MachineName.size() + event.Message.size());
  line += platform::FormatDateTime(context.clock.Now());
  if (trap) line += "\tVarBind: ";
  for (const std::string* field :
       {&event.RecordId, &event.TimeCreated, &event.LogName, &event.Level, &event.Source, &event.Category,
        &event.EventID, &event.UserName, &event.MachineName, &event.Message}) {
    line += '\t';
    line += *field;
  }
  line += '\t';
  line += std::to_string(rule);
  return line;
}

// The date an application-log line begins with, when it begins an entry.
std::optional<platform::TimePoint> EntryDate(const std::string& line) {
  // Only the first ten characters are parsed; a line that gives no date there continues the entry
  // above it.
  return platform::ParseDateTime(std::string_view(line).substr(0, 10));
}

void RemoveIfExists(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  // A path that does not exist sets no error, so only a real failure throws.
  if (error) throw std::runtime_error("Cannot delete '" + path.string() + "': " + error.message());
}

}  // namespace

fs::path DebugFolder(const ServiceContext& context) { return context.state.AppFolder / "Debug"; }
fs::path BackupFolder(const ServiceContext& context) { return context.state.AppFolder / "Backup"; }

void AppendSlotReport(const ServiceContext& context) {
  std::vector<std::string> lines;
  // Keeps what follows the first eleven characters, the time of day.
  const std::string time = platform::FormatDateTime(context.clock.Now()).substr(11);
  for (const LogSlot& slot : context.state.log_slots) {
    if (slot.Log.empty()) continue;
    // The time and the name run together, as the report has always had them.
    lines.push_back(time + '\t' + std::to_string(slot.LastRecordId) + '\t' +
                    platform::FormatDateTime(slot.LastEventTime) + slot.Log + '\t');
  }
  // An empty line closes each report.
  lines.emplace_back();
  platform::AppendTextLines(DebugFolder(context) / "s-lastevtid.txt", lines, kOwnFolder);
}

SentReports::SentReports(const ServiceContext& context)
    : context_(context),
      traps_(DebugFolder(context) / "s-snmptraps.txt", kOwnFolder),
      syslogs_(DebugFolder(context) / "s-syslog.txt", kOwnFolder) {}

void SentReports::Trap(const EventRecord& event, int rule) {
  traps_.Append(JoinSent(context_, event, rule, true));
}

void SentReports::Syslog(const EventRecord& event, int rule) {
  syslogs_.Append(JoinSent(context_, event, rule, false));
}

void SentReports::Close() {
  traps_.Close();
  syslogs_.Close();
}

void DeleteDailyReports(const ServiceContext& context) {
  for (const char* name : {"s-lastevtid.txt", "s-snmptraps.txt", "s-syslog.txt"}) {
    RemoveIfExists(DebugFolder(context) / name);
  }
}

void ClearDebugDir_AET(const ServiceContext& context) {
  try {
    const fs::path log = DebugFolder(context) / "AppEventCorvane.txt";
    const fs::path bak = DebugFolder(context) / "AppEventCorvane.bak";
    // With no log, there is nothing to prune.
    if (!fs::exists(log)) return;
    // Clears any leftover .bak so that the rename does not meet it.
    RemoveIfExists(bak);
    fs::rename(log, bak);

    const platform::TimePoint now = context.clock.Now();
    std::vector<std::string> kept;
    // Lines before the first dated one belong to an entry pruned earlier.
    // Lines of ten characters or fewer (empty ones above all) are dropped;
    // a longer undated line belongs to the entry above it.
    bool keep_entry = false;
    for (std::string& line : platform::ReadTextLines(bak, kOwnFolder)) {
      if (line.size() <= 10) continue;
      if (const auto date = EntryDate(line)) {
        // An entry dated 59 calendar days ago is kept; one dated 60 days ago is dropped with all
        // its continuation lines.
        keep_entry = platform::CalendarDaysBetween(*date, now) < kPruneDays;
      }
      if (keep_entry) kept.push_back(std::move(line));
    }
    platform::WriteTextLines(log, kept, kOwnFolder);
    // The .bak goes only once the pruned log is written; a failure before that leaves every entry
    // in the .bak.
    fs::remove(bak);
  } catch (const std::exception& e) {
    context.WriteAppEvent(kModule, "ClearDebugDir_AET", e.what(), EntryType::kError);
  }
}

void BackupDatabase(const ServiceContext& context) {
  try {
    const fs::path folder = BackupFolder(context);
    if (!fs::is_directory(folder)) {
      throw std::runtime_error("Backup folder '" + folder.string() + "' does not exist");
    }
    const fs::path copy = folder / "Corvane.mdb";
    const fs::path partial = folder / "Corvane.mdb.new";
    // A .new file left by an earlier failed run would otherwise remain in the folder.
    RemoveIfExists(partial);
    try {
      // The copy's waits go through PauseWithEvents, with milliseconds narrowed to int16_t.
      CopyDatabaseFile(context.state.AppFolder / "Corvane.mdb", partial, context.clock,
                       [&context](int ms) { context.PauseWithEvents(static_cast<int16_t>(ms)); });
    } catch (...) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw;
    }
    // Every other file in Backup/, including the previous Corvane.mdb, is removed before the
    // rename; subfolders stay.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path() != partial && !entry.is_directory()) RemoveIfExists(entry.path());
    }
    context.PauseWithEvents(200);
    fs::rename(partial, copy);
    context.PauseWithEvents(1000);
  } catch (const std::exception& e) {
    context.WriteAppEvent(kModule, "BackupDatabase", e.what(), EntryType::kError);
  }
}

}  // namespace corvane::service
