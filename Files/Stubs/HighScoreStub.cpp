// Stand-in for the high-score table until the platform services are built.
#include "Files/Option/HighScore.h"
#include "Platform/Console.h"

void HighScore_Clear() {
  static bool noted = false;
  if (!noted) g_DebugConsole->Output("high scores are not available in this build\n");
  noted = true;
}
