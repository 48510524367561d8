#pragma once
// The Windows Sockets error codes the system reports, by name, and the one
// mapping from the errno values of POSIX sockets to them. Both the syslog
// component and the SNMP agent speak these codes, so their messages and
// error numbers read as they do on Windows.

namespace corvane::platform {

inline constexpr int kWsaeIntr = 10004;
inline constexpr int kWsaeBadF = 10009;
inline constexpr int kWsaeAcces = 10013;
inline constexpr int kWsaeFault = 10014;
inline constexpr int kWsaeInval = 10022;
inline constexpr int kWsaeMFile = 10024;
inline constexpr int kWsaeWouldBlock = 10035;
inline constexpr int kWsaeInProgress = 10036;
inline constexpr int kWsaeAlready = 10037;
inline constexpr int kWsaeNotSock = 10038;
inline constexpr int kWsaeDestAddrReq = 10039;
inline constexpr int kWsaeMsgSize = 10040;
inline constexpr int kWsaeProtoType = 10041;
inline constexpr int kWsaeNoProtoOpt = 10042;
inline constexpr int kWsaeProtoNoSupport = 10043;
inline constexpr int kWsaeSocktNoSupport = 10044;
inline constexpr int kWsaeOpNotSupp = 10045;
inline constexpr int kWsaePfNoSupport = 10046;
inline constexpr int kWsaeAfNoSupport = 10047;
inline constexpr int kWsaeAddrInUse = 10048;
inline constexpr int kWsaeAddrNotAvail = 10049;
inline constexpr int kWsaeNetDown = 10050;
inline constexpr int kWsaeNetUnreach = 10051;
inline constexpr int kWsaeNetReset = 10052;
inline constexpr int kWsaeConnAborted = 10053;
inline constexpr int kWsaeConnReset = 10054;
inline constexpr int kWsaeNoBufs = 10055;
inline constexpr int kWsaeIsConn = 10056;
inline constexpr int kWsaeNotConn = 10057;
inline constexpr int kWsaeShutdown = 10058;
inline constexpr int kWsaeTooManyRefs = 10059;
inline constexpr int kWsaeTimedOut = 10060;
inline constexpr int kWsaeConnRefused = 10061;
inline constexpr int kWsaeLoop = 10062;
inline constexpr int kWsaeNameTooLong = 10063;
inline constexpr int kWsaeHostDown = 10064;
inline constexpr int kWsaeHostUnreach = 10065;
inline constexpr int kWsaeNotEmpty = 10066;
inline constexpr int kWsaeUsers = 10068;
inline constexpr int kWsaeDQuot = 10069;
inline constexpr int kWsaeStale = 10070;
inline constexpr int kWsaeRemote = 10071;
inline constexpr int kWsaNotInitialised = 10093;
inline constexpr int kWsaSysCallFailure = 10107;
inline constexpr int kWsaHostNotFound = 11001;
inline constexpr int kWsaTryAgain = 11002;
inline constexpr int kWsaNoRecovery = 11003;
inline constexpr int kWsaNoData = 11004;

// Winsock's twin of an errno value of a datagram socket, the only kind the
// system opens: there ECONNREFUSED is the ICMP "port unreachable" of an
// earlier datagram, which Winsock reports as WSAECONNRESET. 0 stays 0. An
// errno with no socket twin (a file-system or process error) becomes
// WSASYSCALLFAILURE, never a number outside Winsock's own.
[[nodiscard]] int WinsockCodeFromErrno(int errno_value);

}  // namespace corvane::platform
