// Stand-in for motion planning grids: none exists.
#include "Files/Motion/MotionGrid.h"

int32_t MPGrid_CountUsed() { return 0; }
