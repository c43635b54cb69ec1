// Stand-in for skeleton sprites: no skeleton is loaded, so the loader met no
// errors.
#include "Files/Animation/SkeletonAnimation_Class.h"

int32_t SkeletonAnimation_ErrorCount() { return 0; }
const char* SkeletonAnimation_LastError() { return ""; }
