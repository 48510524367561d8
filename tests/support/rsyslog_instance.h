#pragma once
// A private rsyslogd (Debian package rsyslog) for tests and benchmarks: run
// in the foreground with a configuration, work directory and pid file of its
// own in a folder the caller owns, receiving over imudp on a free loopback
// port below the system's ephemeral range. It loads no system socket input,
// so the machine's /dev/log, /var/log and rsyslog pid file stay untouched.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace corvane::platform {
class ChildProcess;
}

namespace corvane::test {

class RsyslogInstance {
 public:
  struct Options {
    std::filesystem::path folder;  // must exist; everything rsyslogd writes stays here
    // Configuration for the messages, written after the input, whose
    // ruleset is named "received": templates, and that ruleset with its
    // actions.
    std::string rules;
    // Further imudp input() parameters, such as rcvbufSize="8m".
    std::string input_parameters = {};
    // Configuration before the input, such as modules and global() settings.
    std::string preamble = {};
  };

  // Starts rsyslogd and waits (a few seconds at most) until its port is
  // bound. Nothing when it did not start; `error` then says why.
  static std::unique_ptr<RsyslogInstance> Start(const Options& options, std::string& error);
  // Ends rsyslogd with SIGTERM, so it writes out what it holds.
  ~RsyslogInstance();
  RsyslogInstance(const RsyslogInstance&) = delete;
  RsyslogInstance& operator=(const RsyslogInstance&) = delete;

  uint16_t port() const { return port_; }
  int pid() const;
  const std::filesystem::path& configuration() const { return configuration_; }
  // What rsyslogd wrote on its standard output and error.
  std::string Output() const;

 private:
  RsyslogInstance() = default;

  std::unique_ptr<platform::ChildProcess> process_;
  uint16_t port_ = 0;
  std::filesystem::path configuration_;
  std::filesystem::path output_;
};

}  // namespace corvane::test
