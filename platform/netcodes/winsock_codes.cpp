/*
 * Maps one POSIX errno value to its Winsock error code through a single switch. Several errno
 * values that Winsock does not tell apart share one code. Zero passes through as success. Any
 * value without a case falls to the default, so the result is always zero or one of the header's
 * Winsock constants.
 */
#include "platform/netcodes/winsock_codes.h"

#include <cerrno>

namespace corvane::platform {

int WinsockCodeFromErrno(int errno_value) {
  switch (errno_value) {
    // Zero means no error, so it is returned unchanged rather than turned into a failure code.
    case 0:
      return 0;
    case EINTR:
      return kWsaeIntr;
    case EBADF:
      return kWsaeBadF;
    case EPERM:  // what a firewall rule gives a send
    case EACCES:
      return kWsaeAcces;
    case EFAULT:
      return kWsaeFault;
    case EINVAL:
      return kWsaeInval;
    // Winsock has one code for running out of descriptors, so the per-process and system-wide
    // limits both become 10024.
    case EMFILE:
    case ENFILE:
      return kWsaeMFile;
    // EAGAIN has no label of its own: where it shares EWOULDBLOCK's value, as on Linux, this case
    // covers it too.
    case EWOULDBLOCK:
      return kWsaeWouldBlock;
    case EINPROGRESS:
      return kWsaeInProgress;
    case EALREADY:
      return kWsaeAlready;
    case ENOTSOCK:
      return kWsaeNotSock;
    case EDESTADDRREQ:
      return kWsaeDestAddrReq;
    case EMSGSIZE:
      return kWsaeMsgSize;
    case EPROTOTYPE:
      return kWsaeProtoType;
    case ENOPROTOOPT:
      return kWsaeNoProtoOpt;
    case EPROTONOSUPPORT:
      return kWsaeProtoNoSupport;
    case ESOCKTNOSUPPORT:
      return kWsaeSocktNoSupport;
    case EOPNOTSUPP:
      return kWsaeOpNotSupp;
    case EPFNOSUPPORT:
      return kWsaePfNoSupport;
    case EAFNOSUPPORT:
      return kWsaeAfNoSupport;
    case EADDRINUSE:
      return kWsaeAddrInUse;
    case EADDRNOTAVAIL:
      return kWsaeAddrNotAvail;
    case ENETDOWN:
      return kWsaeNetDown;
    case ENETUNREACH:
      return kWsaeNetUnreach;
    case ENETRESET:
      return kWsaeNetReset;
    case ECONNABORTED:
      return kWsaeConnAborted;
    case ECONNRESET:
    case ECONNREFUSED:  // on a datagram socket; see the header
      return kWsaeConnReset;
    // Running out of kernel memory is reported like running out of socket buffers.
    case ENOBUFS:
    case ENOMEM:
      return kWsaeNoBufs;
    case EISCONN:
      return kWsaeIsConn;
    case ENOTCONN:
      return kWsaeNotConn;
    // Writing to a socket whose far end is gone (EPIPE) reads as a send after shutdown.
    case ESHUTDOWN:
    case EPIPE:
      return kWsaeShutdown;
    case ETOOMANYREFS:
      return kWsaeTooManyRefs;
    case ETIMEDOUT:
      return kWsaeTimedOut;
    case ELOOP:
      return kWsaeLoop;
    case ENAMETOOLONG:
      return kWsaeNameTooLong;
    case EHOSTDOWN:
      return kWsaeHostDown;
    case EHOSTUNREACH:
      return kWsaeHostUnreach;
    case ENOTEMPTY:
      return kWsaeNotEmpty;
    case EUSERS:
      return kWsaeUsers;
    case EDQUOT:
      return kWsaeDQuot;
    case ESTALE:
      return kWsaeStale;
    case EREMOTE:
      return kWsaeRemote;
    // File-system and process errors land here rather than on a number that Winsock does not
    // define.
    default:
      return kWsaSysCallFailure;
  }
}

}  // namespace corvane::platform
