// Stand-in for the remote debugger link (see DebugLinkStub.h).
#include "Files/Stubs/DebugLinkStub.h"

bool g_DebugRestartPending = false;

std::vector<DebugLinkStubMessage>& DebugLinkStub_Messages() {
  static std::vector<DebugLinkStubMessage> messages;
  return messages;
}

void Debug_QueueMessage(const char* text, int32_t kind) {
  DebugLinkStub_Messages().push_back({text ? text : "", kind});
}
