/*
 * Answers three independent questions from the uname call, the environment and the list of network
 * interfaces. Nothing is kept between calls.
 */
#include "Linux/SystemInfo.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cstdlib>

bool SystemInfo_KernelVersion(int* major, int* minor) {
  utsname names{};
  if (uname(&names) != 0) return false;
  char* end = nullptr;
  const long a = std::strtol(names.release, &end, 10);
  // "6.8.0-generic" stops at the first dot with 6 read, then yields 8; a release without that dot
  // fails. Both outputs stay untouched on failure.
  if (end == names.release || *end != '.') return false;
  const char* second = end + 1;
  const long b = std::strtol(second, &end, 10);
  if (end == second || a < 0 || b < 0 || a > 0x7FFF || b > 0xFFFF) return false;
  *major = int(a);
  *minor = int(b);
  return true;
}

std::string SystemInfo_LocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

bool SystemInfo_IsNetworkConnected() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  for (const ifaddrs* a = list; a && !connected; a = a->ifa_next) {
    // An interface without an address has a null ifa_addr, so this test must come before sa_family
    // is read.
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
    if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING)) continue;
    const int family = a->ifa_addr->sa_family;
    connected = family == AF_INET || family == AF_INET6;
  }
  freeifaddrs(list);
  return connected;
}
