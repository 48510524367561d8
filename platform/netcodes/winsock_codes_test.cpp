/*
 * Checks WinsockCodeFromErrno in two ways. First, every errno from 1 to 133 must map into the set
 * of codes Winsock defines. Second, a table of named errno values must map to the exact code the
 * component and the agent report.
 */
#include "platform/netcodes/winsock_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace corvane::platform {
namespace {

// Every errno the system can meet maps to a code Winsock itself defines; the
// named twins are the ones the component and the agent report.
TEST(WinsockCodesTest, EveryErrnoMapsToARealWinsockCode) {
  // This set is wider than the header's constants, so the first loop checks only that each result
  // is some Winsock code, not which one.
  const std::set<int> winsock = {10004, 10009, 10013, 10014, 10022, 10024, 10035, 10036, 10037, 10038, 10039,
                                 10040, 10041, 10042, 10043, 10044, 10045, 10046, 10047, 10048, 10049, 10050,
                                 10051, 10052, 10053, 10054, 10055, 10056, 10057, 10058, 10059, 10060, 10061,
                                 10062, 10063, 10064, 10065, 10066, 10067, 10068, 10069, 10070, 10071, 10091,
                                 10092, 10093, 10101, 10102, 10103, 10104, 10105, 10106, 10107, 10108, 10109,
                                 10110, 10111, 10112, 11001, 11002, 11003, 11004};
  // Zero is left out because it maps to 0, which is not in the set. Any value with no case falls
  // to the default, which is in the set, so this loop fails only when a case returns a code
  // outside it.
  for (int error = 1; error <= 133; ++error) {
    EXPECT_TRUE(winsock.contains(WinsockCodeFromErrno(error))) << "errno " << error;
  }

  // Each row pairs an errno value with its exact expected code. The EAGAIN row passes only because
  // EAGAIN shares EWOULDBLOCK's value.
  const struct {
    int error;
    int code;
  } twins[] = {
      {0, 0},
      {EINTR, 10004},
      {EBADF, 10009},
      {EACCES, 10013},
      {EPERM, 10013},
      {EFAULT, 10014},
      {EINVAL, 10022},
      {EMFILE, 10024},
      {ENFILE, 10024},
      {EWOULDBLOCK, 10035},
      {EAGAIN, 10035},
      {EINPROGRESS, 10036},
      {EALREADY, 10037},
      {ENOTSOCK, 10038},
      {EDESTADDRREQ, 10039},
      {EMSGSIZE, 10040},
      {ENOPROTOOPT, 10042},
      {EAFNOSUPPORT, 10047},
      {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049},
      {ENETDOWN, 10050},
      {ENETUNREACH, 10051},
      {ECONNABORTED, 10053},
      {ECONNRESET, 10054},
      {ECONNREFUSED, 10054},  // a datagram socket's "port unreachable"
      {ENOBUFS, 10055},
      {ENOMEM, 10055},
      {EISCONN, 10056},
      {ENOTCONN, 10057},
      {EPIPE, 10058},
      {ETIMEDOUT, 10060},
      {EHOSTDOWN, 10064},
      {EHOSTUNREACH, 10065},
      {ENOENT, 10107},  // no socket twin: never 10000 + errno
      {EIO, 10107},
      {EDEADLK, 10107},
      {EPROTO, 10107},
  };
  // Each row is checked on its own, and the errno is printed on failure, so one wrong case names
  // itself.
  for (const auto& twin : twins)
    EXPECT_EQ(WinsockCodeFromErrno(twin.error), twin.code) << "errno " << twin.error;
}

}  // namespace
}  // namespace corvane::platform
