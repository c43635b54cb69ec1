// The socket layer as the networking code sees it: the one-time start, host
// resolution to IPv4, the texts of socket error codes, and the settings and
// result that every connect shares.
#pragma once

#include <cstdint>

#include "Linux/Net/NetSocket.h"

// Set by the callers of Network_Init right after they call it.
extern bool g_NetworkStarted;
// The result of the last connect attempt, or the resolver's error code after
// a failed resolution.
extern int32_t g_NetworkLastResult;
// Connect timeout in milliseconds (50000) and the non-blocking-connect switch
// (off); set by network_set_config.
extern int32_t g_NetworkConnectTimeout;
extern bool g_NetworkNonBlocking;

// Always 0. Nothing to start on this system.
int32_t Network_Init();
// "localhost" (exactly) is 127.0.0.1, dotted text is read directly, anything
// else goes to the system resolver. False when the host cannot be resolved.
bool Network_ResolveAddress(const char* host, NetAddress* out);
// The resolved address as "%d.%d.%d.%d" in a new 16-byte memory-manager text,
// or null.
char* Network_ResolveToText(const char* host);
// Prints the text of the calling thread's last socket error on the release
// console; codes without a text print nothing.
void Network_ErrorText();
// The text of a code, or null.
const char* Network_ErrorTextOf(int32_t code);
