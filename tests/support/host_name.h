#pragma once
// The machine's host name as syslog headers carry it: without its domain.

#include <unistd.h>

#include <string>

namespace corvane::test {

inline std::string ShortHostName() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  const std::string host = name;
  return host.substr(0, host.find('.'));
}

}  // namespace corvane::test
