/*
 * Upgrades a database through a fixed, ordered chain of version steps. UpgradeDatabase walks the
 * chain once, oldest first, and hands each step matching the current version to RunStep, which
 * runs its schema statements, an optional pause, its setting values and the new ProgVersion inside
 * one transaction.
 */
#include "console/database_upgrade.h"

#include <string_view>
#include <utility>
#include <vector>

#include "console/transaction.h"

namespace corvane::console {
namespace {

struct UpgradeStep {
  std::string_view from;
  std::vector<std::string_view> statements;
  // The oldest step lets the engine settle after its new columns.
  int16_t pause_after_statements = 0;
  std::vector<std::pair<std::string_view, FieldValue>> values;
  std::string_view to;
};

// Each step's "to" is the next step's "from", so a single pass in this order goes all the way to
// the newest version.
const std::vector<UpgradeStep>& UpgradeChain() {
  static const std::vector<UpgradeStep> chain = {
      {"1.10",
       {"ALTER TABLE Settings_General ADD COLUMN DropDupMess varChar(25)",
        "ALTER TABLE Settings_General ADD COLUMN TrapNoEvent BIT",
        "ALTER TABLE Settings_General ADD COLUMN NoEventDays smallInt"},
       100,
       {{"DropDupMess", "Whole String Equal"}, {"TrapNoEvent", true}, {"NoEventDays", 3}},
       "1.12"},
      {"1.12", {}, 0, {}, "1.14"},
      {"1.14",
       {"ALTER TABLE Event_Log ALTER COLUMN Log varChar(200)",
        "ALTER TABLE Event_Filter ALTER COLUMN Log varChar(200)",
        "ALTER TABLE Settings_General ADD COLUMN SyslogIpAddr varChar(15)",
        "ALTER TABLE Settings_General ADD COLUMN SyslogPort smallInt",
        "ALTER TABLE Settings_General ADD COLUMN SourcePort smallInt"},
       0,
       {{"SyslogIpAddr", "192.168.10.20"}, {"SyslogPort", 514}, {"SourcePort", 514}},
       "2.00"},
      {"2.00", {}, 0, {}, "2.10"},
      {"2.10", {}, 0, {}, "2.20"},
      {"2.20", {}, 0, {}, "2.21"},
      {"2.21", {}, 0, {}, "2.22"},
  };
  return chain;
}

void RunStep(Connection& connection, const UpgradeStep& step,
             const std::function<void(int16_t milliseconds)>& pause) {
  Transaction transaction(connection);
  for (std::string_view statement : step.statements) connection.Execute(statement);
  // An empty pause function or a zero pause skips the wait.
  if (step.pause_after_statements > 0 && pause) pause(step.pause_after_statements);
  Recordset settings = Recordset::Open(connection, "Settings_General");
  for (const auto& [column, value] : step.values) settings.SetField(column, value);
  // Written in the same update as the step's values, so the stored version moves only together
  // with them.
  settings.SetField("ProgVersion", std::string(step.to));
  settings.Update();
  settings.Close();
  // Commit comes last, so a throw from any earlier line leaves this step uncommitted.
  transaction.Commit();
}

}  // namespace

std::string UpgradeDatabase(Connection& connection, std::string version,
                            const std::function<void(int16_t milliseconds)>& pause) {
  // Example: "1.14" skips the first two steps, then runs 1.14→2.00, 2.00→2.10, 2.10→2.20,
  // 2.20→2.21 and 2.21→2.22, and returns "2.22".
  for (const UpgradeStep& step : UpgradeChain()) {
    if (version != step.from) continue;
    RunStep(connection, step, pause);
    version = std::string(step.to);
  }
  return version;
}

}  // namespace corvane::console
