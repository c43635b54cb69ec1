// The operating-system facts behind the built-in variables os_version,
// browser_width and browser_height.
#pragma once

#include <cstdint>

// The kernel's major * 65536 + minor; -1 when it cannot be read.
int32_t OS_GetVersion();
// The size of the window's drawing area: the swap chain's once it has one,
// else the window's client area.
int32_t OS_GetBrowserWidth();
int32_t OS_GetBrowserHeight();
