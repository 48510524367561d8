// corvane-db: makes a configuration database file, and checks one the way
// the service reads it.
//   corvane-db create PATH [--version 2.22|1.10]
//   corvane-db check [PATH]

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/database/config_check.h"
#include "common/database/database.h"
#include "common/database/schema.h"
#include "common/version/standard_options.h"
#include "platform/system/app_folder.h"

namespace {

// Reads the corvane-db command line and hands the work to the database library. create makes a
// database file at a path for a chosen schema version, and check prints each problem that
// CheckConfiguration finds, one per line. main lets AnswerStandardOption handle --help and
// --version first, then dispatches on the first argument. Wrong arguments print the usage text to
// standard error and give status 2. Status 1 means a DatabaseError in create or at least one
// problem in check.
std::string UsageText() {
  return "usage: corvane-db create PATH [--version " + std::string(corvane::kCurrentSchemaVersion) + "|" +
         std::string(corvane::kOldestSchemaVersion) +
         "]\n"
         "       corvane-db check [PATH]\n"
         "  create makes a new configuration database at PATH (a file that exists is\n"
         "  left alone).\n"
         "  check reads the database at PATH (a file, or a folder holding Corvane.mdb;\n"
         "  by default the Corvane.mdb beside this program) the way the service reads\n"
         "  it, and prints one line per problem with its table, row (the rowid) and\n"
         "  column. Exit status 0 when there is none, 1 otherwise, 2 for bad arguments.\n";
}

int Usage() {
  std::fputs(UsageText().c_str(), stderr);
  return 2;
}

int Create(int argc, char** argv) {
  std::string version(corvane::kCurrentSchemaVersion);
  // Five arguments mean "corvane-db create PATH --version V", and V goes to CreateDatabase as
  // given. Any count other than 3 or that form, such as 4, is a usage error.
  if (argc == 5 && std::string_view(argv[3]) == "--version") {
    version = argv[4];
  } else if (argc != 3) {
    return Usage();
  }
  try {
    corvane::CreateDatabase(argv[2], version);
  } catch (const corvane::DatabaseError& e) {
    std::fprintf(stderr, "corvane-db: %s\n", e.what());
    return 1;
  }
  return 0;
}

int Check(int argc, char** argv) {
  if (argc > 3) return Usage();
  // Without a path, the check reads from the folder this program runs from.
  std::filesystem::path path =
      argc == 3 ? std::filesystem::path(argv[2]) : corvane::platform::ProgramFolder();
  std::error_code error;
  // The error_code form does not throw, so a path that cannot be examined counts as no folder and
  // is passed on as a data source.
  const std::string connect_string = std::filesystem::is_directory(path, error)
                                         ? corvane::DbConnectString(path)
                                         : corvane::DataSourceConnectString(path);
  const auto problems = corvane::CheckConfiguration(connect_string);
  for (const auto& problem : problems) std::printf("%s\n", corvane::FormatProblem(problem).c_str());
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The optional holds a status only when a standard option was answered, and that status ends the
  // program.
  if (const auto status = corvane::AnswerStandardOption(argc, argv, "corvane-db", UsageText()))
    return *status;
  if (argc >= 2 && std::string_view(argv[1]) == "create") return Create(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "check") return Check(argc, argv);
  return Usage();
}
