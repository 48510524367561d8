#pragma once
// net-snmp's snmptrapd (Debian package snmptrapd) as a test's trap receiver:
// started on a free loopback port with a private configuration and no MIBs,
// it prints every trap it decodes, object identifiers as numbers, into a log
// in the test's folder; it is stopped when the object goes.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace corvane::test {

// One trap as snmptrapd printed it: the heading line, then its enterprise
// line, then its variables by object identifier, each as "TYPE: value".
struct ReceivedTrap {
  std::string printed;
  std::string enterprise;
  std::map<std::string, std::string> variables;
};

std::vector<ReceivedTrap> ParseTraps(const std::string& output);

class Snmptrapd {
 public:
  // Starts it with its files in `folder` and waits (at most ten seconds)
  // until it listens.
  explicit Snmptrapd(const std::filesystem::path& folder);
  ~Snmptrapd();
  Snmptrapd(const Snmptrapd&) = delete;
  Snmptrapd& operator=(const Snmptrapd&) = delete;

  // False when it could not be started or did not come up in time.
  bool ok() const { return ok_; }
  uint16_t port() const { return port_; }
  const std::filesystem::path& log() const { return log_; }
  // What it has printed so far, and the traps in it.
  std::string Output() const;
  std::vector<ReceivedTrap> Traps() const { return ParseTraps(Output()); }

 private:
  std::filesystem::path log_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool ok_ = false;
};

}  // namespace corvane::test
