#pragma once
// corvane-syslog-listen as a test's syslog receiver: started on 127.0.0.1 on
// a port the system picks (or one the test names), its standard output and
// error going to files in the test's folder; killed and reaped when the
// object goes. Give it a copy of the tool beside its own libostrel.so, so it
// registers the library in a registry of its own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvane::platform {
class ChildProcess;
}

namespace corvane::test {

class SyslogListener {
 public:
  struct Options {
    std::filesystem::path program;
    std::filesystem::path folder;             // for its output files
    std::vector<std::string> arguments = {};  // before --host and --port, such as "--json"
    uint16_t port = 0;                        // 0: one the system picks
  };

  // Starts it and waits (ten seconds at most) until it says it listens.
  explicit SyslogListener(const Options& options);
  ~SyslogListener();
  SyslogListener(const SyslogListener&) = delete;
  SyslogListener& operator=(const SyslogListener&) = delete;

  // False when it could not be started or did not come up in time.
  bool ok() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  platform::ChildProcess& process() { return *process_; }
  // What it has printed so far on its standard output and error.
  std::string Output() const;
  std::string Errors() const;

 private:
  std::filesystem::path output_;
  std::filesystem::path errors_;
  std::unique_ptr<platform::ChildProcess> process_;
  uint16_t port_ = 0;
};

}  // namespace corvane::test
