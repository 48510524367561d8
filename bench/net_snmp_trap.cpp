/*
 * Wraps net-snmp's single-session interface for the benchmark. The constructor sets the library to
 * read no configuration, MIB or persistent files, initialises it, and opens a version 1 session to
 * a loopback UDP port with a fixed community. Send builds a new trap PDU from a NetSnmpTrap on
 * every call and hands it to that session. ok() tells whether the session opened, and the
 * destructor closes it only then.
 */
#include "bench/net_snmp_trap.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace corvane::bench {

// Send passes the data of std::vector<unsigned long> straight to the library as oid pointers, so
// this fails the build wherever oid is a different type.
static_assert(std::is_same_v<oid, unsigned long>, "identifiers are handed over as unsigned long");

NetSnmpTrapSender::NetSnmpTrapSender(uint16_t port) {
  // No configuration files and no MIBs: identifiers are given as numbers.
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
  ::setenv("MIBS", "", 1);
  netsnmp_set_mib_directory("");
  init_snmp("corvane_bench");
  netsnmp_session session;
  snmp_sess_init(&session);
  session.version = SNMP_VERSION_1;
  std::string peer = "udp:127.0.0.1:" + std::to_string(port);
  session.peername = peer.data();
  // sizeof counts the terminating zero, so the length given to the session is the six visible
  // characters.
  static unsigned char community[] = "tamber";
  session.community = community;
  session.community_len = sizeof community - 1;
  session_ = snmp_sess_open(&session);
}

NetSnmpTrapSender::~NetSnmpTrapSender() {
  if (session_ != nullptr) snmp_sess_close(session_);
}

bool NetSnmpTrapSender::Send(const NetSnmpTrap& trap) {
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_TRAP);
  pdu->enterprise = snmp_duplicate_objid(trap.enterprise.data(), trap.enterprise.size());
  pdu->enterprise_length = trap.enterprise.size();
  std::memcpy(pdu->agent_addr, trap.agent_address, sizeof pdu->agent_addr);
  pdu->trap_type = trap.generic_trap;
  pdu->specific_type = trap.specific_trap;
  pdu->time = trap.time_stamp;
  for (const NetSnmpVariable& variable : trap.variables) {
    // snmp_add_var returns nonzero when it cannot parse or add the value; the PDU is still ours
    // then, so it is freed before returning.
    if (snmp_add_var(pdu, variable.oid.data(), variable.oid.size(), variable.type, variable.value.c_str()) !=
        0) {
      snmp_free_pdu(pdu);
      return false;
    }
  }
  // snmp_sess_send returns 0 on failure, leaving the PDU with the caller to free; on success the
  // library takes it over.
  if (snmp_sess_send(session_, pdu) == 0) {
    snmp_free_pdu(pdu);
    return false;
  }
  return true;
}

}  // namespace corvane::bench
