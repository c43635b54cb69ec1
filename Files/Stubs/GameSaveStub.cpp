// Stand-in for saved games: no load can be queued, so none is performed.
#include "Files/IO/GameSave.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Saved games");
}  // namespace

void Game_PerformQueuedLoad() { s_standIn.Missing(); }
