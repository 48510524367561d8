/*
 * UDPPort owns one UDP socket, IPv4 or IPv6, for the control. Activate opens and binds it, applies
 * options, may connect it and join a QOS flow, and then registers it with the notification window.
 * Read notifications run ReceiveLoop, which reads each datagram into one shared buffer and hands
 * it to OnDataIn, or hands a failure to OnError. A Close asked for while handlers run only sets
 * close_pending_, and the running loop carries it out. socket_generation_ lets a loop notice that
 * a handler closed the socket, or closed it and opened another. Config settings go through a table
 * to Apply members; any name the table lacks goes to SocketCore.
 */
#include "syslog/udp_port.h"

#include <cstdio>
#include <new>

#include "syslog/error_codes.h"

namespace ostrel {
namespace {

// Cap for MaxPacketSize: a negative value, or one above this, becomes this value.
constexpr int32_t kLargestPacket = 65536;
// A buffer size equal to this is not applied when OsMajorVersion is above 5, both in Activate and
// in ApplyBufferSize.
constexpr int32_t kSystemBufferSize = 65536;

// Example: "X" with last_error 126 gives "X (error 0x7e).". snprintf cuts any text longer than the
// 120-byte buffer.
std::string QosText(const char* what, uint32_t last_error) {
  char text[120];
  std::snprintf(text, sizeof text, "%s (error 0x%x).", what, last_error);
  return text;
}

// Checks only the address bytes, not the port; RemoteHostText uses it to report an IPv4 remote
// that was never set as empty text.
bool IsZero(const os::SocketAddress& address) {
  for (uint8_t byte : address.bytes) {
    if (byte != 0) return false;
  }
  return true;
}

}  // namespace

// The IPv4 remote starts as 255.255.255.255. The buffer holds one byte more than max_packet_size_,
// while reads are given only max_packet_size_ as their capacity; ApplyMaxPacketSize keeps the same
// relation.
UDPPort::UDPPort(os::SocketApi& api) : SocketCore(api) {
  remote_v4_.bytes = {255, 255, 255, 255};
  receive_buffer_.resize(static_cast<size_t>(max_packet_size_) + 1);
}

UDPPort::~UDPPort() {
  // Destruction closes without draining: nobody is left to hear the events,
  // nor a failed close.
  if (active()) (void)CloseSocket();
}

// Picks the v6 or v4 address by use_ipv6() at call time and stamps remote_port_ into the copy.
os::SocketAddress UDPPort::RemoteAddress() const {
  os::SocketAddress address = use_ipv6() ? remote_v6_ : remote_v4_;
  address.port = static_cast<uint16_t>(remote_port_);
  return address;
}

// A message that is not a socket notification for the current socket, or that arrives while
// inactive, goes to SocketCore. in_receive_ keeps a nested loop from starting a second receive on
// the same socket.
int64_t UDPPort::HandleWindowMessage(const WindowMessage& message) {
  if (message.id != WindowMessage::kSocketNotify || message.socket != socket_ || !active()) {
    return SocketCore::HandleWindowMessage(message);
  }
  if (message.event == WindowMessage::kRead) {
    if (receiving_enabled_ && !in_receive_) {
      in_receive_ = true;
      // While handlers run, a nested event loop must not see this readiness
      // again; the running loop reads whatever waits.
      window().SetReadEnabled(false);
      // A window message has no caller to hand a code to: the loop's
      // failures have gone out as Error events, and a close deferred to here
      // was already answered.
      (void)ReceiveLoop(/*draining=*/false);
      // in_receive_ is cleared here whatever path ReceiveLoop took. A Close asked for by a handler
      // only set close_pending_, so it is done now. Reads are re-enabled only if a handler left
      // the socket active.
      in_receive_ = false;
      if (close_pending_)
        (void)Close();
      else if (active())
        window().SetReadEnabled(true);
    }
  } else if (message.event == WindowMessage::kWrite) {
    OnReadyToSend();
  }
  // Handled socket notifications answer 0.
  return 0;
}

// Returns 0 or an error code. active() stays false until socket_ is set at the very end, so each
// early return leaves the port inactive. A connected socket needs a nonzero remote port.
int UDPPort::Activate() {
  ClearErrorText();
  if (active()) return Fail(code::kAlreadyActive, text::kAlreadyActive);
  close_pending_ = false;
  received_length_ = 0;
  if (remote_port_ == 0 && use_connection_) {
    return Fail(code::kRemotePortZero, text::kRemotePortZeroConnected);
  }
  const bool ipv6 = use_ipv6();
  os::SocketHandle handle = os::kNoSocket;
  // When Open fails there is no handle yet, so there is nothing to discard.
  if (int result = api().Open(ipv6 ? os::Family::kIpv6 : os::Family::kIpv4, &handle)) return result;
  // On a failure the new socket goes again; the caller hears that failure,
  // not how the close went.
  const auto discard = [&] { (void)api().Close(handle); };
  const auto fail_closed = [&](int result) {
    discard();
    return result;
  };
  // Socket options are a best effort, as they have always been here: one
  // the system refuses keeps its default, and the activation goes on.
  const auto apply = [&](os::SocketOption option, int value) {
    (void)api().SetOption(handle, option, value);
  };
  // Address reuse has to be set before Bind to affect it.
  if (share_local_port_) apply(os::SocketOption::kReuseAddress, 1);

  os::SocketAddress local = local_address();
  local.port = static_cast<uint16_t>(local_port_);
  if (int result = api().Bind(handle, local)) return fail_closed(result);

  // A size of 0 keeps the system default. Example: InBufferSize 65536 on major version 6 is
  // skipped, while 32768 is applied.
  const bool modern_system = api().OsMajorVersion() > 5;
  auto buffer_applies = [&](int32_t size) {
    return size != 0 && !(size == kSystemBufferSize && modern_system);
  };
  if (buffer_applies(in_buffer_size_)) apply(os::SocketOption::kReceiveBuffer, in_buffer_size_);
  if (buffer_applies(out_buffer_size_)) apply(os::SocketOption::kSendBuffer, out_buffer_size_);
  apply(os::SocketOption::kDontRoute, dont_route_ ? 1 : 0);
  if (type_of_service_ != 0) apply(os::SocketOption::kTypeOfService, type_of_service_);
  if (time_to_live_ != 0) {
    apply(ipv6 ? os::SocketOption::kIpv6HopLimit : os::SocketOption::kTimeToLive, time_to_live_);
  }
  if (!ipv6) apply(os::SocketOption::kBroadcast, 1);

  if (use_connection_) {
    const os::SocketAddress remote = RemoteAddress();
    const int result = api().Connect(handle, remote);
    // kWouldBlock from Connect counts as success.
    if (result != 0 && result != code::kWouldBlock) return fail_closed(result);
    // A QOS flow is asked for only on a connected socket with a nonzero traffic type; if the flow
    // cannot be added, flow_id_ goes back to 0.
    if (qos_traffic_type() != 0) {
      uint32_t last_error = 0;
      if (!OpenQosHandle(&last_error)) {
        discard();
        return Fail(code::kQosInit, QosText("Could not initialize the QOS/QWave subsystem", last_error));
      }
      if (!api().QosAddSocketToFlow(qos_handle(), handle, remote, qos_traffic_type(), &flow_id_,
                                    &last_error)) {
        flow_id_ = 0;
        discard();
        return Fail(code::kQosSetup, QosText("Could not set QOS parameters on socket", last_error));
      }
      has_flow_ = true;
    }
  }

  // Without window notifications nothing would ever read the socket, so activation fails, and any
  // flow that was joined is left again.
  if (!window().Select(handle)) {
    discard();
    if (has_flow_) {
      api().QosRemoveSocketFromFlow(qos_handle(), handle, flow_id_);
      has_flow_ = false;
      flow_id_ = 0;
    }
    return Fail(code::kInvalidArgument, "No event loop on this thread to deliver socket notifications.");
  }
  // Bumping the generation makes any loop still running for an earlier socket stop.
  // sent_since_no_earlier_error_ is passed to every receive; a send or an activation sets it, and
  // a kWouldBlock receive clears it.
  socket_ = handle;
  ++socket_generation_;
  sent_since_no_earlier_error_ = true;
  return 0;
}

// Closes without draining. Deselect comes first, so no notification arrives for the handle being
// closed. The flow is removed even if Close fails, and Close's code is returned.
int UDPPort::CloseSocket() {
  window().Deselect();
  const int result = api().Close(socket_);
  if (has_flow_) {
    api().QosRemoveSocketFromFlow(qos_handle(), socket_, flow_id_);
    has_flow_ = false;
    flow_id_ = 0;
  }
  socket_ = os::kNoSocket;
  close_pending_ = false;
  return result;
}

// When inactive, this only clears a stale pending close. Inside a receive the close is deferred
// and 0 is returned at once; ReceiveLoop or HandleWindowMessage carries it out after the handlers
// return.
int UDPPort::Close() {
  ClearErrorText();
  if (!active()) {
    close_pending_ = false;
    return 0;
  }
  if (in_receive_) {
    close_pending_ = true;
    return 0;
  }
  return DrainAndClose();
}

int UDPPort::DrainAndClose() {
  const uint64_t generation = socket_generation_;
  // The drain reads everything itself; a handler's event processing must not
  // start a second loop on the same socket.
  window().SetReadEnabled(false);
  // The drain's failures go out as Error events; the close goes on.
  (void)ReceiveLoop(/*draining=*/true);
  // A handler of the drain may have closed the socket itself, or closed it
  // and opened a new one; that one is not ours to close.
  if (!active() || socket_generation_ != generation) return 0;
  return CloseSocket();
}

// The loop stops when the port is inactive, when receiving is disabled, or when the socket was
// replaced. While draining, close_pending_ is ignored, because the close is already under way.
int UDPPort::ReceiveLoop(bool draining) {
  const uint64_t generation = socket_generation_;
  while (active() && receiving_enabled_ && socket_generation_ == generation) {
    if (!draining && close_pending_) {
      in_receive_ = false;
      return DrainAndClose();
    }
    received_length_ = 0;
    const size_t capacity = static_cast<size_t>(max_packet_size_);
    os::IoResult received;
    os::SocketAddress from;
    if (use_connection_) {
      received = api().Receive(socket_, receive_buffer_.data(), capacity, sent_since_no_earlier_error_);
      from = RemoteAddress();
    } else {
      received =
          api().ReceiveFrom(socket_, receive_buffer_.data(), capacity, &from, sent_since_no_earlier_error_);
    }
    // Nothing waited, and no error of an earlier datagram either.
    if (received.error == code::kWouldBlock) sent_since_no_earlier_error_ = false;
    // A read with no error and zero bytes ends the loop.
    if (received.error == 0 && received.bytes == 0) {
      if (!draining) in_receive_ = false;
      return 0;
    }
    if (received.error != 0) {
      // kNotSocket ends the loop without an event. A connection reset fires Error as destination
      // unreachable, and any other error as a receive error. One error ends this pass, so in the
      // drain no datagram after it is read before the close.
      if (received.error == code::kWouldBlock || received.error == code::kNotSocket) return 0;
      OnError(received.error,
              received.error == code::kConnectionReset ? text::kDestinationUnreachable : text::kReceiveError);
      return 0;
    }
    // Set before OnDataIn, so handlers see the current datagram's length; it is reset to 0 at the
    // start of each pass and by Activate.
    received_length_ = received.bytes;
    const std::string address = api().AddressText(from);
    // A nonzero result from OnDataIn ends the loop and is returned.
    if (int result = OnDataIn(receive_buffer_.data(), received.bytes, address, from.port)) {
      return result;
    }
  }
  return 0;
}

// An empty payload succeeds without any send. On kWouldBlock the write notification is rearmed,
// and it later reaches OnReadyToSend. The return is the send's error code, 0 on success.
int UDPPort::Send(const uint8_t* data, size_t length) {
  ClearErrorText();
  if (!active()) return Fail(code::kNotActive, text::kNotActive);
  if (length == 0) return 0;
  if (remote_port_ == 0) return Fail(code::kRemotePortZero, text::kRemotePortZero);
  sent_since_no_earlier_error_ = true;
  const os::IoResult sent = use_connection_ ? api().Send(socket_, data, length)
                                            : api().SendTo(socket_, data, length, RemoteAddress());
  if (sent.error == code::kWouldBlock) window().RearmWrite();
  return sent.error;
}

// Both addresses are reset first, so an empty name leaves IPv4 zeroed (read back as empty) and
// IPv6 as any. The broadcast literal is taken without parsing, and a kNotInitialised lookup also
// succeeds with the zeroed address.
int UDPPort::SetRemoteHost(const std::string& name) {
  ClearErrorText();
  if (use_connection_ && active()) {
    return Fail(code::kRemoteHostWithConnection, text::kRemoteHostWithConnection);
  }
  remote_v6_ = AnyIpv6();
  remote_v4_ = os::SocketAddress{};
  if (name.empty()) return 0;
  if (name == "255.255.255.255") {
    remote_v4_.bytes = {255, 255, 255, 255};
    return 0;
  }
  if (use_ipv6()) return ResolveIpv6(name, /*datagram_only=*/true, &remote_v6_);
  os::SocketAddress address;
  if (api().ParseIpv4(name, &address)) {
    remote_v4_ = address;
    return 0;
  }
  const int result = api().LookUpIpv4(name, &address);
  if (result == code::kNotInitialised) return 0;
  if (result != 0) return result;
  remote_v4_ = address;
  return 0;
}

// While connected and active, the remote port cannot change.
int UDPPort::SetRemotePort(int32_t port) {
  ClearErrorText();
  if (use_connection_ && active()) {
    return Fail(code::kRemotePortWithConnection, text::kRemotePortWithConnection);
  }
  remote_port_ = port;
  return 0;
}

int UDPPort::SetLocalPort(int32_t port) {
  ClearErrorText();
  if (active()) return Fail(code::kLocalPortWhileActive, text::kLocalPortWhileActive);
  local_port_ = port;
  return 0;
}

std::string UDPPort::RemoteHostText() {
  if (use_ipv6()) return api().AddressText(remote_v6_);
  if (IsZero(remote_v4_)) return {};
  return api().AddressText(remote_v4_);
}

// While active this reports the bound port, so a requested 0 reads back as the port the system
// chose; it falls back to the stored value if the query fails.
int32_t UDPPort::LocalPort() {
  if (!active()) return local_port_;
  os::SocketAddress bound;
  if (api().LocalAddress(socket_, &bound) != 0) return local_port_;
  return bound.port;
}

// The port is zeroed so the text holds only the bound address.
std::string UDPPort::GetLocalHost() {
  if (!active()) return SocketCore::GetLocalHost();
  os::SocketAddress bound;
  if (api().LocalAddress(socket_, &bound) != 0) return {};
  bound.port = 0;
  return api().AddressText(bound);
}

int UDPPort::SetLocalHost(const std::string& name) {
  ClearErrorText();
  if (active()) return Fail(code::kLocalHostWhileActive, text::kLocalHostWhileActive);
  return SocketCore::SetLocalHost(name);
}

int UDPPort::OnDataIn(const uint8_t* data, size_t length, const std::string& address, int32_t port) {
  if (on_raw_data) on_raw_data(data, length, address, port);
  return 0;
}

void UDPPort::OnError(int error_code, std::string_view description) {
  if (event_sink()) event_sink()->FireError(error_code, description);
}

void UDPPort::OnReadyToSend() {
  if (on_ready) on_ready();
}

// Each entry maps a name to a handler or to a bool member, and TTL is an alias for TimeToLive. A
// name the table does not handle goes to SocketCore.
int UDPPort::ApplyConfig(const ConfigRequest& request, std::string* result) {
  static constexpr ConfigSetting<UDPPort> kSettings[] = {
      {"UseConnection", &UDPPort::ApplyUseConnection},
      {"ShareLocalPort", &UDPPort::share_local_port_},
      {"MaxPacketSize", &UDPPort::ApplyMaxPacketSize},
      {"QOSFlags", &UDPPort::ApplyQosFlags},
      {"SocketHandle", &UDPPort::ApplySocketHandle},
      {"InBufferSize", &UDPPort::ApplyInBufferSize},
      {"OutBufferSize", &UDPPort::ApplyOutBufferSize},
      {"TimeToLive", &UDPPort::ApplyTimeToLive},
      {"TTL", &UDPPort::ApplyTimeToLive},
  };
  if (const auto code = ApplyConfigSetting(*this, kSettings, request, result)) return *code;
  return SocketCore::ApplyConfig(request, result);
}

int UDPPort::ApplyUseConnection(const ConfigRequest& request, std::string* result) {
  if (request.query) {
    *result = ConfigBoolText(use_connection_);
    return 0;
  }
  if (active()) return Fail(code::kUseConnectionWhileActive, text::kUseConnectionWhileActive);
  use_connection_ = ConfigBool(request.value);
  return 0;
}

int UDPPort::ApplyMaxPacketSize(const ConfigRequest& request, std::string* result) {
  if (request.query) {
    *result = std::to_string(max_packet_size_);
    return 0;
  }
  if (active()) return Fail(code::kMaxPacketSizeWhileActive, text::kMaxPacketSizeWhileActive);
  const int32_t number = ConfigNumber(request.value);
  // Examples: -1 becomes 65536, 70000 becomes 65536, and 100 stays 100. The new buffer is swapped
  // in only once it is allocated, so a failed allocation keeps the old buffer and size.
  const int32_t size = number < 0 || number > kLargestPacket ? kLargestPacket : number;
  try {
    std::vector<uint8_t> buffer(static_cast<size_t>(size) + 1);
    receive_buffer_.swap(buffer);
  } catch (const std::bad_alloc&) {
    return Fail(code::kOutOfMemory, text::kOutOfMemory);
  }
  max_packet_size_ = size;
  return 0;
}

int UDPPort::ApplyQosFlags(const ConfigRequest& request, std::string* result) {
  if (request.query) {
    // While active, the query reports the socket's live value.
    int current = type_of_service_;
    // A value the system will not tell leaves the one last set.
    if (active()) (void)api().GetOption(socket_, os::SocketOption::kTypeOfService, &current);
    *result = std::to_string(current);
    return 0;
  }
  const int32_t number = ConfigNumber(request.value);
  // While active, setting 0 over 0 makes no system call, and a refused set returns its failure
  // with the old value kept.
  if (active() && !(number == 0 && type_of_service_ == 0)) {
    if (int failure = api().SetOption(socket_, os::SocketOption::kTypeOfService, number)) return failure;
  }
  type_of_service_ = number;
  return 0;
}

// The query answers -1 while inactive.
int UDPPort::ApplySocketHandle(const ConfigRequest& request, std::string* result) {
  // Read only: setting it is a setting nobody has.
  if (!request.query) return Fail(code::kUnknownConfig, text::kUnknownConfig);
  *result = std::to_string(active() ? socket_ : -1);
  return 0;
}

int UDPPort::ApplyInBufferSize(const ConfigRequest& request, std::string* result) {
  return ApplyBufferSize(request, result, in_buffer_size_, os::SocketOption::kReceiveBuffer);
}

int UDPPort::ApplyOutBufferSize(const ConfigRequest& request, std::string* result) {
  return ApplyBufferSize(request, result, out_buffer_size_, os::SocketOption::kSendBuffer);
}

int UDPPort::ApplyBufferSize(const ConfigRequest& request, std::string* result, int32_t& setting,
                             os::SocketOption option) {
  if (request.query) {
    *result = std::to_string(setting);
    return 0;
  }
  setting = ConfigNumber(request.value);
  // The value is stored even when it is not applied: 0, or 65536 on a major version above 5, makes
  // no call. Otherwise the return is SetOption's code.
  if (!active() || setting == 0 || (setting == kSystemBufferSize && api().OsMajorVersion() > 5)) return 0;
  return api().SetOption(socket_, option, setting);
}

int UDPPort::ApplyTimeToLive(const ConfigRequest& request, std::string* result) {
  if (request.query) {
    *result = std::to_string(time_to_live_);
    return 0;
  }
  const int32_t number = ConfigNumber(request.value);
  // Stored before it is applied; 0 is stored but never applied. If the system refuses, the stored
  // value is set to what the socket reports, when readable, and the failure is still returned.
  time_to_live_ = number;
  if (active() && number != 0) {
    const auto option = use_ipv6() ? os::SocketOption::kIpv6HopLimit : os::SocketOption::kTimeToLive;
    if (int failure = api().SetOption(socket_, option, number)) {
      int current = 0;
      if (api().GetOption(socket_, option, &current) == 0) time_to_live_ = current;
      return failure;
    }
  }
  return 0;
}

}  // namespace ostrel
