#pragma once
// The datagram layer of the control's engine: remote and local endpoints,
// socket options, activation and closing, the receive loop that hands every
// datagram to OnDataIn, and the send.

#include <functional>
#include <vector>

#include "syslog/socket_core.h"

namespace ostrel {

class UDPPort : public SocketCore {
 public:
  explicit UDPPort(os::SocketApi& api);
  ~UDPPort() override;

  void Reserved() override {}
  int64_t HandleWindowMessage(const WindowMessage& message) override;
  [[nodiscard]] int ApplyConfig(const ConfigRequest& request, std::string* result) override;
  std::string GetLocalHost() override;
  [[nodiscard]] int SetLocalHost(const std::string& name) override;
  // The raw data event: hands the datagram on and succeeds.
  [[nodiscard]] int OnDataIn(const uint8_t* data, size_t length, const std::string& address,
                             int32_t port) override;
  void OnError(int error_code, std::string_view description) override;
  void OnReadyToSend() override;

  [[nodiscard]] int Activate();
  [[nodiscard]] int Close();
  [[nodiscard]] int SetRemoteHost(const std::string& name);
  [[nodiscard]] int SetRemotePort(int32_t port);
  [[nodiscard]] int SetLocalPort(int32_t port);
  [[nodiscard]] int Send(const uint8_t* data, size_t length);

  bool active() const { return socket_ != os::kNoSocket; }
  std::string RemoteHostText();
  int32_t LocalPort();
  int32_t remote_port() const { return remote_port_; }
  int32_t stored_local_port() const { return local_port_; }

  // Events of this layer that are not part of the control's interface.
  std::function<void(const uint8_t*, size_t, const std::string&, int32_t)> on_raw_data;
  std::function<void()> on_ready;

 private:
  // Reads every waiting datagram; draining reads on even while closing.
  [[nodiscard]] int ReceiveLoop(bool draining);
  // Closing steps 3 and 4: drain, then close.
  [[nodiscard]] int DrainAndClose();
  [[nodiscard]] int CloseSocket();
  os::SocketAddress RemoteAddress() const;

  // The settings that need more than reading or writing their value.
  int ApplyUseConnection(const ConfigRequest& request, std::string* result);
  int ApplyMaxPacketSize(const ConfigRequest& request, std::string* result);
  int ApplyQosFlags(const ConfigRequest& request, std::string* result);
  int ApplySocketHandle(const ConfigRequest& request, std::string* result);
  int ApplyInBufferSize(const ConfigRequest& request, std::string* result);
  int ApplyOutBufferSize(const ConfigRequest& request, std::string* result);
  int ApplyBufferSize(const ConfigRequest& request, std::string* result, int32_t& setting,
                      os::SocketOption option);
  int ApplyTimeToLive(const ConfigRequest& request, std::string* result);

  os::SocketHandle socket_ = os::kNoSocket;
  // Counts opened sockets, so a drain notices a handler that reopened the port.
  uint64_t socket_generation_ = 0;
  os::SocketAddress remote_v4_;
  os::SocketAddress remote_v6_ = AnyIpv6();
  int32_t remote_port_ = 514;
  int32_t local_port_ = 514;
  bool use_connection_ = false;
  bool share_local_port_ = false;
  int32_t in_buffer_size_ = 65536;
  int32_t out_buffer_size_ = 65536;
  int32_t time_to_live_ = 0;
  int32_t type_of_service_ = 0;
  bool dont_route_ = false;
  bool has_flow_ = false;
  uint32_t flow_id_ = 0;
  std::vector<uint8_t> receive_buffer_;
  size_t received_length_ = 0;
  int32_t max_packet_size_ = 8192;
  bool in_receive_ = false;
  bool close_pending_ = false;
  bool receiving_enabled_ = true;
  // False once a receive found neither a datagram nor the error of an
  // earlier one, until the next send: only a send can bring such an error.
  bool sent_since_no_earlier_error_ = true;
};

}  // namespace ostrel
