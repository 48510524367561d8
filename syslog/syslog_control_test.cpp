// The control as its hosts see it: properties, the active-state rules,
// statuses and error information, settings, late binding, events and
// persistence.

#include "syslog/syslog_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "syslog/error_codes.h"
#include "syslog/test_support.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::Advise;
using test::ConfigOf;
using test::HostName;
using test::LastDescription;
using test::LoopbackUdpPeer;
using test::N;
using test::NewControl;
using test::PumpUntil;
using test::RecordingSink;
using test::UseLoopback;
using test::W;

// Keeps the low 16 bits of a status as the error number; for example 0x800A4E8E & 0xFFFF = 0x4E8E
// = 20110, the value checked for an inactive SendPacket below.
int32_t ErrorNumberOf(Status status) { return static_cast<int32_t>(status & 0xFFFF); }

// Checks the values of a control that has not been set up: inactive, both ports 514, the broadcast
// remote address, and LocalHost equal to the name the test support reports.
TEST(SysLogControl, NewControlHasItsDefaults) {
  auto control = NewControl();
  VariantBool active = kVariantTrue;
  int32_t local_port = 0, remote_port = 0;
  std::u16string remote_host, local_host;
  ASSERT_EQ(control->get_Active(&active), kOk);
  ASSERT_EQ(control->get_LocalPort(&local_port), kOk);
  ASSERT_EQ(control->get_RemotePort(&remote_port), kOk);
  ASSERT_EQ(control->get_RemoteHost(&remote_host), kOk);
  ASSERT_EQ(control->get_LocalHost(&local_host), kOk);
  EXPECT_EQ(active, kVariantFalse);
  EXPECT_EQ(local_port, 514);
  EXPECT_EQ(remote_port, 514);
  EXPECT_EQ(N(remote_host), "255.255.255.255");
  EXPECT_EQ(N(local_host), HostName());
  // ConfigOf with a bare name is a query, so the answer is the setting's text form.
  EXPECT_EQ(ConfigOf(control.get(), "UseLocalTime"), "False");
  EXPECT_EQ(ConfigOf(control.get(), "UseHostname"), "True");
  EXPECT_EQ(ConfigOf(control.get(), "MaxPacketSize"), "8192");
}

// An active control on a loopback port of the system's choosing, sending to
// a peer; the rules below are checked against it.
class ActiveControl : public ::testing::Test {
 protected:
  void SetUp() override { UseLoopback(control_.get(), peer_.port()); }

  // On failure the message carries the thread's last error description, so a refused activation
  // shows why.
  void Activate() { ASSERT_EQ(control_->put_Active(kVariantTrue), kOk) << LastDescription(); }

  // Declared before peer_, so the control is built first and both exist before SetUp reads the
  // peer's port.
  ComPtr<ISysLog> control_ = NewControl();
  LoopbackUdpPeer peer_;
};

TEST_F(ActiveControl, RefusesWritesThatWouldDisturbTheSocket) {
  Activate();
  // Captured so the end of the test can show that no refused write reopened the socket.
  const std::string handle = ConfigOf(control_.get(), "SocketHandle");
  struct Case {
    const char* what;
    std::function<Status()> call;
    int code;
    const char* description;
  };
  // Each refused write has its own component code and description; StatusForCode turns the code
  // into the status the member must return.
  const Case cases[] = {
      {"Active again", [&] { return control_->put_Active(kVariantTrue); }, 104, "UDPPort is already Active."},
      {"LocalPort", [&] { return control_->put_LocalPort(600); }, 106,
       "You cannot change the LocalPort while the control is Active."},
      {"LocalHost", [&] { return control_->put_LocalHost(u"127.0.0.2"); }, 107,
       "Cannot change LocalHost while the control is Active."},
      {"UseConnection",
       [&] {
         std::u16string r;
         return control_->Config(u"UseConnection=True", &r);
       },
       117, "Cannot change UseConnection option while the control is Active."},
      {"MaxPacketSize",
       [&] {
         std::u16string r;
         return control_->Config(u"MaxPacketSize=100", &r);
       },
       112, "Cannot change the MaxPacketSize while control is Active."},
  };
  // SCOPED_TRACE names the failing case. Each case takes its own error information, so a stale
  // description cannot satisfy the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Status status = c.call();
    EXPECT_EQ(status, StatusForCode(c.code));
    ErrorInfo info;
    // Taking the thread's error information consumes it, along with its source.
    ASSERT_EQ(TakeThreadErrorInfo(&info), kOk);
    EXPECT_EQ(N(info.description), c.description);
    EXPECT_EQ(N(info.source), "Quendor.SysLog.1");
  }
  // The first socket stayed open throughout, with its settings.
  EXPECT_EQ(ConfigOf(control_.get(), "SocketHandle"), handle);
  // The refused Config writes left both settings at their defaults.
  EXPECT_EQ(ConfigOf(control_.get(), "UseConnection"), "False");
  EXPECT_EQ(ConfigOf(control_.get(), "MaxPacketSize"), "8192");
  int32_t port = 0;
  EXPECT_EQ(control_->get_LocalPort(&port), kOk);
  // The refused LocalPort write did not take effect; the bound port is still the one chosen at
  // activation.
  EXPECT_NE(port, 600);

  // Unlike a second activation, which fails with 104, deactivating twice succeeds both times.
  EXPECT_EQ(control_->put_Active(kVariantFalse), kOk);
  EXPECT_EQ(control_->put_Active(kVariantFalse), kOk);
  // A closed control reports its socket handle as -1.
  EXPECT_EQ(ConfigOf(control_.get(), "SocketHandle"), "-1");
}

// Without UseConnection, RemoteHost and RemotePort may change while active, and the next send goes
// to the new endpoint.
TEST_F(ActiveControl, RemoteEndpointMayMoveWhileActiveWithoutConnection) {
  Activate();
  ASSERT_EQ(control_->SendPacket(23, 6, u"first"), kOk);
  ASSERT_TRUE(peer_.Receive().has_value());

  LoopbackUdpPeer other;
  // The name is resolved when it is set, and the getter returns the dotted address rather than the
  // name.
  EXPECT_EQ(control_->put_RemoteHost(u"localhost"), kOk);
  EXPECT_EQ(control_->put_RemotePort(other.port()), kOk);
  std::u16string host;
  EXPECT_EQ(control_->get_RemoteHost(&host), kOk);
  EXPECT_EQ(N(host), "127.0.0.1");
  ASSERT_EQ(control_->SendPacket(23, 6, u"second"), kOk);
  auto got = other.Receive();
  ASSERT_TRUE(got.has_value());
  // The message ends the composed packet, after a single space.
  EXPECT_TRUE(got->ends_with(" second"));
  // A short wait is enough to show the first peer no longer receives anything.
  EXPECT_FALSE(peer_.Receive(50ms).has_value());
}

TEST_F(ActiveControl, RemoteEndpointIsFrozenWithConnection) {
  // A set through ConfigOf answers with empty text; "yes" counts as true.
  ASSERT_EQ(ConfigOf(control_.get(), "UseConnection=yes"), "");
  Activate();
  // With a connected socket, the remote endpoint is fixed: code 114 for the host and 115 for the
  // port.
  EXPECT_EQ(control_->put_RemoteHost(u"127.0.0.1"), StatusForCode(114));
  EXPECT_EQ(LastDescription(),
            "Cannot change RemoteHost when UseConnection is set and the control is Active.");
  EXPECT_EQ(control_->put_RemotePort(9), StatusForCode(115));
  EXPECT_EQ(LastDescription(),
            "Cannot change RemotePort when UseConnection is set and the control is Active.");
  // The connected socket still reaches the peer.
  ASSERT_EQ(control_->SendPacket(23, 3, u"connected"), kOk);
  ASSERT_TRUE(peer_.Receive().has_value());
}

// SendPacket on an inactive control fails with error number 20110 and help context 46203, and
// names a help file.
TEST_F(ActiveControl, SendPacketNeedsAnActiveControlAndAPort) {
  const Status inactive = control_->SendPacket(23, 6, u"x");
  EXPECT_EQ(static_cast<uint32_t>(inactive), 0x800A4E8Eu);
  EXPECT_EQ(ErrorNumberOf(inactive), 20110);
  ErrorInfo info;
  ASSERT_EQ(TakeThreadErrorInfo(&info), kOk);
  EXPECT_EQ(N(info.description), "The control must be Active for this operation.");
  EXPECT_EQ(info.help_context, 46203u);
  EXPECT_FALSE(info.help_file.empty());

  Activate();
  // A zero RemotePort is accepted while active without a connection, but each send fails with
  // 20117 and the control stays active.
  EXPECT_EQ(control_->put_RemotePort(0), kOk);
  const Status no_port = control_->SendPacket(23, 6, u"x");
  EXPECT_EQ(ErrorNumberOf(no_port), 20117);
  EXPECT_EQ(LastDescription(), "RemotePort can't be zero. Please specify a valid service port number.");
  VariantBool active = 0;
  EXPECT_EQ(control_->get_Active(&active), kOk);
  EXPECT_EQ(active, kVariantTrue);

  EXPECT_EQ(control_->put_Active(kVariantFalse), kOk);
  // With UseConnection set, the same zero port is refused earlier, at activation, with code 116.
  ASSERT_EQ(ConfigOf(control_.get(), "UseConnection=1"), "");
  EXPECT_EQ(control_->put_Active(kVariantTrue), StatusForCode(116));
  EXPECT_EQ(LastDescription(),
            "RemotePort can't be zero when UseConnection is set. Please "
            "specify a valid service port number.");
}

// With LocalPort 0 the system picks the port. The getter reports that port while active and 0
// again once the control is inactive.
TEST_F(ActiveControl, LocalPortZeroReadsTheChosenPortWhileActive) {
  int32_t port = -1;
  EXPECT_EQ(control_->get_LocalPort(&port), kOk);
  EXPECT_EQ(port, 0);
  Activate();
  EXPECT_EQ(control_->get_LocalPort(&port), kOk);
  EXPECT_GT(port, 0);
  std::u16string local;
  EXPECT_EQ(control_->get_LocalHost(&local), kOk);
  EXPECT_EQ(N(local), "127.0.0.1");
  ASSERT_EQ(control_->SendPacket(1, 1, u"from"), kOk);
  uint16_t source_port = 0;
  // The peer reports the datagram's source port, which must match the port the getter returned.
  ASSERT_TRUE(peer_.Receive(500ms, &source_port).has_value());
  EXPECT_EQ(source_port, port);
  EXPECT_EQ(control_->put_Active(kVariantFalse), kOk);
  EXPECT_EQ(control_->get_LocalPort(&port), kOk);
  EXPECT_EQ(port, 0);
}

// The holder binds with address reuse, so the control's bind succeeds only once the control also
// shares the port.
TEST_F(ActiveControl, PortInUseFailsUnlessShared) {
  LoopbackUdpPeer holder({.reuse_address = true});
  ASSERT_EQ(control_->put_LocalPort(holder.port()), kOk);
  const Status status = control_->put_Active(kVariantTrue);
  EXPECT_EQ(status, StatusForCode(10048));
  // In both socket failures here the error number is the code plus 15001 (10048 gives 25049, and
  // 11001 gives 26002 below).
  EXPECT_EQ(ErrorNumberOf(status), 25049);
  // Socket failures are described as "[code] text".
  EXPECT_EQ(LastDescription(), "[10048] Address already in use");
  VariantBool active = kVariantTrue;
  EXPECT_EQ(control_->get_Active(&active), kOk);
  // A failed activation leaves the control inactive and closes its socket.
  EXPECT_EQ(active, kVariantFalse);
  EXPECT_EQ(ConfigOf(control_.get(), "SocketHandle"), "-1");

  // ShareLocalPort is applied while inactive, so the next activation binds to the held port.
  ASSERT_EQ(ConfigOf(control_.get(), "ShareLocalPort=True"), "");
  Activate();
  int32_t port = 0;
  EXPECT_EQ(control_->get_LocalPort(&port), kOk);
  EXPECT_EQ(port, holder.port());

  // On Linux sharing takes both sides: a port held without address reuse
  // stays refused even with ShareLocalPort.
  LoopbackUdpPeer exclusive;
  // Deactivation has to come first, because a LocalPort write while active is refused with 106.
  ASSERT_EQ(control_->put_Active(kVariantFalse), kOk);
  ASSERT_EQ(control_->put_LocalPort(exclusive.port()), kOk);
  EXPECT_EQ(control_->put_Active(kVariantTrue), StatusForCode(10048));
}

// A resolver failure has code 11001 and help context 26204, and it clears the stored remote
// address instead of keeping the old one.
TEST(SysLogControl, UnresolvableHostFailsWithTheResolverCode) {
  auto control = NewControl();
  const Status status = control->put_RemoteHost(u"no-such-host.invalid");
  EXPECT_EQ(ErrorNumberOf(status), 26002);
  EXPECT_EQ(status, StatusForCode(11001));
  ErrorInfo info;
  ASSERT_EQ(TakeThreadErrorInfo(&info), kOk);
  EXPECT_EQ(N(info.description), "[11001] Host not found");
  EXPECT_EQ(info.help_context, 26204u);
  std::u16string host = u"unchanged";
  EXPECT_EQ(control->get_RemoteHost(&host), kOk);
  EXPECT_EQ(host, u"");  // a failed resolution leaves no remote address
}

// An empty RemoteHost is accepted and reads back empty; without a connection the failure shows up
// only at SendPacket, as 10049.
TEST(SysLogControl, EmptyRemoteHostFailsTheSendInsteadOfReachingThisHost) {
  auto control = NewControl();
  ASSERT_EQ(control->put_RemoteHost(u""), kOk);
  std::u16string host = u"x";
  EXPECT_EQ(control->get_RemoteHost(&host), kOk);
  EXPECT_EQ(host, u"");
  EXPECT_EQ(control->put_LocalHost(u"127.0.0.1"), kOk);
  EXPECT_EQ(control->put_LocalPort(0), kOk);
  ASSERT_EQ(control->put_Active(kVariantTrue), kOk);
  EXPECT_EQ(control->SendPacket(23, 6, u"x"), StatusForCode(10049));
  EXPECT_EQ(LastDescription(), "[10049] Can't assign requested address");
}

// With UseConnection set, the empty remote host makes the activation itself fail with 10049, and
// the control stays inactive.
TEST(SysLogControl, EmptyRemoteHostFailsTheActivationWithUseConnection) {
  auto control = NewControl();
  ASSERT_EQ(control->put_RemoteHost(u""), kOk);
  EXPECT_EQ(control->put_LocalHost(u"127.0.0.1"), kOk);
  EXPECT_EQ(control->put_LocalPort(0), kOk);
  ASSERT_EQ(ConfigOf(control.get(), "UseConnection=True"), "");
  EXPECT_EQ(control->put_Active(kVariantTrue), StatusForCode(10049));
  EXPECT_EQ(LastDescription(), "[10049] Can't assign requested address");
  int16_t active = kVariantTrue;
  EXPECT_EQ(control->get_Active(&active), kOk);
  EXPECT_EQ(active, kVariantFalse);
}

// Each row sets a value and then queries it, so a row's answer shows how its argument was read.
// Names ignore case. Yes, true and 1 read as True, while "on" and an empty value read as False. An
// index suffix is ignored. MaxPacketSize values of 70000 and -5 both become 65536. Traffic type
// names map to numbers. TTL and TimeToLive are the same setting. Quotes are stripped.
// WinsockStatus and WinsockVersion accept writes but keep their values.
TEST(SysLogControl, ConfigSettingsReadAndWriteByName) {
  auto control = NewControl();
  struct Case {
    const char* argument;
    const char* answer;  // of the query that follows a set, or of the query itself
    const char* query;
  };
  const Case cases[] = {
      {"usehostname=FALSE", "False", "UseHostname"},
      {"UseHostname=true", "True", "USEHOSTNAME"},
      {"UseLocalTime=Yes", "True", "UseLocalTime"},
      {"UseLocalTime=on", "False", "UseLocalTime"},
      {"UseLocalTime=1", "True", "uselocaltime"},
      {"UseLocalTime=", "False", "UseLocalTime"},
      {"UseLocalTime[7]=TRUE", "True", "UseLocalTime"},
      {"MaxPacketSize=70000", "65536", "MaxPacketSize"},
      {"MaxPacketSize=-5", "65536", "MaxPacketSize"},
      {"MaxPacketSize=1024", "1024", "MaxPacketSize"},
      {"QOSTrafficType=voice", "4", "QOSTrafficType"},
      {"QOSTrafficType=AUDIOVIDEO", "3", "QOSTrafficType"},
      {"QOSTrafficType=7", "7", "QOSTrafficType"},
      {"QOSTrafficType=BestEffort", "0", "QOSTrafficType"},
      {"TTL=33", "33", "TimeToLive"},
      {"TimeToLive=12", "12", "TTL"},
      {"KerberosSPN=\" two words \"", " two words ", "KerberosSPN"},
      {"RecordToFile=x.log", "x.log", "RecordToFile"},
      {"SelectWaitMillis=5", "5", "SelectWaitMillis"},
      {"TimeoutInMilliseconds=True", "1", "TimeoutInMilliseconds"},
      {"AbsoluteTimeout=yes", "True", "AbsoluteTimeout"},
      {"InBufferSize=32768", "32768", "InBufferSize"},
      {"OutBufferSize=0", "0", "OutBufferSize"},
      {"QOSFlags=16", "16", "QOSFlags"},
      {"CodePage=1252", "1252", "CodePage"},
      {"CodePage=0", "0", "CodePage"},
      {"WinsockStatus=5", "0", "WinsockStatus"},
      {"WinsockVersion=1.1", "2.2", "WinsockVersion"},
      {"CharsetMode=257", "1", "CharsetMode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // Starts as kFail, so a ConfigOf that never writes the status fails the check.
    Status status = kFail;
    EXPECT_EQ(ConfigOf(control.get(), c.argument, &status), "");
    EXPECT_EQ(status, kOk) << LastDescription();
    EXPECT_EQ(ConfigOf(control.get(), c.query, &status), c.answer);
    EXPECT_EQ(status, kOk);
  }
  // The rows did not activate the control, so no socket is open.
  EXPECT_EQ(ConfigOf(control.get(), "SocketHandle"), "-1");
  // Sets CharsetMode back to 0 after the 257 row, which read back as 1.
  EXPECT_EQ(ConfigOf(control.get(), "CharsetMode=0"), "");
}

// An unknown name, a space before '=', a write to the read-only SocketHandle, an empty argument
// and a stray bracket all fail with 20000 and help context 46201.
TEST(SysLogControl, ConfigRefusesWhatNoLayerKnows) {
  auto control = NewControl();
  for (const char* argument :
       {"NoSuchSetting", "UseLocalTime =True", "SocketHandle=5", "", "UseLocalTime]=True"}) {
    SCOPED_TRACE(argument);
    std::u16string result = u"stale";
    const Status status = control->Config(W(argument), &result);
    EXPECT_EQ(ErrorNumberOf(status), 20000);
    // A failure still clears the caller's result string.
    EXPECT_EQ(result, u"");
    ErrorInfo info;
    ASSERT_EQ(TakeThreadErrorInfo(&info), kOk);
    EXPECT_EQ(N(info.description), "Unknown config setting.");
    EXPECT_EQ(info.help_context, 46201u);
  }
  // The malformed "UseLocalTime =True" changed nothing.
  EXPECT_EQ(ConfigOf(control.get(), "UseLocalTime"), "False");
}

TEST(SysLogControl, ConfigRefusesACodePageWithoutConverter) {
  // No converter, or one that does not keep ASCII (UTF-16 would garble every
  // later setting, the Config call that could undo it included).
  for (const char* code_page : {"CodePage=12345", "CodePage=1200", "CodePage=1201"}) {
    // A fresh control for each code page, so an earlier refusal cannot hide a later acceptance.
    SCOPED_TRACE(code_page);
    auto control = NewControl();
    Status status = kOk;
    ConfigOf(control.get(), code_page, &status);
    EXPECT_EQ(status, StatusForCode(10022));
    EXPECT_EQ(LastDescription(), "Unsupported code page.");
    // A refused code page leaves the setting at 0.
    EXPECT_EQ(ConfigOf(control.get(), "CodePage"), "0");
  }
}

// Outside a PacketIn event the getter returns an empty variant. The setter is always refused as
// read-only.
TEST(SysLogControl, PacketInPacketBIsARuntimeReadOnlyProperty) {
  auto control = NewControl();
  Variant value = Variant::Int32(1);
  EXPECT_EQ(control->get_PacketInPacketB(&value), kOk);
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(static_cast<uint32_t>(control->put_PacketInPacketB(Variant::Int32(1))), 0x800A017Fu);
  EXPECT_EQ(LastDescription(), "Property is read-only.");

  // A stack site whose reference count is fixed at 1. It reports user mode as false, which puts
  // the control in design mode.
  class DesignSite final : public IControlSite {
   public:
    Status QueryInterface(const Guid&, void**) override { return kNoInterface; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    Status GetAmbientUserMode(VariantBool* user_mode) override {
      *user_mode = kVariantFalse;
      return kOk;
    }
  } site;
  ComPtr<IControlHosting> hosting;
  ASSERT_EQ(control->QueryInterface(kIidIControlHosting, hosting.ReceiveVoid()), kOk);
  EXPECT_EQ(hosting->SetClientSite(&site), kOk);
  // In design mode both the getter and the setter fail with 0x800A018A.
  EXPECT_EQ(static_cast<uint32_t>(control->get_PacketInPacketB(&value)), 0x800A018Au);
  EXPECT_EQ(LastDescription(), "Property is runtime only (no supported in design time).");
  EXPECT_EQ(static_cast<uint32_t>(control->put_PacketInPacketB(Variant())), 0x800A018Au);
  // The site is a local destroyed before the control, so the control must let go of it first.
  EXPECT_EQ(hosting->SetClientSite(nullptr), kOk);
}

// Late binding reaches the same members. Name lookup ignores case, and an unknown name is
// kUnknownName.
TEST(SysLogControl, LateBoundCallsReachTheSameMembers) {
  auto control = NewControl();
  DispId id = 0;
  ASSERT_EQ(control->GetIDOfName(u"remoteport", &id), kOk);
  EXPECT_EQ(id, dispid::kRemotePort);
  EXPECT_EQ(control->GetIDOfName(u"Nothing", &id), kUnknownName);

  std::vector<Variant> args = {Variant::Int32(6514)};
  ASSERT_EQ(control->Invoke(dispid::kRemotePort, InvokeKind::kPropertyPut, args, nullptr, nullptr), kOk);
  int32_t port = 0;
  EXPECT_EQ(control->get_RemotePort(&port), kOk);
  EXPECT_EQ(port, 6514);

  args = {Variant::String(u"UseLocalTime=True")};
  Variant result;
  // Config through Invoke returns its answer in the result variant: empty after a set, the value
  // after a query.
  ASSERT_EQ(control->Invoke(dispid::kConfig, InvokeKind::kMethod, args, &result, nullptr), kOk);
  args = {Variant::String(u"UseLocalTime")};
  ASSERT_EQ(control->Invoke(dispid::kConfig, InvokeKind::kMethod, args, &result, nullptr), kOk);
  EXPECT_EQ(result, Variant::String(u"True"));

  args.clear();
  ASSERT_EQ(control->Invoke(dispid::kActive, InvokeKind::kPropertyGet, args, &result, nullptr), kOk);
  EXPECT_EQ(result, Variant::Bool(false));

  // A member's failure arrives as an exception carrying its status.
  args = {Variant::Int16(23), Variant::Int16(6), Variant::String(u"x")};
  ExcepInfo excep;
  // A failing member makes Invoke return kException, with the member's own status, description and
  // source placed in excep.
  EXPECT_EQ(control->Invoke(dispid::kSendPacket, InvokeKind::kMethod, args, nullptr, &excep), kException);
  EXPECT_EQ(static_cast<uint32_t>(excep.status), 0x800A4E8Eu);
  EXPECT_EQ(N(excep.description), "The control must be Active for this operation.");
  EXPECT_EQ(N(excep.source), "Quendor.SysLog.1");

  args = {Variant::String(u"wrong type")};
  // Argument type and count are checked before the member runs; an unknown id is kMemberNotFound.
  EXPECT_EQ(control->Invoke(dispid::kLocalPort, InvokeKind::kPropertyPut, args, nullptr, nullptr),
            kTypeMismatch);
  args.clear();
  EXPECT_EQ(control->Invoke(dispid::kSendPacket, InvokeKind::kMethod, args, nullptr, nullptr),
            kBadParamCount);
  EXPECT_EQ(control->Invoke(999, InvokeKind::kMethod, args, nullptr, nullptr), kMemberNotFound);

  // A method answers only a method call; a property's get may come as one.
  EXPECT_EQ(control->Invoke(dispid::kDoEvents, InvokeKind::kPropertyGet, args, nullptr, nullptr),
            kMemberNotFound);
  ASSERT_EQ(control->Invoke(dispid::kRemotePort, InvokeKind::kMethod, args, &result, nullptr), kOk);
  EXPECT_EQ(result, Variant::Int32(6514));
  // A property put takes exactly one argument.
  args = {Variant::Int32(1), Variant::Int32(2)};
  EXPECT_EQ(control->Invoke(dispid::kRemotePort, InvokeKind::kPropertyPut, args, nullptr, nullptr),
            kBadParamCount);
}

// Save writes back exactly the three properties that Load read, so the bags compare equal.
TEST(SysLogControl, PersistsExactlyThreeProperties) {
  auto control = NewControl();
  ComPtr<IControlHosting> hosting;
  ASSERT_EQ(control->QueryInterface(kIidIControlHosting, hosting.ReceiveVoid()), kOk);
  PropertyBag bag = {{u"LocalPort", Variant::Int32(1514)},
                     {u"RemoteHost", Variant::String(u"127.0.0.9")},
                     {u"RemotePort", Variant::Int32(2514)}};
  ASSERT_EQ(hosting->Load(bag), kOk);
  PropertyBag saved;
  ASSERT_EQ(hosting->Save(&saved), kOk);
  EXPECT_EQ(saved, bag);

  // Load resolves RemoteHost, so an unresolvable name fails it with the resolver's status.
  PropertyBag bad = {{u"RemoteHost", Variant::String(u"no-such-host.invalid")}};
  EXPECT_EQ(hosting->Load(bad), StatusForCode(11001));
}

// Sinks connect after activation. Each datagram fires PacketIn to every sink in Advise order, and
// the pump runs until the predicate holds.
TEST(SysLogControl, EverySinkHearsEachEventInConnectionOrder) {
  RecordingSink first, second, third;
  auto control = NewControl();
  EXPECT_EQ(control->put_LocalHost(u"127.0.0.1"), kOk);
  EXPECT_EQ(control->put_LocalPort(0), kOk);
  ASSERT_EQ(control->put_Active(kVariantTrue), kOk);
  int32_t port = 0;
  EXPECT_EQ(control->get_LocalPort(&port), kOk);

  std::vector<int> order;
  first.on_packet = [&](const PacketInArgs&) { order.push_back(1); };
  second.on_packet = [&](const PacketInArgs&) { order.push_back(2); };
  third.on_packet = [&](const PacketInArgs&) { order.push_back(3); };
  Advise(control.get(), first);
  // The cookie from Advise is what Unadvise needs to remove this sink alone.
  const uint32_t second_cookie = Advise(control.get(), second);
  Advise(control.get(), third);

  LoopbackUdpPeer peer;
  ASSERT_TRUE(peer.SendTo(static_cast<uint16_t>(port), "one"));
  ASSERT_TRUE(PumpUntil(control.get(), [&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  // With the second sink removed, the next datagram reaches only the first and third sinks, still
  // in order.
  test::Unadvise(control.get(), second_cookie);
  ASSERT_TRUE(peer.SendTo(static_cast<uint16_t>(port), "two"));
  ASSERT_TRUE(PumpUntil(control.get(), [&] { return order.size() == 5; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1, 3}));
  EXPECT_EQ(N(third.packets.back().packet), "two");
  // The event carries the datagram's text and its source address.
  EXPECT_EQ(N(third.packets.back().source_address), "127.0.0.1");
  EXPECT_EQ(control->put_Active(kVariantFalse), kOk);
}

}  // namespace
}  // namespace ostrel
