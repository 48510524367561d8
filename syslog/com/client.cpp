/*
 * Creates objects by programmatic identifier. CreateObject looks the identifier up in a registry
 * file, loads the named library's DllGetClassObject, obtains its class factory and asks it for the
 * requested interface. CreateRegisteredObject runs the library's DllRegisterServer first when its
 * neighbouring registry lacks the identifier, then defers to CreateObject. LastErrorInfo and
 * StatusText give hosts the library's per-thread error and a hexadecimal fallback text.
 */
#include "syslog/com/client.h"

#include <cstdio>

#include "syslog/com/registry.h"
#include "syslog/os/library.h"

namespace ostrel {

Status CreateObject(const std::filesystem::path& registry_file, const std::string& prog_id, const Guid& iid,
                    void** object, std::string* error) {
  // A null out-pointer fails at once; otherwise it is cleared, so every early failure return
  // leaves it null.
  if (!object) return kPointer;
  *object = nullptr;
  const auto registration = LookUpProgId(registry_file, prog_id);
  if (!registration) {
    if (error) *error = prog_id + " is not registered in " + registry_file.string();
    return kClassNotRegistered;
  }
  using GetClassObject = Status (*)(const Guid&, const Guid&, void**);
  // A missing library or symbol is reported as kClassNotRegistered; LoadLibrarySymbol receives
  // `error` for its own message.
  auto get_class_object = reinterpret_cast<GetClassObject>(
      os::LoadLibrarySymbol(registration->library, "DllGetClassObject", error));
  if (!get_class_object) return kClassNotRegistered;
  // ReceiveVoid lets the factory reference handed over by DllGetClassObject be adopted uncounted
  // and released when this function returns.
  ComPtr<IClassFactory> factory;
  if (Status status = get_class_object(registration->clsid, kIidIClassFactory, factory.ReceiveVoid());
      Failed(status)) {
    return status;
  }
  // No outer object is passed, so no aggregation is requested.
  return factory->CreateInstance(nullptr, iid, object);
}

Status CreateRegisteredObject(const std::filesystem::path& library, const std::string& prog_id,
                              const Guid& iid, void** object, std::string* error) {
  if (!object) return kPointer;
  *object = nullptr;
  const std::filesystem::path registry = library.parent_path() / kRegistryFileName;
  // Registration runs only when the identifier is absent; CreateObject then rereads the registry
  // the library just wrote.
  if (!LookUpProgId(registry, prog_id)) {
    using RegisterServer = Status (*)();
    auto register_server =
        reinterpret_cast<RegisterServer>(os::LoadLibrarySymbol(library, "DllRegisterServer", error));
    if (!register_server) return kClassNotRegistered;
    if (Status status = register_server(); Failed(status)) {
      if (error) *error = library.string() + " could not register itself in " + registry.string();
      return status;
    }
  }
  return CreateObject(registry, prog_id, iid, object, error);
}

Status LastErrorInfo(const std::filesystem::path& library, ErrorInfo* info) {
  using GetErrorInfoFunction = Status (*)(ErrorInfo*);
  // No error text is wanted here, so a missing symbol simply becomes kFail.
  auto get = reinterpret_cast<GetErrorInfoFunction>(os::LoadLibrarySymbol(library, "GetErrorInfo", nullptr));
  if (!get) return kFail;
  return get(info);
}

std::string StatusText(Status status) {
  // "0x" plus eight digits plus the terminator needs 11 bytes; kFail gives "0x80004005".
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(status));
  return text;
}

}  // namespace ostrel
