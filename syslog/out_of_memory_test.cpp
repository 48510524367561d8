// Lack of memory inside the control: a member that cannot get memory
// answers code 200, "Out of memory." (the status 0x800A0007), instead of
// letting std::bad_alloc out to its host; a datagram the parser cannot store
// is dropped without an event and the next one still arrives. This program
// replaces the global allocation functions so that large allocations can be
// made to fail while small ones still succeed.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "syslog/error_codes.h"
#include "syslog/packet_parser.h"
#include "syslog/test_support.h"

namespace {

// Allocations of at least this many bytes fail; 0 lets every one through.
std::atomic<size_t> fail_from{0};

class LargeAllocationsFail {
 public:
  explicit LargeAllocationsFail(size_t bytes) { fail_from = bytes; }
  ~LargeAllocationsFail() { fail_from = 0; }
  LargeAllocationsFail(const LargeAllocationsFail&) = delete;
  LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;
};

void* Allocate(size_t size) {
  const size_t limit = fail_from;
  if (limit != 0 && size >= limit) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace ostrel {
namespace {

using test::ActivateOnLoopback;
using test::Advise;
using test::ConfigOf;
using test::LastDescription;
using test::LoopbackUdpPeer;
using test::N;
using test::NewControl;
using test::PumpUntil;
using test::RecordingSink;
using test::UseLoopback;

// A year word sends the parser on to a 40000-byte time word, which the
// rebuilt timestamp must hold.
const std::string kLongHeader = "<13>Oct 11 2011 " + std::string(40000, '7') + " h m";

TEST(ParserOutOfMemory, ATimestampThatCannotBeStoredFailsWithCode200) {
  ParsedPacket packet;
  {
    LargeAllocationsFail fail(32768);
    EXPECT_EQ(ParsePacket(kLongHeader, packet), code::kOutOfMemory);
  }
  ASSERT_EQ(ParsePacket(kLongHeader, packet), code::kOk);
  EXPECT_EQ(packet.timestamp.size(), 40012u);
}

TEST(ParserOutOfMemory, TheDatagramIsDroppedWithoutAnEventAndTheNextStillArrives) {
  RecordingSink sink;
  LoopbackUdpPeer peer;
  ComPtr<ISysLog> control = NewControl();
  ASSERT_EQ(ConfigOf(control.get(), "MaxPacketSize=65535"), "");
  Advise(control.get(), sink);
  const uint16_t port = ActivateOnLoopback(control.get());

  ASSERT_TRUE(peer.SendTo(port, kLongHeader));
  ASSERT_TRUE(peer.SendTo(port, "<13>Oct 11 22:14:15 h after"));
  {
    LargeAllocationsFail fail(32768);
    ASSERT_TRUE(PumpUntil(control.get(), [&] { return !sink.packets.empty(); }));
  }
  ASSERT_EQ(sink.packets.size(), 1u);
  EXPECT_EQ(N(sink.packets[0].message), "after");
  EXPECT_TRUE(sink.errors.empty());
}

TEST(ControlOutOfMemory, SendPacketAndConfigAnswerCode200) {
  LoopbackUdpPeer peer;
  ComPtr<ISysLog> control = NewControl();
  UseLoopback(control.get(), peer.port());
  ASSERT_EQ(control->put_Active(kVariantTrue), kOk);
  const std::u16string huge(100000, u'x');
  const std::u16string setting = u"RecordToFile=" + huge;
  std::vector<Variant> args = {Variant::Int16(23), Variant::Int16(6), Variant::String(huge)};
  {
    LargeAllocationsFail fail(65536);
    Status status = kOk;
    EXPECT_NO_THROW(status = control->SendPacket(23, 6, huge));
    EXPECT_EQ(status, kControlOutOfMemory);
    EXPECT_EQ(LastDescription(), "Out of memory.");

    std::u16string answer = u"stale";
    EXPECT_NO_THROW(status = control->Config(setting, &answer));
    EXPECT_EQ(status, kControlOutOfMemory);
    EXPECT_EQ(LastDescription(), "Out of memory.");
    EXPECT_EQ(answer, u"");

    // Late bound, as the service calls: the same answer as an exception.
    ExcepInfo excep;
    EXPECT_NO_THROW(status =
                        control->Invoke(dispid::kSendPacket, InvokeKind::kMethod, args, nullptr, &excep));
    EXPECT_EQ(status, kException);
    EXPECT_EQ(excep.status, kControlOutOfMemory);
    EXPECT_EQ(N(excep.description), "Out of memory.");
  }
  // Nothing was sent, and the control works on.
  EXPECT_FALSE(peer.Receive(std::chrono::milliseconds(50)).has_value());
  ASSERT_EQ(control->SendPacket(23, 6, u"after"), kOk);
  EXPECT_TRUE(peer.Receive().value_or("").ends_with(" after"));
}

}  // namespace
}  // namespace ostrel
