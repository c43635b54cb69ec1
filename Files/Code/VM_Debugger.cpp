/*
 * Holds the debugger state the interpreter shares, with no debugger or string list set at start.
 */
#include "Files/Code/VM_Debugger.h"

DebugRunControl g_DebugRunControl;
const VMDebugger* g_VMDebugger = nullptr;
const std::vector<std::string>* g_VMSentStrings = nullptr;

const char* VM_SentString(int32_t index) {
  if (!g_VMSentStrings || index < 0 || size_t(index) >= g_VMSentStrings->size()) return nullptr;
  // The text is borrowed from the list's string and lasts only while that string is unchanged.
  return (*g_VMSentStrings)[size_t(index)].c_str();
}
