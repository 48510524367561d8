#pragma once
// The control class SysLog: the thin dispatch layer that turns ISysLog calls
// into engine operations, converts strings by the code page, turns component
// codes into statuses with error information, and fires the engine's events
// to every connected sink in connection order.

#include <cstdint>
#include <vector>

#include "platform/clock/clock.h"
#include "syslog/isyslog.h"
#include "syslog/os/socket_api.h"
#include "syslog/syslog_port.h"

namespace ostrel {

class SysLog final : public ISysLog,
                     public IConnectionPointContainer,
                     public IControlHosting,
                     public IClockInjection,
                     private SysLogEventSink {
 public:
  // A new control with one reference held by the caller. `api` (and `clock`,
  // when given) must outlive it; no clock means the real one.
  [[nodiscard]] static SysLog* Create(os::SocketApi& api = os::SystemSocketApi(),
                                      corvane::platform::Clock* clock = nullptr);

  // IUnknown
  [[nodiscard]] Status QueryInterface(const Guid& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IDispatch
  [[nodiscard]] Status GetIDOfName(const std::u16string& name, DispId* id) override;
  [[nodiscard]] Status Invoke(DispId id, InvokeKind kind, std::vector<Variant>& args, Variant* result,
                              ExcepInfo* excep_info) override;

  // ISysLog
  [[nodiscard]] Status get_Active(VariantBool* value) override;
  [[nodiscard]] Status put_Active(VariantBool value) override;
  [[nodiscard]] Status get_LocalHost(std::u16string* value) override;
  [[nodiscard]] Status put_LocalHost(const std::u16string& value) override;
  [[nodiscard]] Status get_LocalPort(int32_t* value) override;
  [[nodiscard]] Status put_LocalPort(int32_t value) override;
  [[nodiscard]] Status get_RemoteHost(std::u16string* value) override;
  [[nodiscard]] Status put_RemoteHost(const std::u16string& value) override;
  [[nodiscard]] Status get_RemotePort(int32_t* value) override;
  [[nodiscard]] Status put_RemotePort(int32_t value) override;
  [[nodiscard]] Status get_PacketInPacketB(Variant* value) override;
  [[nodiscard]] Status put_PacketInPacketB(const Variant& value) override;
  [[nodiscard]] Status Config(const std::u16string& configuration_string, std::u16string* result) override;
  [[nodiscard]] Status DoEvents() override;
  [[nodiscard]] Status SendPacket(int16_t facility, int16_t severity, const std::u16string& message) override;
  [[nodiscard]] Status OnStartPage(IUnknown* piUnk) override;
  [[nodiscard]] Status OnEndPage() override;

  // IConnectionPointContainer
  [[nodiscard]] Status FindConnectionPoint(const Guid& iid, IConnectionPoint** point) override;

  // IControlHosting
  [[nodiscard]] Status SetClientSite(IControlSite* site) override;
  [[nodiscard]] Status Load(const PropertyBag& bag) override;
  [[nodiscard]] Status Save(PropertyBag* bag) override;

  // IClockInjection
  [[nodiscard]] Status SetClock(corvane::platform::Clock* clock) override;

  // The engine, for tests that drive its raw events.
  SysLogPort& engine() { return engine_; }

 private:
  class EventPoint final : public IConnectionPoint {
   public:
    explicit EventPoint(SysLog& owner) : owner_(owner) {}
    [[nodiscard]] Status QueryInterface(const Guid& iid, void** object) override;
    uint32_t AddRef() override { return owner_.AddRef(); }
    uint32_t Release() override { return owner_.Release(); }
    [[nodiscard]] Status GetConnectionInterface(Guid* iid) override;
    [[nodiscard]] Status Advise(IUnknown* sink, uint32_t* cookie) override;
    [[nodiscard]] Status Unadvise(uint32_t cookie) override;

    // Calls every connected sink in connection order; the last one gets
    // `args` itself, and may write into it.
    void Fire(DispId id, std::vector<Variant>& args) noexcept;

   private:
    struct Connection {
      uint32_t cookie;
      ComPtr<IDispatch> sink;
    };
    SysLog& owner_;
    std::vector<Connection> connections_;
    uint32_t next_cookie_ = 1;
  };

  SysLog(os::SocketApi& api, corvane::platform::Clock* clock);
  ~SysLog();

  // SysLogEventSink
  void SetCodePage(int code_page) override { sink_code_page_ = code_page; }
  void FireError(int error_code, std::string_view description) override;
  void FirePacketIn(const ReceivedPacket& packet) override;
  void HoldOwner() override;
  void ReleaseOwner() override;

  // Starts a member: the thread's error information is cleared.
  void Begin();
  // Runs a member's body so that nothing leaves the control as an
  // exception: lack of memory is code 200, anything else a plain failure.
  template <typename Body>
  [[nodiscard]] Status Guarded(Body body) noexcept;
  // Turns a component code into the member's status and error information.
  [[nodiscard]] Status Finish(int code, uint32_t help_context);
  [[nodiscard]] Status FailWith(Status status, const char* description, uint32_t help_context) noexcept;
  [[nodiscard]] Status ToBytes(const std::u16string& text, std::string* bytes);
  [[nodiscard]] Status ToWide(std::string_view bytes, std::u16string* text);
  std::u16string EventText(std::string_view bytes, bool exact_length);
  void EventText(std::string_view bytes, bool exact_length, std::u16string& text);
  bool InDesignMode();

  uint32_t references_ = 1;
  SysLogPort engine_;
  EventPoint events_;
  int sink_code_page_ = 0;
  // The datagram whose PacketIn is being fired; null outside that event.
  const std::string_view* packet_in_ = nullptr;
  ComPtr<IControlSite> site_;
  bool on_server_page_ = false;
  std::string send_bytes_;  // SendPacket's converted text, storage reused
  // PacketIn's datagram copy and arguments, storage reused.
  std::string packet_in_bytes_;
  std::vector<Variant> packet_in_args_;
};

}  // namespace ostrel
