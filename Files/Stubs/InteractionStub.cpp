// Stand-in for the interaction family and the high-score table: no table is
// read or written, and the family registers no built-ins.
#include "Files/Function/Function_Families.h"
#include "Files/Option/HighScore.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Dialogs and high scores");
}  // namespace

void HighScore_Load() { s_standIn.Missing(); }
void HighScore_Save() { s_standIn.Missing(); }
void HighScore_Clear() { s_standIn.Missing(); }
void InitInteractionFunctions() { s_standIn.Missing(); }
