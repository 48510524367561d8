/*
 * Runs snmptrapd as a trap receiver and parses what it logs. The constructor writes a
 * configuration, launches snmptrapd with posix_spawnp under a copy of the environment whose
 * SNMP_PERSISTENT_DIR points into the folder, and waits for the version banner in the log.
 * ParseTraps turns the log text into one record per heading line. The destructor sends SIGTERM and
 * reaps the child.
 */
#include "tests/support/snmptrapd.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/support/loopback_udp_peer.h"
#include "tests/support/read_if_there.h"
#include "tests/support/wait_for.h"

// The environment copied for the child.
extern char** environ;

namespace corvane::test {

std::vector<ReceivedTrap> ParseTraps(const std::string& output) {
  std::vector<ReceivedTrap> traps;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // Drops the carriage return of a CRLF line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("TRAP, SNMP v1") != std::string::npos) {
      traps.push_back({line + "\n", "", {}});
      continue;
    }
    // Ignores untabbed lines, empty lines, and anything before the first heading.
    if (traps.empty() || line.empty() || line[0] != '\t') continue;
    ReceivedTrap& trap = traps.back();
    trap.printed += line + "\n";
    if (trap.enterprise.empty()) {
      // The first tabbed line after a heading is the enterprise: the text between the TAB and the
      // first space, such as ".1.3.6.1.4.1.99" from "\t.1.3.6.1.4.1.99 ...". Without a space it is
      // the whole rest of the line.
      trap.enterprise = line.substr(1, line.find(' ') - 1);
      continue;
    }
    // Variables are joined by TABs, each "OID = TYPE: value"; a value may
    // hold TABs of its own.
    size_t start = 1;
    while (start < line.size()) {
      // Splits only at a TAB followed by ".1.3.6.", so "\t.1.3.6.1.2 = STRING: a\tb\t.1.3.6.1.3 =
      // INTEGER: 5" gives two variables, the first being "STRING: a\tb".
      size_t end = line.find("\t.1.3.6.", start);
      if (end == std::string::npos) end = line.size();
      const std::string variable = line.substr(start, end - start);
      const size_t equals = variable.find(" = ");
      // Pieces without " = " are skipped; a repeated OID keeps its last value.
      if (equals != std::string::npos)
        trap.variables[variable.substr(0, equals)] = variable.substr(equals + 3);
      start = end + 1;
    }
  }
  return traps;
}

Snmptrapd::Snmptrapd(const std::filesystem::path& folder) : log_(folder / "snmptrapd.log") {
  port_ = FreeConfigurablePort();
  if (port_ == 0) return;
  const std::string config = (folder / "snmptrapd.conf").string();
  std::ofstream(config) << "disableAuthorization yes\n";
  // The flags: -f stay in the foreground, -C read only the -c file, -M and -m load no MIBs, -n no
  // address lookups, -On numeric OIDs, -Lf log to the file.
  std::vector<std::string> args = {
      "snmptrapd", "-f", "-C", "-c",  config, "-M",          "/dev/null",
      "-m",        "",   "-n", "-On", "-Lf",  log_.string(), "udp:127.0.0.1:" + std::to_string(port_)};
  // Its persistent files go to the test's folder, not to /var/lib.
  std::vector<std::string> environment = {"SNMP_PERSISTENT_DIR=" + folder.string()};
  // Leaves out any inherited SNMP_PERSISTENT_DIR so the child sees only the folder's.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("SNMP_PERSISTENT_DIR=")) environment.emplace_back(*entry);
  }
  std::vector<char*> argv, envp;
  for (auto& arg : args) argv.push_back(arg.data());
  for (auto& entry : environment) envp.push_back(entry.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  // argv and envp point into args and environment, which must outlive this call; the name is
  // looked up on PATH.
  if (::posix_spawnp(&pid_, "snmptrapd", nullptr, nullptr, argv.data(), envp.data()) != 0) {
    // Makes the destructor skip kill and waitpid.
    pid_ = -1;
    return;
  }
  // If the banner never comes, ok_ stays false but the process runs until the destructor stops it.
  ok_ = WaitFor([this] { return Output().find("NET-SNMP version") != std::string::npos; },
                std::chrono::seconds(10), std::chrono::milliseconds(20));
}

Snmptrapd::~Snmptrapd() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::string Snmptrapd::Output() const { return ReadIfThere(log_); }

}  // namespace corvane::test
