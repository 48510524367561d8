/*
 * Binds a UDP socket on the IPv4 or IPv6 loopback address and reads back the bound port. Receive
 * waits with a timeout, and SendTo sends to other loopback ports. When any constructor step fails,
 * fd_ stays -1, which Receive and Close treat as closed.
 */
#include "tests/support/loopback_udp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::test {
namespace {

// Returns the length of the structure filled, which bind and sendto need to read the storage as
// the right family.
socklen_t LoopbackAddress(bool ipv6, uint16_t port, sockaddr_storage* address) {
  *address = sockaddr_storage{};
  if (ipv6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(address);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_addr = in6addr_loopback;
    return sizeof *in6;
  }
  auto* in = reinterpret_cast<sockaddr_in*>(address);
  in->sin_family = AF_INET;
  in->sin_port = htons(port);
  in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sizeof *in;
}

uint16_t PortOf(const sockaddr_storage& address) {
  return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                                             : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

}  // namespace

LoopbackUdpPeer::LoopbackUdpPeer(Options options) : ipv6_(options.ipv6) {
  fd_ = ::socket(ipv6_ ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (options.reuse_address) {
    const int on = 1;
    (void)::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // a failure shows in the bind
  }
  sockaddr_storage address;
  const socklen_t length = LoopbackAddress(ipv6_, options.port, &address);
  socklen_t bound_length = sizeof address;
  // getsockname reports the port actually bound, which the kernel picks when options.port is 0.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &bound_length) != 0) {
    Close();
    return;
  }
  port_ = PortOf(address);
}

LoopbackUdpPeer::~LoopbackUdpPeer() { Close(); }

void LoopbackUdpPeer::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<std::string> LoopbackUdpPeer::Receive(std::chrono::milliseconds timeout, uint16_t* from_port) {
  if (fd_ < 0) return std::nullopt;
  pollfd waiting{fd_, POLLIN, 0};
  // Zero means the timeout passed and negative an error; neither yields a datagram.
  if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  // 65536 bytes fit any UDP datagram, so none is cut short; the string is then shrunk to the
  // received size.
  std::string data(65536, '\0');
  sockaddr_storage from{};
  socklen_t length = sizeof from;
  const ssize_t got =
      ::recvfrom(fd_, data.data(), data.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
  if (got < 0) return std::nullopt;
  data.resize(static_cast<size_t>(got));
  if (from_port != nullptr) *from_port = PortOf(from);
  return data;
}

bool LoopbackUdpPeer::SendTo(uint16_t port, std::string_view bytes) {
  sockaddr_storage to;
  const socklen_t length = LoopbackAddress(ipv6_, port, &to);
  return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), length) ==
         static_cast<ssize_t>(bytes.size());
}

uint16_t FreeConfigurablePort() {
  for (int i = 0; i < 2000; ++i) {
    // Candidates fall in 20000 to 31999, offset by the process id; pid 100 with i 0 gives 20700.
    // The probe peer closes at once, freeing the port.
    const auto port = static_cast<uint16_t>(20000 + (::getpid() * 7 + i * 13) % 12000);
    if (LoopbackUdpPeer({.port = port}).ok()) return port;
  }
  return 0;
}

}  // namespace corvane::test
