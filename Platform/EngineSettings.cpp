#include "Platform/EngineSettings.h"

bool g_HeadlessRun = false;
bool g_ErrorDialogsEnabled = true;
bool g_CodeExecutionEnabled = true;
bool g_AbortOnAllErrors = false;
