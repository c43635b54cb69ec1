#include "Platform/EngineOptions.h"

EngineOptions g_EngineOptions;
