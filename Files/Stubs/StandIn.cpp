// The notices of the stand-ins (see StandIn.h).
#include "Files/Stubs/StandIn.h"

#include <cstring>

#include "Files/Code/Error.h"
#include "Platform/Console.h"

void StandIn::Announce() const { g_DebugConsole->Output("%s: not available in this build\n", m_subsystem); }

bool StandIn::IgnoreChunk(const char* tag) {
  // Slots fill from the front, so a null one means the tag is new. The reference lets the
  // assignment store into the array; only the pointer is kept, so the tag's text must outlive it.
  for (const char*& noted : m_chunks) {
    if (noted && std::strcmp(noted, tag) == 0) return true;
    if (!noted) {
      noted = tag;
      break;
    }
  }
  g_DebugConsole->Output("%s: not available in this build, chunk %s ignored\n", m_subsystem, tag);
  return true;
}

void StandIn::MissingBuiltin(const char* name) {
  Error_Report("%s: not available in this build (%s)", name, m_subsystem);
}
