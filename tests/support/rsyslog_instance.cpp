/*
 * Starts a private rsyslogd and tells when it is ready. Start picks a free port, writes a
 * configuration that feeds an imudp input into the caller's "received" ruleset, launches rsyslogd
 * through ChildProcess, and polls until the port can no longer be bound, trying up to five ports.
 * The destructor sends SIGTERM and waits for the exit. Output joins the standard output and error
 * files named in Start.
 */
#include "tests/support/rsyslog_instance.h"

#include <signal.h>

#include <chrono>
#include <fstream>

#include "platform/process/child_process.h"
#include "tests/support/loopback_udp_peer.h"
#include "tests/support/read_if_there.h"
#include "tests/support/wait_for.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fixed path: Start refuses to run without it rather than searching PATH.
constexpr char kRsyslogd[] = "/usr/sbin/rsyslogd";

}  // namespace

std::unique_ptr<RsyslogInstance> RsyslogInstance::Start(const Options& options, std::string& error) {
  if (!fs::exists(kRsyslogd)) {
    error = std::string(kRsyslogd) + " is missing (Debian package rsyslog)";
    return nullptr;
  }
  const fs::path work = options.folder / "rsyslog-work";
  fs::create_directories(work);
  // The port is free when chosen but may be taken before rsyslogd binds it:
  // a few tries.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Each attempt gets a fresh instance, so a failed attempt's rsyslogd is stopped by the
    // destructor when the instance goes out of scope.
    std::unique_ptr<RsyslogInstance> instance(new RsyslogInstance);
    instance->port_ = FreeConfigurablePort();
    // No port left to try; Start then returns nullptr.
    if (instance->port_ == 0) break;
    // The same file names on every attempt, so a retry overwrites the previous configuration and
    // output.
    instance->configuration_ = options.folder / "rsyslog.conf";
    instance->output_ = options.folder / "rsyslogd.out";
    {
      // No imuxsock (the system socket) and a work directory of its own.
      std::ofstream conf(instance->configuration_);
      // The order matters: the input names the ruleset "received", which options.rules must define
      // after it.
      conf << "global(workDirectory=\"" << work.string() << "\")\n"
           << options.preamble << "\n"
           << "module(load=\"imudp\")\n"
           << "input(type=\"imudp\" address=\"127.0.0.1\" port=\"" << instance->port_
           << "\" ruleset=\"received\" " << options.input_parameters << ")\n"
           << options.rules << "\n";
    }
    instance->process_ =
        platform::ChildProcess::Start({.program = kRsyslogd,
                                       .arguments = {"-n", "-f", instance->configuration_.string(), "-i",
                                                     (options.folder / "rsyslogd.pid").string()},
                                       .working_folder = options.folder,
                                       .stdout_file = instance->output_,
                                       .stderr_file = options.folder / "rsyslogd.err"},
                                      error);
    // A failed launch ends Start at once instead of trying another port.
    if (!instance->process_) return nullptr;
    // Ready once its port is taken, that is bound by rsyslogd.
    const uint16_t port = instance->port_;
    // Checked every 20 ms for at most 5 s. The probe tries to bind the port itself and fails once
    // rsyslogd holds it; an exited rsyslogd also ends the wait.
    const bool bound = WaitFor(
        [&] { return instance->process_->HasEnded() || !LoopbackUdpPeer({.port = port}).ok(); }, 5s, 20ms);
    // HasEnded is checked again because an exited rsyslogd frees the port and so ends the wait as
    // well.
    if (bound && !instance->process_->HasEnded()) return instance;
    // Overwritten on each failed attempt, so after the last attempt it describes that one.
    error = "rsyslogd did not start on port " + std::to_string(port) + ": " + instance->Output();
  }
  return nullptr;
}

RsyslogInstance::~RsyslogInstance() {
  // Nothing to stop when the launch failed or rsyslogd has already exited.
  if (!process_ || process_->HasEnded()) return;
  ::kill(process_->pid(), SIGTERM);
  // The process object kills what is still there after that.
  WaitFor([&] { return process_->HasEnded(); }, 5s, 10ms);
}

int RsyslogInstance::pid() const { return process_ ? process_->pid() : -1; }

std::string RsyslogInstance::Output() const {
  // The error file lies beside the output file, under the name Start gives it.
  return ReadIfThere(output_) + ReadIfThere(output_.parent_path() / "rsyslogd.err");
}

}  // namespace corvane::test
