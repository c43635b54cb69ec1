// What the system tells about itself: the kernel's version, the user's locale
// name and whether a network connection is up.
#pragma once

#include <string>

// The running kernel's release as major and minor number; false when it
// cannot be read.
bool SystemInfo_KernelVersion(int* major, int* minor);
// The user's locale name for messages ("da_DK.UTF-8"): the first set of
// LC_ALL, LC_MESSAGES and LANG; "" when none is set.
std::string SystemInfo_LocaleName();
// Whether an interface other than the loopback is up, running and has an
// address.
bool SystemInfo_IsNetworkConnected();
