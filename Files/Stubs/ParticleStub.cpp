// Stand-in for the particle tables until particles are built: there are none.
#include "Files/Particle/Particle.h"
#include "Platform/Console.h"

void Particle_Init() {
  static bool noted = false;
  if (!noted) g_DebugConsole->Output("particles are not available in this build\n");
  noted = true;
}
