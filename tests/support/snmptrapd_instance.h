#pragma once
// A private snmptrapd (Debian package snmptrapd) for tests: run in the
// foreground on a loopback port below 32768 (the settings hold signed 16-bit
// ports), with a configuration, log and persistent files of its own in a
// folder the caller owns, loading no MIBs and printing every trap with
// numeric object identifiers.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

class SnmptrapdInstance {
 public:
  // Starts snmptrapd and waits (a few seconds at most) until it runs.
  // Nothing when it did not start; `error` then says why.
  static std::unique_ptr<SnmptrapdInstance> Start(const std::filesystem::path& folder, std::string& error);
  ~SnmptrapdInstance();
  SnmptrapdInstance(const SnmptrapdInstance&) = delete;
  SnmptrapdInstance& operator=(const SnmptrapdInstance&) = delete;

  uint16_t port() const { return port_; }
  const std::filesystem::path& log() const { return log_; }
  std::string Log() const;

  // Waits in short real-time steps, at most `limit`, for `count` log lines
  // holding `text`.
  bool WaitForLog(std::string_view text, int count,
                  std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // What snmptrapd printed for the first trap whose enterprise is
  // `enterprise`: the heading line before it, that line, and the variables
  // after it up to the next dated line (a long value goes on over several
  // lines). Empty when there is none.
  std::vector<std::string> TrapLines(std::string_view enterprise) const;

 private:
  SnmptrapdInstance() = default;

  pid_t pid_ = 0;
  uint16_t port_ = 0;
  std::filesystem::path log_;
};

}  // namespace corvane::test
