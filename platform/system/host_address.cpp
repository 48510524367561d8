/*
 * Walks the getifaddrs list in its own order and keeps the first IPv4 address that passes the
 * filters, formatted by inet_ntop.
 */
#include "platform/system/host_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace corvane::platform {

std::string LocalHostAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "0.0.0.0";
  std::string address = "0.0.0.0";
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const in_addr ip = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    if ((ntohl(ip.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &ip, text, sizeof text) != nullptr) {
      address = text;
      break;
    }
  }
  ::freeifaddrs(list);
  return address;
}

}  // namespace corvane::platform
