// corvane-syslog-listen: receives syslog packets through the syslog
// component, created by its programmatic identifier as any host creates it,
// and prints every PacketIn, so an administrator can check a link.
//
//   corvane-syslog-listen [--host ADDRESS] [--port N] [--json]

#include <signal.h>

#include <QCoreApplication>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/version/standard_options.h"
#include "platform/system/app_folder.h"
#include "platform/text/utf.h"
#include "syslog/com/client.h"
#include "syslog/com/error_info.h"
#include "syslog/isyslog.h"
#include "tools/syslog_listen/packet_line.h"

namespace {

using namespace ostrel;

constexpr char kName[] = "corvane-syslog-listen";

constexpr std::string_view kSynopsis = "usage: corvane-syslog-listen [--host ADDRESS] [--port N] [--json]\n";
constexpr std::string_view kDescription =
    "  Receives syslog packets over UDP on ADDRESS:N (default 0.0.0.0:514; port 0\n"
    "  lets the system choose) and prints one line per packet: the sender, the\n"
    "  facility and severity codes and names, the timestamp, the host, whether\n"
    "  the header conforms to RFC 3164, and the message. With --json, one JSON\n"
    "  object per line instead, keyed by the PacketIn parameter names. Runs until\n"
    "  SIGINT or SIGTERM; packets still waiting then are printed before it ends.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  std::string host = "0.0.0.0";
  int32_t port = 514;
  bool json = false;
  bool help = false;
};

// Accepts '--name value' and '--name=value'; a later occurrence overrides an earlier one. Errors
// throw UsageError, which main reports with status 2.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    std::optional<std::string_view> attached;  // --name=value
    // Only options starting with '--' split at '=', so '-h=x' stays whole and is rejected as
    // unknown.
    if (const size_t equals = option.find('=');
        option.starts_with("--") && equals != std::string_view::npos) {
      attached = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    auto value = [&]() -> std::string_view {
      if (attached) return *attached;
      if (i + 1 >= argc) throw UsageError("missing value for " + std::string(option));
      return argv[++i];
    };
    auto flag = [&] {
      // A flag written with a value, such as '--json=yes', is refused rather than read.
      if (attached) throw UsageError(std::string(option) + " takes no value");
      return true;
    };
    if (option == "--help" || option == "-h") {
      options.help = flag();
    } else if (option == "--json") {
      options.json = flag();
    } else if (option == "--host") {
      options.host = value();
      if (options.host.empty()) throw UsageError("--host needs an address or a host name");
    } else if (option == "--port") {
      const std::string_view text = value();
      int port = -1;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
      // The whole text must be a number from 0 to 65535: '70000', '-1' and '51a' all fail, while
      // '0' is accepted and lets the system choose.
      if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
        throw UsageError("--port must be a whole number from 0 to 65535, not '" + std::string(text) + "'");
      }
      options.port = port;
    } else {
      throw UsageError("unknown option " + std::string(option));
    }
  }
  return options;
}

// Written by the signal handler and polled by the loop in Listener::Run; volatile sig_atomic_t is
// the type a handler may write.
volatile std::sig_atomic_t stop_requested = 0;

extern "C" void RequestStop(int) { stop_requested = 1; }

// Each line is flushed at once, so output reaches a pipe or file as packets arrive.
void WriteLine(std::FILE* stream, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// Receives the control's events once Advise registers it: PacketIn lines go to standard output,
// Error lines to standard error.
class Printer final : public SysLogEventsBase {
 public:
  explicit Printer(bool json) : json_(json) {}

  void PacketIn(PacketInArgs& packet) override {
    WriteLine(stdout, json_ ? corvane::tools::JsonLine(packet) : corvane::tools::TextLine(packet));
  }
  void Error(int16_t& error_code, std::u16string& description) override {
    WriteLine(stderr, std::string(kName) + ": error " + std::to_string(error_code) + ": " +
                          corvane::tools::PrintableText(description));
  }

 private:
  bool json_;
};

class Listener {
 public:
  explicit Listener(const Options& options) : options_(options), printer_(options.json) {}

  int Run() {
    // The component library is looked up beside the program; Described queries the same path
    // later.
    library_ = corvane::platform::ProgramFolder() / "libostrel.so";
    std::string error;
    // The control is created through its registered identifier; if the call leaves error empty,
    // the status text is shown instead.
    if (Status status = CreateRegisteredObject(library_, kProgIdVersionIndependent, kIidISysLog,
                                               control_.ReceiveVoid(), &error);
        Failed(status)) {
      return Fail("cannot create the syslog control " + std::string(kProgIdVersionIndependent) + ": " +
                  (error.empty() ? "status " + ostrel::StatusText(status) : error));
    }
    const std::string endpoint =
        corvane::tools::Endpoint(corvane::platform::Utf8ToUtf16(options_.host), options_.port);
    // An address with colons is IPv6, which the control must be told first.
    if (options_.host.find(':') != std::string::npos) {
      std::u16string ignored;
      if (Failed(control_->Config(u"UseIPv6=True", &ignored))) return Fail("cannot use IPv6: " + Described());
    }
    if (Failed(control_->put_LocalHost(corvane::platform::Utf8ToUtf16(options_.host)))) {
      return Fail("cannot use the address " + options_.host + ": " + Described());
    }
    if (Failed(control_->put_LocalPort(options_.port)))
      return Fail("cannot use port " + endpoint + ": " + Described());

    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    uint32_t cookie = 0;
    // The three steps short-circuit at the first failure; the sink is attached before put_Active,
    // so packets arriving right after activation already reach the printer.
    if (Failed(control_->QueryInterface(kIidIConnectionPointContainer, container.ReceiveVoid())) ||
        Failed(container->FindConnectionPoint(kIidISysLogEvents, point.Receive())) ||
        Failed(point->Advise(&printer_, &cookie))) {
      return Fail("cannot connect to the control's events");
    }
    if (Failed(control_->put_Active(kVariantTrue)))
      return Fail("cannot listen on " + endpoint + ": " + Described());

    // Reading back the bound host and port shows the real endpoint, such as the port the system
    // chose when --port 0 was given.
    std::u16string bound_host;
    int32_t bound_port = 0;
    control_->get_LocalHost(&bound_host);
    control_->get_LocalPort(&bound_port);
    WriteLine(stderr,
              std::string(kName) + ": listening on " + corvane::tools::Endpoint(bound_host, bound_port));

    while (!stop_requested) (void)control_->DoEvents();  // always succeeds
    // Closing reads and prints what is still waiting; a failure to close
    // changes nothing at the end of the program.
    (void)control_->put_Active(kVariantFalse);
    (void)point->Unadvise(cookie);
    return 0;
  }

 private:
  // The description the control left for its last failing member.
  std::string Described() {
    // Asks the library for the description recorded for the last failing call, falling back to 'no
    // description'.
    ErrorInfo info;
    if (LastErrorInfo(library_, &info) != kOk) return "no description";
    return corvane::tools::PrintableText(info.description);
  }
  // Every failure prints one prefixed line to standard error and gives status 1.
  static int Fail(const std::string& message) {
    WriteLine(stderr, std::string(kName) + ": " + message);
    return 1;
  }

  Options options_;
  // Declared before the control, so it outlives the control's reference.
  Printer printer_;
  std::filesystem::path library_;
  // Filled by Run when the control is created; every later call goes through it.
  ComPtr<ISysLog> control_;
};

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = corvane::AnswerStandardOption(argc, argv, kName,
                                                        std::string(kSynopsis) + std::string(kDescription))) {
    return *status;
  }
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& error) {
    // The message and the synopsis are printed, and status 2 keeps usage errors apart from runtime
    // failures with status 1.
    std::fprintf(stderr, "%s: %s\n%.*s(--help says more)\n", kName, error.what(),
                 static_cast<int>(kSynopsis.size()), kSynopsis.data());
    return 2;
  }
  if (options.help) {
    // --help prints synopsis and description to standard output with status 0.
    std::printf("%.*s%.*s", static_cast<int>(kSynopsis.size()), kSynopsis.data(),
                static_cast<int>(kDescription.size()), kDescription.data());
    return 0;
  }

  struct sigaction stop {};
  // The value-initialized struct leaves sa_flags zero; the handler only sets the flag the loop
  // polls.
  stop.sa_handler = RequestStop;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  // The control delivers its events through this thread's event loop.
  int qt_argc = 1;
  // Qt gets only the program name, so the tool's own options never reach QCoreApplication.
  char* qt_argv[] = {argv[0], nullptr};
  QCoreApplication application(qt_argc, qt_argv);
  return Listener(options).Run();
}
