// STAND-IN for the remote debugger link, kept only until the networking issue
// lands: the restart it may have ordered and the messages queued for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A restart ordered through the debugger link is under way.
extern bool g_DebugRestartPending;
// Queues a text of the given kind for the debugger link.
void Debug_QueueMessage(const char* text, int32_t kind);

struct DebugLinkStubMessage {
  std::string text;
  int32_t kind;
};
std::vector<DebugLinkStubMessage>& DebugLinkStub_Messages();
