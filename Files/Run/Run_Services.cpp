// The services the run loop asks of the built-in function area.
#include "Files/Run/Run_Services.h"

RunServices g_RunServices;
