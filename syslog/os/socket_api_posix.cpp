#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/netcodes/winsock_codes.h"
#include "syslog/os/socket_api.h"

namespace ostrel::os {
namespace {

using corvane::platform::kWsaeAddrNotAvail;
using corvane::platform::kWsaeMsgSize;
using corvane::platform::kWsaeNoBufs;
using corvane::platform::kWsaeNoProtoOpt;
using corvane::platform::kWsaeWouldBlock;
using corvane::platform::kWsaHostNotFound;
using corvane::platform::kWsaNoData;
using corvane::platform::kWsaNoRecovery;
using corvane::platform::kWsaTryAgain;

// What the system reports when a library cannot be found.
constexpr uint32_t kErrorModuleNotFound = 0x7e;

int LastError() { return corvane::platform::WinsockCodeFromErrno(errno); }

socklen_t ToSockaddr(const SocketAddress& address, sockaddr_storage* storage) {
  // Only the part the returned length covers is read; this runs per send.
  std::memset(storage, 0, sizeof(sockaddr_in6));
  if (address.family == Family::kIpv4) {
    auto* in = reinterpret_cast<sockaddr_in*>(storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(address.port);
    std::memcpy(&in->sin_addr, address.bytes.data(), 4);
    return sizeof(sockaddr_in);
  }
  auto* in6 = reinterpret_cast<sockaddr_in6*>(storage);
  in6->sin6_family = AF_INET6;
  in6->sin6_port = htons(address.port);
  in6->sin6_flowinfo = htonl(address.flow_info);
  in6->sin6_scope_id = address.scope_id;
  std::memcpy(&in6->sin6_addr, address.bytes.data(), 16);
  return sizeof(sockaddr_in6);
}

SocketAddress FromSockaddr(const sockaddr* raw) {
  SocketAddress address;
  if (raw->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(raw);
    address.family = Family::kIpv6;
    address.port = ntohs(in6->sin6_port);
    address.flow_info = ntohl(in6->sin6_flowinfo);
    address.scope_id = in6->sin6_scope_id;
    std::memcpy(address.bytes.data(), &in6->sin6_addr, 16);
  } else if (raw->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(raw);
    address.port = ntohs(in->sin_port);
    std::memcpy(address.bytes.data(), &in->sin_addr, 4);
  }
  return address;
}

int ResolverCode(int eai) {
  switch (eai) {
    case 0:
      return 0;
    case EAI_NONAME:
      return kWsaHostNotFound;
    case EAI_AGAIN:
      return kWsaTryAgain;
#ifdef EAI_NODATA
    case EAI_NODATA:
      return kWsaNoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      return kWsaNoData;
#endif
    case EAI_MEMORY:
      return kWsaeNoBufs;
    case EAI_SYSTEM:
      return LastError();
    default:
      return kWsaNoRecovery;
  }
}

bool OptionLevel(SocketOption option, int* level, int* name) {
  switch (option) {
    case SocketOption::kReuseAddress:
      *level = SOL_SOCKET;
      *name = SO_REUSEADDR;
      return true;
    case SocketOption::kReceiveBuffer:
      *level = SOL_SOCKET;
      *name = SO_RCVBUF;
      return true;
    case SocketOption::kSendBuffer:
      *level = SOL_SOCKET;
      *name = SO_SNDBUF;
      return true;
    case SocketOption::kDontRoute:
      *level = SOL_SOCKET;
      *name = SO_DONTROUTE;
      return true;
    case SocketOption::kBroadcast:
      *level = SOL_SOCKET;
      *name = SO_BROADCAST;
      return true;
    case SocketOption::kTypeOfService:
      *level = IPPROTO_IP;
      *name = IP_TOS;
      return true;
    case SocketOption::kTimeToLive:
      *level = IPPROTO_IP;
      *name = IP_TTL;
      return true;
    case SocketOption::kIpv6HopLimit:
      *level = IPPROTO_IPV6;
      *name = IPV6_UNICAST_HOPS;
      return true;
  }
  return false;
}

// The errno of the oldest error an earlier datagram brought back (an ICMP
// "port unreachable", say), taken off the socket's error queue; 0 when the
// queue is empty. Taking the last one also clears the socket's pending error.
int TakeQueuedError(int fd) {
  alignas(cmsghdr) char control[512];
  char ignored[1];
  iovec vector{ignored, sizeof ignored};
  msghdr message{};
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if ((header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_RECVERR) ||
        (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_RECVERR)) {
      sock_extended_err error;
      std::memcpy(&error, CMSG_DATA(header), sizeof error);
      return static_cast<int>(error.ee_errno);
    }
  }
  return 0;
}

// True while an earlier datagram's error waits on the socket's error queue.
bool HasQueuedError(int fd) {
  pollfd watched{fd, 0, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLERR) != 0;
}

IoResult ReceiveMessage(SocketHandle handle, uint8_t* buffer, size_t capacity, SocketAddress* from,
                        bool may_hold_earlier_error) {
  sockaddr_storage storage{};
  iovec vector{buffer, capacity};
  msghdr message{};
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  if (from) {
    message.msg_name = &storage;
    message.msg_namelen = sizeof storage;
  }
  const int fd = static_cast<int>(handle);
  const ssize_t received = ::recvmsg(fd, &message, 0);
  if (received < 0) {
    const int error = errno;
    // A receive loop ends here every time: the error queue is read only
    // when an earlier send can have left something there.
    if ((error == EAGAIN || error == EWOULDBLOCK) && !may_hold_earlier_error) return {kWsaeWouldBlock, 0};
    // Windows reports an earlier datagram's refusal at the next receive.
    // Linux queues it (IP_RECVERR) and reports it once as the socket's
    // pending error; the queued entry goes with it, and one whose pending
    // error a send already took is reported here all the same.
    if (const int queued = TakeQueuedError(fd)) return {corvane::platform::WinsockCodeFromErrno(queued), 0};
    return {corvane::platform::WinsockCodeFromErrno(error), 0};
  }
  // A datagram that did not fit is gone, as a receive that reports it too long.
  if (message.msg_flags & MSG_TRUNC) return {kWsaeMsgSize, 0};
  if (from) *from = FromSockaddr(reinterpret_cast<const sockaddr*>(&storage));
  return {0, static_cast<size_t>(received)};
}

}  // namespace

int SocketApi::Open(Family family, SocketHandle* handle) {
  const int fd =
      ::socket(family == Family::kIpv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return LastError();
  const int on = 1;
  if (family == Family::kIpv6) {
    // Windows' IPv6 sockets carry IPv6 only; keep that, so two controls on one
    // port number (one per family) do not collide.
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
  } else {
    // Linux tells an unconnected datagram socket of a refused datagram only
    // with this option; Windows always does.
    ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  }
  *handle = fd;
  return 0;
}

int SocketApi::Close(SocketHandle handle) { return ::close(static_cast<int>(handle)) == 0 ? 0 : LastError(); }

namespace {

bool IsUnspecified(const SocketAddress& address) {
  for (size_t i = 0; i < (address.family == Family::kIpv4 ? 4u : 16u); ++i) {
    if (address.bytes[i] != 0) return false;
  }
  return true;
}

}  // namespace

int SocketApi::Bind(SocketHandle handle, const SocketAddress& address) {
  sockaddr_storage storage;
  const socklen_t length = ToSockaddr(address, &storage);
  return ::bind(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0
                                                                                              : LastError();
}

int SocketApi::Connect(SocketHandle handle, const SocketAddress& address) {
  // As with SendTo: connecting to 0.0.0.0 (or ::) would mean this host.
  if (IsUnspecified(address)) return kWsaeAddrNotAvail;
  sockaddr_storage storage;
  const socklen_t length = ToSockaddr(address, &storage);
  return ::connect(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&storage), length) == 0
             ? 0
             : LastError();
}

namespace {

// One send, made again once when it failed only for the pending error of an
// earlier datagram: Linux reports that error at the next send as well as on
// the error queue, Windows only at a receive, where it stays to be read.
template <typename SendOnce>
IoResult SendAgainPastAnEarlierError(int fd, SendOnce send_once) {
  ssize_t sent = send_once();
  int error = errno;
  if (sent < 0 && HasQueuedError(fd)) {
    sent = send_once();
    error = errno;
  }
  if (sent < 0) return {corvane::platform::WinsockCodeFromErrno(error), 0};
  return {0, static_cast<size_t>(sent)};
}

}  // namespace

IoResult SocketApi::Send(SocketHandle handle, const uint8_t* data, size_t length) {
  const int fd = static_cast<int>(handle);
  return SendAgainPastAnEarlierError(fd, [&] { return ::send(fd, data, length, MSG_NOSIGNAL); });
}

IoResult SocketApi::SendTo(SocketHandle handle, const uint8_t* data, size_t length, const SocketAddress& to) {
  // Linux delivers a datagram for 0.0.0.0 (or ::) to this host; Windows
  // refuses that address, and a control with no RemoteHost must not quietly
  // talk to local services.
  if (IsUnspecified(to)) return {kWsaeAddrNotAvail, 0};
  sockaddr_storage storage;
  const socklen_t address_length = ToSockaddr(to, &storage);
  const int fd = static_cast<int>(handle);
  return SendAgainPastAnEarlierError(fd, [&] {
    return ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&storage), address_length);
  });
}

IoResult SocketApi::Receive(SocketHandle handle, uint8_t* buffer, size_t capacity,
                            bool may_hold_earlier_error) {
  return ReceiveMessage(handle, buffer, capacity, nullptr, may_hold_earlier_error);
}

IoResult SocketApi::ReceiveFrom(SocketHandle handle, uint8_t* buffer, size_t capacity, SocketAddress* from,
                                bool may_hold_earlier_error) {
  return ReceiveMessage(handle, buffer, capacity, from, may_hold_earlier_error);
}

int SocketApi::SetOption(SocketHandle handle, SocketOption option, int value) {
  int level, name;
  if (!OptionLevel(option, &level, &name)) return kWsaeNoProtoOpt;
  const int fd = static_cast<int>(handle);
  // Windows gives a buffer the size asked for; Linux caps it silently at
  // net.core.rmem_max or wmem_max, unless the process may exceed them.
  if (option == SocketOption::kReceiveBuffer || option == SocketOption::kSendBuffer) {
    const int forced = option == SocketOption::kReceiveBuffer ? SO_RCVBUFFORCE : SO_SNDBUFFORCE;
    if (::setsockopt(fd, SOL_SOCKET, forced, &value, sizeof value) == 0) return 0;
  }
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : LastError();
}

int SocketApi::GetOption(SocketHandle handle, SocketOption option, int* value) {
  int level, name;
  if (!OptionLevel(option, &level, &name)) return kWsaeNoProtoOpt;
  socklen_t length = sizeof *value;
  return ::getsockopt(static_cast<int>(handle), level, name, value, &length) == 0 ? 0 : LastError();
}

int SocketApi::LocalAddress(SocketHandle handle, SocketAddress* address) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    return LastError();
  }
  *address = FromSockaddr(reinterpret_cast<const sockaddr*>(&storage));
  return 0;
}

bool SocketApi::ParseIpv4(const std::string& text, SocketAddress* address) {
  in_addr parsed{};
  if (::inet_aton(text.c_str(), &parsed) == 0) return false;
  *address = SocketAddress{};
  std::memcpy(address->bytes.data(), &parsed, 4);
  return true;
}

int SocketApi::LookUpIpv4(const std::string& name, SocketAddress* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* answer = nullptr;
  const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &answer);
  if (result != 0) return ResolverCode(result);
  *address = FromSockaddr(answer->ai_addr);
  address->port = 0;
  ::freeaddrinfo(answer);
  return 0;
}

int SocketApi::LookUpIpv6(const std::string& name, bool datagram_only, SocketAddress* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  if (datagram_only) hints.ai_socktype = SOCK_DGRAM;
  addrinfo* answer = nullptr;
  const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &answer);
  if (result != 0) return ResolverCode(result);
  *address = FromSockaddr(answer->ai_addr);
  ::freeaddrinfo(answer);
  return 0;
}

std::string SocketApi::AddressText(const SocketAddress& address) {
  if (address.family == Family::kIpv4) {
    // Written by hand: this names the sender of every datagram received.
    char text[16];
    char* at = text;
    for (int i = 0; i < 4; ++i) {
      if (i > 0) *at++ = '.';
      at = std::to_chars(at, text + sizeof text, unsigned{address.bytes[i]}).ptr;
    }
    return std::string(text, at);
  }
  // The scope is written as its number, as Windows does, not as an
  // interface name.
  SocketAddress unscoped = address;
  unscoped.scope_id = 0;
  sockaddr_storage storage;
  const socklen_t length = ToSockaddr(unscoped, &storage);
  char text[60];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
    return {};
  }
  if (address.scope_id == 0) return text;
  return std::string(text) + "%" + std::to_string(address.scope_id);
}

std::string SocketApi::HostName() {
  char name[100];
  if (::gethostname(name, sizeof name) != 0) return {};
  name[sizeof name - 1] = '\0';
  return name;
}

bool SocketApi::QosCreateHandle(uintptr_t* handle, uint32_t* last_error) {
  *handle = 0;
  *last_error = kErrorModuleNotFound;
  return false;
}

void SocketApi::QosCloseHandle(uintptr_t) {}

bool SocketApi::QosAddSocketToFlow(uintptr_t, SocketHandle, const SocketAddress&, int, uint32_t* flow_id,
                                   uint32_t* last_error) {
  *flow_id = 0;
  *last_error = kErrorModuleNotFound;
  return false;
}

void SocketApi::QosRemoveSocketFromFlow(uintptr_t, SocketHandle, uint32_t) {}

SocketApi& SystemSocketApi() {
  static SocketApi api;
  return api;
}

}  // namespace ostrel::os
