#pragma once
// net-snmp's library sending an SNMP version 1 trap: the comparison for our
// trap path. Kept in its own file so the library's headers and macros stay
// out of the benchmark itself.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::bench {

struct NetSnmpVariable {
  std::vector<unsigned long> oid;
  char type;  // as snmp_add_var takes it: 'i' or 's'
  std::string value;
};

struct NetSnmpTrap {
  std::string community;
  std::vector<unsigned long> enterprise;
  uint8_t agent_address[4];
  long generic_trap;
  long specific_trap;
  unsigned long time_stamp;
  std::vector<NetSnmpVariable> variables;
};

class NetSnmpTrapSender {
 public:
  // A session sending to 127.0.0.1:`port`.
  explicit NetSnmpTrapSender(uint16_t port);
  ~NetSnmpTrapSender();
  NetSnmpTrapSender(const NetSnmpTrapSender&) = delete;
  NetSnmpTrapSender& operator=(const NetSnmpTrapSender&) = delete;

  bool ok() const { return session_ != nullptr; }
  // Builds a new PDU from `trap`, as a program using the library does for
  // every trap, and sends it; false when the library refuses.
  bool Send(const NetSnmpTrap& trap);

 private:
  void* session_ = nullptr;
};

}  // namespace corvane::bench
