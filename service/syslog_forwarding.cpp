/*
 * Wraps the syslog component's control behind SysLogControl. A private Control creates the
 * registered object from the library, connects itself to the object's Error events, and turns each
 * property get, put or method call into a late-bound Invoke; any failure becomes a SysLogError.
 * SysLogControl tries to create that Control on every member call until one succeeds, then keeps
 * it. SendSyslog drives the members in a fixed order for each message (close if open, set ports
 * and host, configure, open, send, pause, close) and turns any std::exception into an error entry.
 * Error events reach sysLog_Error through the owner's on_error.
 */
#include "service/syslog_forwarding.h"

#include <vector>

#include "platform/text/utf.h"
#include "syslog/com/client.h"
#include "syslog/isyslog.h"

namespace corvane::service {
namespace {

using ostrel::DispId;
using ostrel::InvokeKind;
using ostrel::Variant;

// This is the module name of SendSyslog's entries; sysLog_Error writes under the form's name
// instead.
constexpr std::string_view kModule = "modCorvaneSrv";

}  // namespace

// The created control: its dispatch interface, and this object connected to
// its events.
class SysLogControl::Control final : private ostrel::SysLogEventsBase {
 public:
  // Each step needs the one before it: create the object, get its connection-point container, find
  // the events point, then advise this object on it. A failure at any step throws SysLogError, so
  // a Control exists only once it is connected.
  Control(SysLogControl& owner, const std::filesystem::path& library) : owner_(owner) {
    std::string error;
    if (const ostrel::Status status =
            ostrel::CreateRegisteredObject(library, ostrel::kProgIdVersionIndependent, ostrel::kIidIDispatch,
                                           dispatch_.ReceiveVoid(), &error);
        ostrel::Failed(status)) {
      // The text the creation call gave in `error` is preferred; the status text is used only when
      // that is empty.
      throw SysLogError(std::string("The syslog control ") + ostrel::kProgIdVersionIndependent +
                        " cannot be created from " + library.string() + ": " +
                        (error.empty() ? "status " + ostrel::StatusText(status) : error));
    }
    ostrel::ComPtr<ostrel::IConnectionPointContainer> container;
    if (ostrel::Failed(
            dispatch_->QueryInterface(ostrel::kIidIConnectionPointContainer, container.ReceiveVoid())) ||
        ostrel::Failed(container->FindConnectionPoint(ostrel::kIidISysLogEvents, point_.Receive())) ||
        ostrel::Failed(point_->Advise(static_cast<ostrel::IDispatch*>(this), &cookie_))) {
      // Failures at any of the three connection steps give this same message, without a status.
      throw SysLogError(std::string("The syslog control ") + ostrel::kProgIdVersionIndependent +
                        " offers no Error events");
    }
  }
  // This runs only for a fully constructed Control, whose Advise succeeded, so cookie_ is the one
  // Advise returned.
  ~Control() override {
    // Nothing is left to tell about a failure to disconnect at the end.
    if (point_) (void)point_->Unadvise(cookie_);
  }
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Variant Get(DispId id, const char* member) {
    std::vector<Variant> none;
    Variant result;
    // A property get passes no arguments, and the caller checks the returned Variant's type.
    Dispatch(id, InvokeKind::kPropertyGet, none, &result, member);
    return result;
  }
  void Put(DispId id, Variant value, const char* member) {
    std::vector<Variant> args = {std::move(value)};
    Dispatch(id, InvokeKind::kPropertyPut, args, nullptr, member);
  }
  // The method's return value is received and then discarded.
  void Call(DispId id, std::vector<Variant> args, const char* member) {
    Variant ignored;
    Dispatch(id, InvokeKind::kMethod, args, &ignored, member);
  }

 private:
  // Late bound by dispatch identifier; a failure carries the description
  // the control gave.
  void Dispatch(DispId id, InvokeKind kind, std::vector<Variant>& args, Variant* result, const char* member) {
    ostrel::ExcepInfo excep;
    const ostrel::Status status = dispatch_->Invoke(id, kind, args, result, &excep);
    if (!ostrel::Failed(status)) return;
    // For example, an exception with a description gives that text alone. An exception without one
    // gives "The syslog control's SendPacket failed with status " plus the exception's own status
    // text. Any other failure reports the Invoke status.
    if (status == ostrel::kException && !excep.description.empty()) {
      throw SysLogError(platform::Utf16ToUtf8(excep.description));
    }
    throw SysLogError(std::string("The syslog control's ") + member + " failed with status " +
                      ostrel::StatusText(status == ostrel::kException ? excep.status : status));
  }

  void Error(int16_t& error_code, std::u16string& description) override {
    // The event's code and text go to on_error only when one is installed; otherwise the event is
    // dropped.
    if (owner_.on_error) owner_.on_error(error_code, platform::Utf16ToUtf8(description));
  }
  // The service only sends: received packets are not handled.
  void PacketIn(ostrel::PacketInArgs&) override {}

  SysLogControl& owner_;
  ostrel::ComPtr<ostrel::IDispatch> dispatch_;
  ostrel::ComPtr<ostrel::IConnectionPoint> point_;
  uint32_t cookie_ = 0;
};

SysLogControl::SysLogControl(std::filesystem::path library) : library_(std::move(library)) {}

SysLogControl::~SysLogControl() = default;

SysLogControl::Control& SysLogControl::Created() {
  // A control that could not be created is tried again at the next use, so
  // a library put right later is taken up without a restart.
  if (!control_) control_ = std::make_unique<Control>(*this, library_);
  return *control_;
}

bool SysLogControl::Active() {
  bool active = false;
  // A reply that is not a Boolean is reported as a failure instead of being read as false.
  if (!Created().Get(ostrel::dispid::kActive, "Active").ToBool(&active)) {
    throw SysLogError("The syslog control's Active is not a Boolean");
  }
  return active;
}

void SysLogControl::SetActive(bool active) {
  Created().Put(ostrel::dispid::kActive, Variant::Bool(active), "Active");
}

void SysLogControl::SetLocalPort(int32_t port) {
  Created().Put(ostrel::dispid::kLocalPort, Variant::Int32(port), "LocalPort");
}

void SysLogControl::SetRemoteHost(std::string_view host) {
  Created().Put(ostrel::dispid::kRemoteHost, Variant::String(platform::Utf8ToUtf16(host)), "RemoteHost");
}

void SysLogControl::SetRemotePort(int32_t port) {
  Created().Put(ostrel::dispid::kRemotePort, Variant::Int32(port), "RemotePort");
}

void SysLogControl::Config(std::string_view setting) {
  Created().Call(ostrel::dispid::kConfig, {Variant::String(platform::Utf8ToUtf16(setting))}, "Config");
}

void SysLogControl::SendPacket(int16_t facility, int16_t severity, std::string_view message) {
  Created().Call(
      ostrel::dispid::kSendPacket,
      {Variant::Int16(facility), Variant::Int16(severity), Variant::String(platform::Utf8ToUtf16(message))},
      "SendPacket");
}

bool SendSyslog(ServiceContext& ctx, SysLogControl& sysLog, const std::string& level,
                const std::string& source, const std::string& message) {
  bool sent = false;
  try {
    const GeneralSettings& settings = ctx.state.settings;
    // A control left open, such as after an earlier message failed before its close, is closed
    // first, so every message starts from the same settings.
    if (sysLog.Active()) sysLog.SetActive(false);
    sysLog.SetLocalPort(settings.SourcePort);
    sysLog.SetRemoteHost(settings.SyslogIpAddr);
    sysLog.SetRemotePort(settings.SyslogPort);
    sysLog.Config("UseLocalTime=True");
    sysLog.SetActive(true);
    sysLog.SendPacket(kSyslogFacility, SyslogSeverity(level), SyslogMessage(source, message));
    // This is set right after SendPacket, so a later failure in the pause or the close still
    // returns true while writing an error entry.
    sent = true;
    // The pause lets the control's events arrive, such as a refusal that sysLog_Error records. A
    // ServiceStopped thrown here is no std::exception, so it passes the handler below and the
    // closing step is skipped.
    ctx.PauseWithEvents(100);
    sysLog.SetActive(false);
  } catch (const std::exception& failure) {
    // The control may stay active until the next message closes it first.
    ctx.WriteAppEvent(kModule, "SendSyslog", failure.what(), EntryType::kError);
  }
  return sent;
}

// The entry text is "Error <code>: <description>", written under the form's module name.
void sysLog_Error(ServiceContext& ctx, int code, std::string_view description) {
  ctx.WriteAppEvent("frmCorvaneSrv", "sysLog_Error",
                    "Error " + std::to_string(code) + ": " + std::string(description), EntryType::kError);
}

}  // namespace corvane::service
