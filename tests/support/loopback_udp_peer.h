#pragma once
// The plain UDP socket a test talks to the code under test with: bound to
// the loopback address on a port the system picks (or one the test names),
// receiving with a short, bounded real-time wait, sending to a loopback port.
// Loopback only: no other address is ever a target.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::test {

class LoopbackUdpPeer {
 public:
  struct Options {
    bool ipv6 = false;  // ::1 instead of 127.0.0.1
    uint16_t port = 0;  // 0: a port the system picks
    bool reuse_address = false;
  };
  static constexpr std::chrono::milliseconds kDefaultWait{500};

  LoopbackUdpPeer() : LoopbackUdpPeer(Options{}) {}
  explicit LoopbackUdpPeer(Options options);
  ~LoopbackUdpPeer();
  LoopbackUdpPeer(const LoopbackUdpPeer&) = delete;
  LoopbackUdpPeer& operator=(const LoopbackUdpPeer&) = delete;

  // False when the port could not be bound (one the test named was taken).
  bool ok() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }
  int fd() const { return fd_; }

  // The next datagram's bytes, or nothing after `timeout` of real time;
  // `from_port` receives the sender's port.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout = kDefaultWait,
                                     uint16_t* from_port = nullptr);
  // True when the whole datagram went out.
  [[nodiscard]] bool SendTo(uint16_t port, std::string_view bytes);
  // Closes the socket, leaving a port where nothing listens.
  void Close();

 private:
  bool ipv6_;
  int fd_ = -1;
  uint16_t port_ = 0;
};

// For a peer that binds its own port (snmptrapd): a loopback UDP port below
// the system's ephemeral range that was free a moment ago, searched from a
// place that differs between processes; 0 when none was found.
uint16_t FreeConfigurablePort();

}  // namespace corvane::test
