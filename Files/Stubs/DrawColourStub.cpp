// Stand-in storage of the draw colours (see DrawColourStub.h).
#include "Files/Stubs/DrawColourStub.h"

uint32_t g_DrawColour = 0xFF000000u;
uint32_t g_DefaultDrawColour = 0xFF000000u;
