#include "syslog/syslog_control.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/eventloop/qt_clock.h"
#include "platform/text/ascii.h"
#include "syslog/com/error_info.h"
#include "syslog/com/module.h"
#include "syslog/error_codes.h"
#include "syslog/os/code_page.h"
#include "syslog/packet_composer.h"

namespace ostrel {
namespace {

constexpr char16_t kSource[] = u"Quendor.SysLog.1";
constexpr char16_t kHelpFile[] = u"ostrel.chm";

namespace help {
constexpr uint32_t kActive = 26201;
constexpr uint32_t kLocalHost = 26202;
constexpr uint32_t kLocalPort = 26203;
constexpr uint32_t kRemoteHost = 26204;
constexpr uint32_t kRemotePort = 26205;
constexpr uint32_t kPacketInPacketB = 36200;
constexpr uint32_t kConfig = 46201;
constexpr uint32_t kDoEvents = 46202;
constexpr uint32_t kSendPacket = 46203;
}  // namespace help

corvane::platform::Clock& RealClock() {
  static corvane::platform::QtClock clock;
  return clock;
}

// Where the first zero unit is, several units at a time; the text's size
// when there is none.
size_t ZeroTerminatedSize(std::u16string_view text) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= text.size(); i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_setzero_si128())) != 0) break;
  }
#endif
  while (i < text.size() && text[i] != u'\0') ++i;
  return i;
}

// Text that has no conversion at all (only the help texts here) is ASCII.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// Late binding, member by member. A property answers a get (which may also
// come as a method call) without arguments and a put with one; a method
// answers only a method call, with its own number of arguments. A value of
// the wrong type is a type mismatch before the member is reached.
using PropertyGet = Status (*)(ISysLog& control, Variant* result);
using PropertyPut = Status (*)(ISysLog& control, const Variant& value);
using MethodCall = Status (*)(ISysLog& control, std::vector<Variant>& args, Variant* result);

struct Member {
  std::u16string_view name;
  DispId id;
  PropertyGet get = nullptr;
  PropertyPut put = nullptr;
  size_t arguments = 0;
  MethodCall call = nullptr;
};

template <Status (ISysLog::*Get)(int32_t*)>
Status GetNumber(ISysLog& control, Variant* result) {
  int32_t value = 0;
  const Status status = (control.*Get)(&value);
  if (!Failed(status)) *result = Variant::Int32(value);
  return status;
}

template <Status (ISysLog::*Put)(int32_t)>
Status PutNumber(ISysLog& control, const Variant& value) {
  int32_t number = 0;
  return value.ToInt32(&number) ? (control.*Put)(number) : kTypeMismatch;
}

template <Status (ISysLog::*Get)(std::u16string*)>
Status GetText(ISysLog& control, Variant* result) {
  std::u16string value;
  const Status status = (control.*Get)(&value);
  if (!Failed(status)) *result = Variant::String(std::move(value));
  return status;
}

template <Status (ISysLog::*Put)(const std::u16string&)>
Status PutText(ISysLog& control, const Variant& value) {
  std::u16string text;
  return value.ToString(&text) ? (control.*Put)(text) : kTypeMismatch;
}

Status GetActive(ISysLog& control, Variant* result) {
  VariantBool value = 0;
  const Status status = control.get_Active(&value);
  *result = Variant::Bool(value != 0);
  return status;
}

Status PutActive(ISysLog& control, const Variant& value) {
  int32_t number = 0;
  return value.ToInt32(&number) ? control.put_Active(number != 0 ? kVariantTrue : kVariantFalse)
                                : kTypeMismatch;
}

Status GetPacketInPacketB(ISysLog& control, Variant* result) { return control.get_PacketInPacketB(result); }

Status PutPacketInPacketB(ISysLog& control, const Variant& value) {
  return control.put_PacketInPacketB(value);
}

Status CallConfig(ISysLog& control, std::vector<Variant>& args, Variant* result) {
  std::u16string argument, answer;
  if (!args[0].ToString(&argument)) return kTypeMismatch;
  // The answer goes back even when the call fails (then it is empty).
  const Status status = control.Config(argument, &answer);
  *result = Variant::String(std::move(answer));
  return status;
}

Status CallDoEvents(ISysLog& control, std::vector<Variant>&, Variant*) { return control.DoEvents(); }

Status CallSendPacket(ISysLog& control, std::vector<Variant>& args, Variant*) {
  int16_t facility = 0, severity = 0;
  std::u16string message;
  return args[0].ToInt16(&facility) && args[1].ToInt16(&severity) && args[2].ToString(&message)
             ? control.SendPacket(facility, severity, message)
             : kTypeMismatch;
}

Status CallOnStartPage(ISysLog& control, std::vector<Variant>& args, Variant*) {
  return control.OnStartPage(args[0].AsUnknown());
}

Status CallOnEndPage(ISysLog& control, std::vector<Variant>&, Variant*) { return control.OnEndPage(); }

constexpr Member kMembers[] = {
    {u"Active", dispid::kActive, GetActive, PutActive},
    {u"LocalHost", dispid::kLocalHost, GetText<&ISysLog::get_LocalHost>, PutText<&ISysLog::put_LocalHost>},
    {u"LocalPort", dispid::kLocalPort, GetNumber<&ISysLog::get_LocalPort>,
     PutNumber<&ISysLog::put_LocalPort>},
    {u"RemoteHost", dispid::kRemoteHost, GetText<&ISysLog::get_RemoteHost>,
     PutText<&ISysLog::put_RemoteHost>},
    {u"RemotePort", dispid::kRemotePort, GetNumber<&ISysLog::get_RemotePort>,
     PutNumber<&ISysLog::put_RemotePort>},
    {u"PacketInPacketB", dispid::kPacketInPacketB, GetPacketInPacketB, PutPacketInPacketB},
    {u"Config", dispid::kConfig, nullptr, nullptr, 1, CallConfig},
    {u"DoEvents", dispid::kDoEvents, nullptr, nullptr, 0, CallDoEvents},
    {u"SendPacket", dispid::kSendPacket, nullptr, nullptr, 3, CallSendPacket},
    {u"OnStartPage", dispid::kOnStartPage, nullptr, nullptr, 1, CallOnStartPage},
    {u"OnEndPage", dispid::kOnEndPage, nullptr, nullptr, 0, CallOnEndPage},
};

Status InvokeMember(ISysLog& control, const Member& member, InvokeKind kind, std::vector<Variant>& args,
                    Variant* result) {
  if (member.call != nullptr) {
    if (kind != InvokeKind::kMethod) return kMemberNotFound;
    return args.size() == member.arguments ? member.call(control, args, result) : kBadParamCount;
  }
  const bool get = kind == InvokeKind::kPropertyGet || kind == InvokeKind::kMethod;
  if (get && args.empty()) return member.get(control, result);
  if (kind == InvokeKind::kPropertyPut && args.size() == 1) return member.put(control, args[0]);
  return kBadParamCount;
}

}  // namespace

SysLog* SysLog::Create(os::SocketApi& api, corvane::platform::Clock* clock) { return new SysLog(api, clock); }

SysLog::SysLog(os::SocketApi& api, corvane::platform::Clock* clock)
    : engine_(api, clock ? *clock : RealClock()), events_(*this), sink_code_page_(0) {
  engine_.set_event_sink(this);
  LockModule();
}

SysLog::~SysLog() { UnlockModule(); }

Status SysLog::QueryInterface(const Guid& iid, void** object) {
  if (!object) return kPointer;
  if (iid == kIidIUnknown || iid == kIidIDispatch || iid == kIidISysLog) {
    *object = static_cast<ISysLog*>(this);
  } else if (iid == kIidIConnectionPointContainer) {
    *object = static_cast<IConnectionPointContainer*>(this);
  } else if (iid == kIidIControlHosting) {
    *object = static_cast<IControlHosting*>(this);
  } else if (iid == kIidIClockInjection) {
    *object = static_cast<IClockInjection*>(this);
  } else {
    *object = nullptr;
    return kNoInterface;
  }
  AddRef();
  return kOk;
}

uint32_t SysLog::AddRef() { return ++references_; }

uint32_t SysLog::Release() {
  const uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

void SysLog::Begin() { ClearThreadErrorInfo(); }

template <typename Body>
Status SysLog::Guarded(Body body) noexcept {
  try {
    Begin();
    return body();
  } catch (const std::bad_alloc&) {
    return FailWith(kControlOutOfMemory, text::kOutOfMemory, 0);
  } catch (...) {
    return FailWith(kFail, "Unexpected failure.", 0);
  }
}

Status SysLog::FailWith(Status status, const char* description, uint32_t help_context) noexcept {
  try {
    ErrorInfo info;
    info.source = kSource;
    info.description = Ascii(description);
    if (help_context != 0) {
      info.help_file = kHelpFile;
      info.help_context = help_context;
    }
    SetThreadErrorInfo(std::move(info));
  } catch (...) {
    // Without memory for the description the status alone must tell.
    ClearThreadErrorInfo();
  }
  return status;
}

Status SysLog::Finish(int code, uint32_t help_context) {
  if (code == code::kOk) return kOk;
  if (code == code::kOutOfMemory) return FailWith(kControlOutOfMemory, text::kOutOfMemory, 0);
  std::string description = engine_.error_text();
  if (description.empty()) description = CodeDescription(code);
  ErrorInfo info;
  info.source = kSource;
  info.description = EventText(description, /*exact_length=*/false);
  if (help_context != 0) {
    info.help_file = kHelpFile;
    info.help_context = help_context;
  }
  SetThreadErrorInfo(std::move(info));
  return StatusForCode(code);
}

Status SysLog::ToBytes(const std::u16string& text, std::string* bytes) {
  // The engine sees a zero-terminated string: an embedded zero ends it.
  const std::u16string_view view(text.data(), ZeroTerminatedSize(text));
  return os::WideToBytes(view, engine_.code_page(), *bytes) ? kOk : kInvalidArgument;
}

Status SysLog::ToWide(std::string_view bytes, std::u16string* text) {
  const size_t zero = bytes.find('\0');
  if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  auto converted = os::BytesToWide(bytes, engine_.code_page());
  if (!converted) return kInvalidArgument;
  *text = std::move(*converted);
  return kOk;
}

std::u16string SysLog::EventText(std::string_view bytes, bool exact_length) {
  std::u16string text;
  EventText(bytes, exact_length, text);
  return text;
}

void SysLog::EventText(std::string_view bytes, bool exact_length, std::u16string& text) {
  if (!exact_length) {
    const size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  }
  if (!os::BytesToWide(bytes, sink_code_page_, text))
    (void)os::BytesToWide(bytes, 0, text);  // UTF-8 always converts
}

bool SysLog::InDesignMode() {
  VariantBool user_mode = kVariantTrue;
  return site_ && !Failed(site_->GetAmbientUserMode(&user_mode)) && user_mode == kVariantFalse;
}

Status SysLog::get_Active(VariantBool* value) {
  return Guarded([&] {
    if (!value) return kPointer;
    *value = engine_.active() ? kVariantTrue : kVariantFalse;
    return kOk;
  });
}

Status SysLog::put_Active(VariantBool value) {
  // Closing drains through the handlers, which may drop the host's last
  // reference.
  ComPtr<ISysLog> keep_alive(this);
  return Guarded([&] { return Finish(value != 0 ? engine_.Activate() : engine_.Close(), help::kActive); });
}

Status SysLog::get_LocalHost(std::u16string* value) {
  return Guarded([&] {
    if (!value) return kPointer;
    return ToWide(engine_.GetLocalHost(), value);
  });
}

Status SysLog::put_LocalHost(const std::u16string& value) {
  return Guarded([&] {
    std::string bytes;
    if (Status status = ToBytes(value, &bytes); Failed(status)) return status;
    return Finish(engine_.SetLocalHost(bytes), help::kLocalHost);
  });
}

Status SysLog::get_LocalPort(int32_t* value) {
  return Guarded([&] {
    if (!value) return kPointer;
    *value = engine_.LocalPort();
    return kOk;
  });
}

Status SysLog::put_LocalPort(int32_t value) {
  return Guarded([&] { return Finish(engine_.SetLocalPort(value), help::kLocalPort); });
}

Status SysLog::get_RemoteHost(std::u16string* value) {
  return Guarded([&] {
    if (!value) return kPointer;
    return ToWide(engine_.RemoteHostText(), value);
  });
}

Status SysLog::put_RemoteHost(const std::u16string& value) {
  return Guarded([&] {
    std::string bytes;
    if (Status status = ToBytes(value, &bytes); Failed(status)) return status;
    return Finish(engine_.SetRemoteHost(bytes), help::kRemoteHost);
  });
}

Status SysLog::get_RemotePort(int32_t* value) {
  return Guarded([&] {
    if (!value) return kPointer;
    *value = engine_.remote_port();
    return kOk;
  });
}

Status SysLog::put_RemotePort(int32_t value) {
  return Guarded([&] { return Finish(engine_.SetRemotePort(value), help::kRemotePort); });
}

Status SysLog::get_PacketInPacketB(Variant* value) {
  return Guarded([&] {
    if (!value) return kPointer;
    if (InDesignMode()) return FailWith(kStatusRuntimeOnly, text::kRuntimeOnly, help::kPacketInPacketB);
    if (packet_in_ == nullptr) {
      *value = Variant();
    } else {
      *value = Variant::Bytes(ByteArray(packet_in_->begin(), packet_in_->end()));
    }
    return kOk;
  });
}

Status SysLog::put_PacketInPacketB(const Variant&) {
  return Guarded([&] {
    if (InDesignMode()) return FailWith(kStatusRuntimeOnly, text::kRuntimeOnly, help::kPacketInPacketB);
    return FailWith(kStatusReadOnly, text::kReadOnly, help::kPacketInPacketB);
  });
}

Status SysLog::Config(const std::u16string& configuration_string, std::u16string* result) {
  if (!result) return Guarded([] { return kPointer; });
  const Status status = Guarded([&] {
    result->clear();
    std::string argument;
    if (Status failed = ToBytes(configuration_string, &argument); Failed(failed)) return failed;
    std::string answer;
    const int code = engine_.Config(argument, &answer);
    if (code != code::kOk) return Finish(code, help::kConfig);
    return ToWide(answer, result);
  });
  // A failed call still delivers its (empty) answer.
  if (Failed(status)) result->clear();
  return status;
}

Status SysLog::DoEvents() {
  // A handler run by this step may drop the host's last reference.
  ComPtr<ISysLog> keep_alive(this);
  Begin();
  try {
    (void)engine_.DoEvents();  // one step of the wait: nothing to report
  } catch (...) {
    // The control's own handlers keep what they throw; anything else the
    // thread's events threw ends here, for the step always succeeds.
  }
  return kOk;
}

Status SysLog::SendPacket(int16_t facility, int16_t severity, const std::u16string& message) {
  return Guarded([&] {
    // Hosts send at full rate: the converted text's storage is kept from
    // one message to the next (taken out while in use, so a nested call
    // makes its own).
    std::string bytes = std::move(send_bytes_);
    const Status status = ToBytes(message, &bytes);
    const Status sent =
        Failed(status) ? status : Finish(engine_.SendPacket(facility, severity, bytes), help::kSendPacket);
    KeepForReuse(std::move(bytes), send_bytes_);
    return sent;
  });
}

Status SysLog::OnStartPage(IUnknown*) {
  return Guarded([&] {
    on_server_page_ = true;
    return kOk;
  });
}

Status SysLog::OnEndPage() {
  return Guarded([] { return kOk; });
}

Status SysLog::GetIDOfName(const std::u16string& name, DispId* id) {
  if (!id) return kPointer;
  for (const auto& member : kMembers) {
    if (corvane::platform::EqualsIgnoreAsciiCase(name, member.name)) {
      *id = member.id;
      return kOk;
    }
  }
  *id = kDispIdUnknown;
  return kUnknownName;
}

Status SysLog::Invoke(DispId id, InvokeKind kind, std::vector<Variant>& args, Variant* result,
                      ExcepInfo* excep_info) {
  Variant ignored;
  if (!result) result = &ignored;
  // Copying the arguments may run out of memory before a member is reached.
  const Status status = Guarded([&] {
    *result = Variant();
    const Member* member =
        std::find_if(std::begin(kMembers), std::end(kMembers), [id](const Member& m) { return m.id == id; });
    return member == std::end(kMembers) ? kMemberNotFound : InvokeMember(*this, *member, kind, args, result);
  });

  // A member's own failure reaches a late-bound caller as an exception with
  // the member's status and error information.
  if (Failed(status) && excep_info) {
    ErrorInfo info;
    if (TakeThreadErrorInfo(&info) == kOk) {
      excep_info->source = std::move(info.source);
      excep_info->description = std::move(info.description);
      excep_info->help_file = std::move(info.help_file);
      excep_info->help_context = info.help_context;
      excep_info->status = status;
      return kException;
    }
  }
  return status;
}

Status SysLog::FindConnectionPoint(const Guid& iid, IConnectionPoint** point) {
  if (!point) return kPointer;
  if (!(iid == kIidISysLogEvents)) {
    *point = nullptr;
    return static_cast<Status>(0x80040200 + 2);  // no such connection point
  }
  *point = &events_;
  events_.AddRef();
  return kOk;
}

Status SysLog::SetClientSite(IControlSite* site) {
  site_ = ComPtr<IControlSite>(site);
  return kOk;
}

Status SysLog::Load(const PropertyBag& bag) {
  return Guarded([&] {
    if (auto it = bag.find(u"LocalPort"); it != bag.end()) {
      int32_t port = 0;
      if (!it->second.ToInt32(&port)) return kTypeMismatch;
      if (Status status = put_LocalPort(port); Failed(status)) return status;
    }
    if (auto it = bag.find(u"RemoteHost"); it != bag.end()) {
      std::u16string host;
      if (!it->second.ToString(&host)) return kTypeMismatch;
      if (Status status = put_RemoteHost(host); Failed(status)) return status;
    }
    if (auto it = bag.find(u"RemotePort"); it != bag.end()) {
      int32_t port = 0;
      if (!it->second.ToInt32(&port)) return kTypeMismatch;
      if (Status status = put_RemotePort(port); Failed(status)) return status;
    }
    return kOk;
  });
}

Status SysLog::Save(PropertyBag* bag) {
  return Guarded([&] {
    if (!bag) return kPointer;
    std::u16string remote_host;
    if (Status status = get_RemoteHost(&remote_host); Failed(status)) return status;
    (*bag)[u"LocalPort"] = Variant::Int32(engine_.stored_local_port());
    (*bag)[u"RemoteHost"] = Variant::String(std::move(remote_host));
    (*bag)[u"RemotePort"] = Variant::Int32(engine_.remote_port());
    return kOk;
  });
}

Status SysLog::SetClock(corvane::platform::Clock* clock) {
  engine_.set_clock(clock ? *clock : RealClock());
  return kOk;
}

void SysLog::HoldOwner() { AddRef(); }

void SysLog::ReleaseOwner() { Release(); }

// Every way into the engine (DoEvents, Active, the notification window)
// holds the control for the whole delivery, so a handler may drop the
// host's last reference during either event.
void SysLog::FireError(int error_code, std::string_view description) {
  std::vector<Variant> args;
  try {
    args = {Variant::Int16(static_cast<int16_t>(error_code)), Variant::String(EventText(description, false))};
  } catch (const std::bad_alloc&) {
    return;  // without memory for its parameters the event cannot be told
  }
  events_.Fire(dispid::kError, args);
}

void SysLog::FirePacketIn(const ReceivedPacket& packet) {
  // A flood fires this for every datagram: the datagram's copy and the
  // arguments keep their storage from one event to the next (taken out while
  // in use, so an event fired from inside a handler makes its own).
  //
  // The datagram gets its own copy: a handler may close the control and
  // change MaxPacketSize, which frees the receive buffer, while
  // PacketInPacketB must still return these bytes.
  std::string bytes = std::move(packet_in_bytes_);
  std::vector<Variant> args = std::move(packet_in_args_);
  try {
    bytes.assign(packet.packet);
    // A handler may have changed the list it was handed.
    args.resize(11);
    args[0] = Variant::Int16(packet.facility_code);
    EventText(packet.facility, false, args[1].ReuseAsString());
    args[2] = Variant::Int16(packet.severity_code);
    EventText(packet.severity, false, args[3].ReuseAsString());
    EventText(packet.timestamp, false, args[4].ReuseAsString());
    EventText(packet.hostname, false, args[5].ReuseAsString());
    EventText(packet.message, false, args[6].ReuseAsString());
    args[7] = Variant::Bool(packet.conforms);
    EventText(packet.packet, true, args[8].ReuseAsString());
    EventText(packet.source_address, false, args[9].ReuseAsString());
    args[10] = Variant::Int32(packet.source_port);
  } catch (const std::bad_alloc&) {
    return;  // as when the parser runs out: dropped without an event
  }
  const std::string_view view = bytes;
  const std::string_view* outer = std::exchange(packet_in_, &view);
  events_.Fire(dispid::kPacketIn, args);
  packet_in_ = outer;
  // Storage a datagram far longer than syslog's usual made is not held on to.
  constexpr size_t kLargestKept = 8 * 1024;
  if (bytes.capacity() > kLargestKept) return;
  packet_in_bytes_ = std::move(bytes);
  packet_in_args_ = std::move(args);
}

Status SysLog::EventPoint::QueryInterface(const Guid& iid, void** object) {
  if (!object) return kPointer;
  if (iid == kIidIUnknown || iid == kIidIConnectionPoint) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return kOk;
  }
  *object = nullptr;
  return kNoInterface;
}

Status SysLog::EventPoint::GetConnectionInterface(Guid* iid) {
  if (!iid) return kPointer;
  *iid = kIidISysLogEvents;
  return kOk;
}

Status SysLog::EventPoint::Advise(IUnknown* sink, uint32_t* cookie) {
  if (!sink || !cookie) return kPointer;
  ComPtr<IDispatch> dispatch;
  if (Failed(sink->QueryInterface(kIidISysLogEvents, dispatch.ReceiveVoid())) &&
      Failed(sink->QueryInterface(kIidIDispatch, dispatch.ReceiveVoid()))) {
    *cookie = 0;
    return static_cast<Status>(0x80040202);  // the sink cannot take these events
  }
  *cookie = next_cookie_++;
  connections_.push_back({*cookie, std::move(dispatch)});
  return kOk;
}

Status SysLog::EventPoint::Unadvise(uint32_t cookie) {
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->cookie == cookie) {
      connections_.erase(it);
      return kOk;
    }
  }
  return kNoConnection;
}

void SysLog::EventPoint::Fire(DispId id, std::vector<Variant>& args) noexcept {
  // A handler may connect or disconnect sinks; this event goes to the sinks
  // connected when it began. Each sink gets its own copy of the by-reference
  // arguments, and what it writes back is ignored; the last one gets the
  // originals, which nothing reads after it. A sink's own failure is the
  // sink's, and so is what it throws: nothing may unwind into the engine,
  // which is in the middle of its receive. The event goes on to the others.
  try {
    const std::vector<Connection> sinks = connections_;
    for (size_t i = 0; i < sinks.size(); ++i) {
      try {
        if (i + 1 == sinks.size()) {
          (void)sinks[i].sink->Invoke(id, InvokeKind::kMethod, args, nullptr, nullptr);
        } else {
          std::vector<Variant> copy = args;
          (void)sinks[i].sink->Invoke(id, InvokeKind::kMethod, copy, nullptr, nullptr);
        }
      } catch (...) {
      }
    }
  } catch (const std::bad_alloc&) {
    // No memory to list the sinks: the event is lost.
  }
}

}  // namespace ostrel
