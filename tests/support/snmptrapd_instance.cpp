/*
 * Runs snmptrapd for a test and reads back its log. Start writes a configuration, picks a port,
 * sets SNMP_PERSISTENT_DIR in this process's own environment, spawns snmptrapd with that
 * environment, and waits for one banner line. WaitForLog counts the lines that match a text;
 * TrapLines finds an enterprise line and gathers the heading above it and the variable lines below
 * it.
 */
#include "tests/support/snmptrapd_instance.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <fstream>

#include "platform/system/text_file.h"
#include "tests/support/loopback_udp_peer.h"
#include "tests/support/wait_for.h"

extern char** environ;

namespace corvane::test {

namespace fs = std::filesystem;

std::unique_ptr<SnmptrapdInstance> SnmptrapdInstance::Start(const fs::path& folder, std::string& error) {
  std::unique_ptr<SnmptrapdInstance> instance(new SnmptrapdInstance);
  // Written before a port is chosen, at the same path passed to -c below.
  std::ofstream(folder / "snmptrapd.conf") << "disableAuthorization yes\n";
  instance->port_ = FreeConfigurablePort();
  if (instance->port_ == 0) {
    error = "no free loopback port below 32768";
    return nullptr;
  }
  instance->log_ = folder / "traps.log";

  const std::string config = (folder / "snmptrapd.conf").string();
  const std::string log = instance->log_.string();
  const std::string listen = "udp:127.0.0.1:" + std::to_string(instance->port_);
  std::vector<std::string> args = {"snmptrapd", "-C", "-c", config, "-m", "",
                                   "-On",       "-n", "-f", "-Lf",  log,  listen};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Its persistent files go to the test's folder, not to /var/lib.
  ::setenv("SNMP_PERSISTENT_DIR", folder.c_str(), 1);
  if (::posix_spawnp(&instance->pid_, "snmptrapd", nullptr, nullptr, argv.data(), environ) != 0) {
    // Zero keeps the destructor from signalling a process that never existed.
    instance->pid_ = 0;
    error = "snmptrapd (Debian package snmptrapd) could not be started";
    return nullptr;
  }
  if (!instance->WaitForLog("NET-SNMP version", 1)) {
    // Returning nullptr destroys the instance, and its destructor stops the process.
    error = "snmptrapd did not start: " + instance->Log();
    return nullptr;
  }
  return instance;
}

SnmptrapdInstance::~SnmptrapdInstance() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string SnmptrapdInstance::Log() const {
  return fs::exists(log_) ? platform::ReadWholeFile(log_) : std::string();
}

bool SnmptrapdInstance::WaitForLog(std::string_view text, int count, std::chrono::milliseconds limit) const {
  return WaitFor(
      [&] {
        if (!fs::exists(log_)) return false;
        int found = 0;
        // A line counts once, however often the text appears on it.
        for (const auto& line : platform::ReadTextLines(log_)) found += line.find(text) != std::string::npos;
        return found >= count;
      },
      limit, std::chrono::milliseconds(20));
}

std::vector<std::string> SnmptrapdInstance::TrapLines(std::string_view enterprise) const {
  if (!fs::exists(log_)) return {};
  const auto lines = platform::ReadTextLines(log_);
  // Digits with '-' at index 4, the shape of the date that starts each heading line.
  auto dated = [](const std::string& line) {
    return line.size() > 4 && line[4] == '-' && std::isdigit(line[0]);
  };
  // Starts at 1 so there is a heading line above, and stops so that a variable line follows.
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    // The caller passes the enterprise without its leading dot; the trailing space keeps ".1.9"
    // from matching ".1.99".
    if (!lines[i].starts_with("\t." + std::string(enterprise) + " ")) continue;
    std::string variables = lines[i + 1];
    for (size_t j = i + 2; j < lines.size() && !dated(lines[j]); ++j) variables += "\n" + lines[j];
    return {lines[i - 1], lines[i], variables};
  }
  return {};
}

}  // namespace corvane::test
