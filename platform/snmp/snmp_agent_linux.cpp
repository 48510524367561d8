// The agent over a POSIX UDP socket. The socket is connected to the trap
// receiver, so the ICMP "port unreachable" of a receiver that does not exist
// comes back as ECONNREFUSED pending on the socket; a QSocketNotifier sees
// it on the event loop, and an error found inside a call is handed on
// through a zero-interval timer of the clock, so it too arrives on the loop.
// Failures carry the Windows Sockets code of their errno, so the service's
// entries read as they do on Windows.

#include <errno.h>

#include <QSocketNotifier>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/netcodes/winsock_codes.h"
#include "platform/snmp/ber.h"
#include "platform/snmp/snmp_agent.h"
#include "platform/snmp/udp_socket.h"

namespace corvane::platform {
namespace {

// Qt's first registration of a meta-type (the socket notifier's, or a child
// process's when the first one runs) returns with the upper halves of the
// AVX registers in use. Until something clears them, every SSE instruction
// of the process pays a transition penalty: the work per trap took three
// times as long. The agent clears them once it is open and at every send,
// for this trap's encoding and the next one's variables. The registers are
// all caller-saved and nothing keeps values in their upper halves across a
// call, so clearing them changes no value.
void ClearUpperVectorState() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx")) {
    asm volatile("vzeroupper" ::
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                       "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
  }
#endif
}

std::string ErrnoText(int error) {
  if (error == ECONNREFUSED) return "Connection refused by the trap receiver";
  return std::strerror(error);
}

class LinuxSnmpAgent;

class LinuxEndpoint final : public SnmpEndpoint {
 public:
  explicit LinuxEndpoint(LinuxSnmpAgent& agent) : agent_(agent) {}
  void Close() override;
  void SetDestination(std::string_view address_port, int options) override;

 private:
  LinuxSnmpAgent& agent_;
};

class LinuxSnmpAgent final : public SnmpAgent {
 public:
  explicit LinuxSnmpAgent(Clock& clock) : endpoint_(*this), deliver_timer_(clock.CreateTimer()) {
    deliver_timer_->SetInterval(Duration(0));
    deliver_timer_->on_timeout = [this] { Deliver(); };
  }
  ~LinuxSnmpAgent() override { Close(); }

  void Open() override {
    if (socket_.IsOpen()) return;
    if (const int error = socket_.Open(); error != 0) Fail("Cannot open the SNMP agent's socket", error);
    notifier_ = std::make_unique<QSocketNotifier>(socket_.fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnSocketReady(); });
    ClearUpperVectorState();
  }

  void Close() override {
    notifier_.reset();
    socket_.Close();
    destination_.clear();
    peer_.reset();
    peer_text_.clear();
    reused_connection_ = false;
    pending_.clear();
    deliver_timer_->Stop();
  }

  SnmpEndpoint& Endpoint() override { return endpoint_; }

  void Send() override {
    ClearUpperVectorState();
    RequireOpen();
    if (destination_.empty()) throw SnmpError("No trap destination set");
    message_.EncodeTo(datagram_);
    int error = SendPastAnEarlierReport();
    if (error != 0 && reused_connection_) {
      // The connection was made for an earlier trap; a fresh one picks the
      // route and source address of the moment, as a trap connecting anew
      // would have done.
      Connect(Peer(*peer_));
      error = SendPastAnEarlierReport();
    }
    if (error != 0) Fail("Cannot send the trap to " + destination_, error);
  }

  // The socket stays connected to its peer until another one is set:
  // closing and setting the same destination again, as every trap does,
  // costs no system call. Errors of what was sent there are still collected
  // at the next call or on the event loop.
  void EndpointClose() {
    if (!socket_.IsOpen()) return;
    destination_.clear();
  }

  void SetDestination(std::string_view address_port, int options) {
    RequireOpen();
    if (options != 0) throw SnmpError("Invalid destination option " + std::to_string(options));
    if (peer_ && address_port == peer_text_) {
      // The text the socket was connected by: nothing to parse again.
      destination_ = address_port;
      reused_connection_ = true;
      return;
    }
    const size_t colon = address_port.rfind(':');
    const auto address = ber::ParseIpv4(address_port.substr(0, colon));
    if (colon == std::string_view::npos || !address) {
      throw SnmpError("Invalid trap destination \"" + std::string(address_port) + "\"");
    }
    const std::string_view port_text = address_port.substr(colon + 1);
    unsigned port = 0;
    const auto [end, status] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (port_text.empty() || status != std::errc() || end != port_text.data() + port_text.size() ||
        port == 0 || port > 65535) {
      throw SnmpError("Invalid trap destination port in \"" + std::string(address_port) + "\"");
    }
    const Peer wanted{*address, static_cast<uint16_t>(port)};
    destination_ = address_port;
    if (peer_ == wanted) {
      reused_connection_ = true;
      return;
    }
    try {
      Connect(wanted);
    } catch (...) {
      destination_.clear();
      throw;
    }
  }

 private:
  struct Notification {
    int number;
    std::string description;
  };

  struct Peer {
    std::array<uint8_t, 4> address;
    uint16_t port;
    bool operator==(const Peer&) const = default;
  };

  // Connects to `peer` (for destination_) anew; what was pending for the
  // old connection is collected first.
  void Connect(const Peer& peer) {
    reused_connection_ = false;
    Collect(socket_.TakePendingError());
    peer_.reset();
    peer_text_.clear();
    if (const int error = socket_.Connect(peer.address, peer.port); error != 0) {
      Fail("Cannot set the trap destination " + destination_, error);
    }
    peer_ = peer;
    peer_text_ = destination_;
  }

  // An error the network reported for an earlier trap (the ICMP refusal of
  // a receiver that does not exist, say) waits on the socket and fails the
  // next send in its place, which takes it off. Such a failure is that
  // trap's notification, and this datagram is sent again. The same error
  // twice is this send's own, except a refusal, which a send never causes.
  int SendPastAnEarlierReport() {
    const int error = socket_.Send(datagram_);
    if (error == 0 || !MayBeAnEarlierReport(error)) return error;
    const int again = socket_.Send(datagram_);
    if (again == error && error != ECONNREFUSED) return error;
    Collect(error);
    return again;
  }

  // The errors a report of the network leaves pending on a connected
  // datagram socket.
  static bool MayBeAnEarlierReport(int error) {
    switch (error) {
      case ECONNREFUSED:
      case EHOSTUNREACH:
      case ENETUNREACH:
      case EHOSTDOWN:
      case ENONET:
      case ENOPROTOOPT:
      case EPROTO:
      case EMSGSIZE:
        return true;
      default:
        return false;
    }
  }

  void RequireOpen() const {
    if (!socket_.IsOpen()) throw SnmpError("The SNMP agent is not open");
  }

  [[noreturn]] void Fail(const std::string& what, int error) {
    throw SnmpError(what + ": " + ErrnoText(error) + " (" + std::to_string(WinsockCodeFromErrno(error)) +
                    ")");
  }

  // Queues an asynchronous error for delivery on the event loop.
  void Collect(int error) {
    if (error == 0) return;
    std::string description = ErrnoText(error);
    if (!peer_text_.empty()) description += " (" + peer_text_ + ")";
    pending_.push_back({WinsockCodeFromErrno(error), std::move(description)});
    if (!deliver_timer_->IsActive()) deliver_timer_->Start();
  }

  void OnSocketReady() {
    Collect(socket_.TakePendingError());
    Collect(socket_.DrainInput());
    Deliver();
  }

  // A handler may pause and so run this again from inside itself; each
  // notification is taken off the queue before its handler runs.
  void Deliver() {
    deliver_timer_->Stop();
    while (!pending_.empty()) {
      Notification next = std::move(pending_.front());
      pending_.pop_front();
      if (on_error) on_error(next.number, next.description);
    }
  }

  LinuxEndpoint endpoint_;
  snmp_internal::UdpSocket socket_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<Timer> deliver_timer_;
  std::string destination_;         // as set; empty after the endpoint's Close
  std::optional<Peer> peer_;        // what the socket is connected to
  std::string peer_text_;           // and its text, for notifications
  bool reused_connection_ = false;  // peer_ was set before this trap's destination
  ber::Bytes datagram_;             // storage reused from trap to trap
  std::deque<Notification> pending_;
};

void LinuxEndpoint::Close() { agent_.EndpointClose(); }

void LinuxEndpoint::SetDestination(std::string_view address_port, int options) {
  agent_.SetDestination(address_port, options);
}

}  // namespace

std::unique_ptr<SnmpAgent> CreateSnmpAgent(Clock& clock) { return std::make_unique<LinuxSnmpAgent>(clock); }

}  // namespace corvane::platform
