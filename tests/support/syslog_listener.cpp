#include "tests/support/syslog_listener.h"

#include <chrono>

#include "platform/process/child_process.h"
#include "tests/support/read_if_there.h"
#include "tests/support/wait_for.h"

namespace corvane::test {

SyslogListener::SyslogListener(const Options& options)
    : output_(options.folder / "syslog-listen.out"), errors_(options.folder / "syslog-listen.err") {
  std::vector<std::string> arguments = options.arguments;
  arguments.insert(arguments.end(), {"--host", "127.0.0.1", "--port", std::to_string(options.port)});
  std::string error;
  process_ = platform::ChildProcess::Start(
      {.program = options.program, .arguments = arguments, .stdout_file = output_, .stderr_file = errors_},
      error);
  if (!process_) return;
  static const std::string kListening = "listening on 127.0.0.1:";
  std::string said;
  const bool listening = WaitFor(
      [&] {
        said = Errors();
        // Waits for the newline after the announcement so the port digits are complete; when the
        // announcement is missing, find('\n', npos) returns npos and the wait goes on.
        return said.find('\n', said.find(kListening)) != std::string::npos || process_->HasEnded();
      },
      std::chrono::seconds(10), std::chrono::milliseconds(20));
  const size_t at = said.find(kListening);
  if (listening && at != std::string::npos && !process_->HasEnded()) {
    port_ = static_cast<uint16_t>(std::stoi(said.substr(at + kListening.size())));
  }
}

SyslogListener::~SyslogListener() = default;

std::string SyslogListener::Output() const { return ReadIfThere(output_); }

std::string SyslogListener::Errors() const { return ReadIfThere(errors_); }

}  // namespace corvane::test
