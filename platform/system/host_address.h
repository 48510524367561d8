#pragma once
// The local host's address as the programs show and send it: the first
// IPv4 address of an interface that is up and not the loopback, in dotted
// form. No packet is sent to find it.

#include <string>

namespace corvane::platform {

// "0.0.0.0" when the host has no such address.
std::string LocalHostAddress();

}  // namespace corvane::platform
