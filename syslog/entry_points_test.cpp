// The built library as a host meets it: its exported entry points, its
// registration in the registry file beside it, and creation through each
// programmatic identifier.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "syslog/com/client.h"
#include "syslog/com/registry.h"
#include "syslog/isyslog.h"
#include "syslog/os/library.h"
#include "tests/support/loopback_udp_peer.h"
#include "tests/support/qt_environment.h"
#include "tests/support/temp_folder.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// The control created through the library needs an event loop on this thread.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new corvane::test::QtEnvironment<>);

fs::path BinDir() {
  // The build's bin/ folder; the environment may name another AppFolder.
  const char* dir = std::getenv("CORVANE_BIN_DIR");
  return dir ? fs::path(dir) : fs::path(OSTREL_BIN_DIR);
}

// Each test works on its own copy of the library, whose registry is the
// file beside that copy: tests running side by side never share one.
class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = folder_ / "libostrel.so";
    fs::copy_file(BinDir() / "libostrel.so", library_);
    registry_ = folder_ / kRegistryFileName;
    // Another component's entry, which registration must leave alone.
    ASSERT_TRUE(WriteRegistryKeys(registry_, {{"HKCR\\Other.Thing\\CLSID", "{X}"}}));
  }

  template <typename F>
  F Entry(const char* name) {
    std::string error;
    auto entry = reinterpret_cast<F>(os::LoadLibrarySymbol(library_, name, &error));
    EXPECT_NE(entry, nullptr) << error;
    return entry;
  }

  corvane::test::TempFolder folder_{"corvane-library"};
  fs::path library_;
  fs::path registry_;
};

TEST_F(Library, ExportsOnlyItsEntryPoints) {
  const std::string command = "nm -D --defined-only '" + library_.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name && (type == "T" || type == "D" || type == "B")) {
      exported.insert(name);
    }
  }
  ASSERT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(exported, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                             "DllUnregisterServer", "GetErrorInfo"}));
}

TEST_F(Library, RegistersAndCreatesThroughEveryProgrammaticIdentifier) {
  auto register_server = Entry<Status (*)()>("DllRegisterServer");
  auto unregister_server = Entry<Status (*)()>("DllUnregisterServer");
  auto can_unload = Entry<Status (*)()>("DllCanUnloadNow");
  auto get_class_object = Entry<Status (*)(const Guid&, const Guid&, void**)>("DllGetClassObject");
  ASSERT_TRUE(register_server && unregister_server && can_unload && get_class_object);

  ASSERT_EQ(register_server(), kOk);
  const auto entries = ReadRegistry(registry_);
  ASSERT_TRUE(entries.has_value());
  const std::string clsid_key = "HKCR\\CLSID\\" + GuidToString(kClsidSysLog);
  EXPECT_EQ(RegistryValue(*entries, clsid_key + "\\InprocServer32"), library_.string());
  EXPECT_EQ(RegistryValue(*entries, clsid_key + "\\InprocServer32\\ThreadingModel"), "Apartment");
  EXPECT_EQ(RegistryValue(*entries, clsid_key + "\\MiscStatus\\1"), "132497");
  EXPECT_EQ(RegistryValue(*entries, "HKCR\\Quendor.SysLog\\CurVer"), "Quendor.SysLog.1");
  EXPECT_EQ(RegistryValue(*entries, "HKCR\\Other.Thing\\CLSID"), "{X}");
  ASSERT_EQ(register_server(), kOk);  // registering again changes nothing
  EXPECT_EQ(ReadRegistry(registry_)->size(), entries->size());

  for (const char* prog_id : {kProgIdVersionIndependent, kProgIdVersion1, kProgIdLegacy}) {
    SCOPED_TRACE(prog_id);
    ComPtr<ISysLog> control;
    std::string error;
    ASSERT_EQ(CreateObject(registry_, prog_id, kIidISysLog, control.ReceiveVoid(), &error), kOk) << error;
    EXPECT_EQ(can_unload(), kFalse);
    ASSERT_EQ(control->put_RemotePort(6514), kOk);
    int32_t port = 0;
    ASSERT_EQ(control->get_RemotePort(&port), kOk);
    EXPECT_EQ(port, 6514);
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(control->QueryInterface(kIidIDispatch, dispatch.ReceiveVoid()), kOk);
  }
  EXPECT_EQ(can_unload(), kOk);

  ComPtr<IClassFactory> factory;
  EXPECT_EQ(get_class_object(kIidISysLog, kIidIClassFactory, factory.ReceiveVoid()), kClassNotAvailable);

  ASSERT_EQ(unregister_server(), kOk);
  const auto after = ReadRegistry(registry_);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(*after, (RegistryEntries{{"HKCR\\Other.Thing\\CLSID", "{X}"}}));
  ComPtr<ISysLog> control;
  EXPECT_EQ(CreateObject(registry_, kProgIdVersion1, kIidISysLog, control.ReceiveVoid()),
            kClassNotRegistered);
}

TEST_F(Library, CreationRegistersTheLibraryWhenItsRegistryLacksTheClass) {
  ComPtr<ISysLog> control;
  std::string error;
  ASSERT_EQ(
      CreateRegisteredObject(library_, kProgIdVersionIndependent, kIidISysLog, control.ReceiveVoid(), &error),
      kOk)
      << error;
  const auto entries = ReadRegistry(registry_);
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(RegistryValue(*entries, "HKCR\\Quendor.SysLog\\CurVer"), "Quendor.SysLog.1");
  EXPECT_EQ(RegistryValue(*entries, "HKCR\\Other.Thing\\CLSID"), "{X}");
}

TEST_F(Library, ACreatedControlSendsAndReportsItsFailures) {
  auto register_server = Entry<Status (*)()>("DllRegisterServer");
  ASSERT_TRUE(register_server);
  ASSERT_EQ(register_server(), kOk);
  ComPtr<ISysLog> control;
  ASSERT_EQ(CreateObject(registry_, kProgIdVersion1, kIidISysLog, control.ReceiveVoid()), kOk);

  const Status inactive = control->SendPacket(23, 6, u"x");
  EXPECT_EQ(static_cast<uint32_t>(inactive), 0x800A4E8Eu);
  ErrorInfo info;
  ASSERT_EQ(LastErrorInfo(library_, &info), kOk);
  EXPECT_EQ(info.description, u"The control must be Active for this operation.");
  EXPECT_EQ(info.source, u"Quendor.SysLog.1");

  corvane::test::LoopbackUdpPeer peer;
  ASSERT_TRUE(peer.ok());

  ASSERT_EQ(control->put_LocalPort(0), kOk);
  ASSERT_EQ(control->put_RemoteHost(u"127.0.0.1"), kOk);
  ASSERT_EQ(control->put_RemotePort(peer.port()), kOk);
  std::u16string answer;
  ASSERT_EQ(control->Config(u"UseLocalTime=True", &answer), kOk);
  ASSERT_EQ(control->put_Active(kVariantTrue), kOk);
  ASSERT_EQ(control->SendPacket(23, 6, u"App: started"), kOk);
  const std::string text = peer.Receive().value_or("<nothing>");
  EXPECT_TRUE(text.starts_with("<190>")) << text;
  EXPECT_TRUE(text.ends_with(" App: started")) << text;
  EXPECT_EQ(control->put_Active(kVariantFalse), kOk);
  control.Reset();
  auto unregister_server = Entry<Status (*)()>("DllUnregisterServer");
  ASSERT_TRUE(unregister_server);
  EXPECT_EQ(unregister_server(), kOk);
}

}  // namespace
}  // namespace ostrel
