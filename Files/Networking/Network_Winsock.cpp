/*
 * Turns host names into IPv4 addresses and socket error codes into printable text, and holds the
 * settings and last result shared by connects. Network_ResolveToText builds on
 * Network_ResolveAddress, which asks the system resolver only when the simpler forms do not match.
 * Network_ErrorText looks up the current thread's last error with Network_ErrorTextOf.
 */
#include "Files/Networking/Network_Winsock.h"

#include <cstring>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

bool g_NetworkStarted = false;
int32_t g_NetworkLastResult = 0;
int32_t g_NetworkConnectTimeout = 50000;
bool g_NetworkNonBlocking = false;

namespace {

struct ErrorTextRow {
  int32_t code;
  const char* text;
};

// Each text ends with its own line break, so callers print it as it stands. The table is searched
// from the top.
constexpr ErrorTextRow kErrorTexts[] = {
    {NET_EINTR, "Error (WSAEINTR): interrupted system call\n"},
    {NET_EBADF, "Error (WSAEBADF): bad file number\n"},
    {NET_EACCES, "Error (WSAEACCES): permission denied\n"},
    {NET_EFAULT, "Error (WSAEFAULT): bad address\n"},
    {NET_EINVAL, "Error (WSAEINVAL): invalid argument\n"},
    {NET_EMFILE, "Error (WSAEMFILE): too many open files\n"},
    {NET_EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {NET_EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {NET_EALREADY, "Error (WSAEALREADY): operation already in progress\n"},
    {NET_ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {NET_EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {NET_EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {NET_EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {NET_EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {NET_ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {NET_ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
    {NET_SERVICE_NOT_FOUND, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
};

}  // namespace

int32_t Network_Init() { return 0; }

bool Network_ResolveAddress(const char* host, NetAddress* out) {
  *out = NetAddress{};
  if (!host) return false;
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  uint32_t address = 0;
  if (Net_ParseDotted(host, &address)) {
    out->address = address;
    return true;
  }
  const int32_t rc = Net_ResolveHost(host, &address);
  if (rc != 0) {
    // Only a resolver failure changes the shared result; a null host or a success leaves it as it
    // was.
    g_NetworkLastResult = rc;
    return false;
  }
  out->address = address;
  return true;
}

char* Network_ResolveToText(const char* host) {
  NetAddress a;
  if (!Network_ResolveAddress(host, &a)) return nullptr;
  char* text = static_cast<char*>(MEM_ALLOC_CLEAR(16));
  Net_FormatDotted(a.address, text, 16);
  return text;
}

const char* Network_ErrorTextOf(int32_t code) {
  for (const ErrorTextRow& row : kErrorTexts)
    if (row.code == code) return row.text;
  return nullptr;
}

void Network_ErrorText() {
  // Reads the thread's latest error, so call this straight after the failed operation, before
  // another socket call can replace it.
  const char* text = Network_ErrorTextOf(Net_LastError());
  if (text) g_ReleaseConsole->Output("%s", text);
}
