/*
 * Defines the shared settings with constant start-up values, which therefore hold before any
 * constructor of a global runs.
 */
#include "Platform/EngineSettings.h"

bool g_OutputToFile = false;
char* g_OutputFileName = nullptr;
bool g_DebugOutputToFile = false;
char* g_DebugOutputFileName = nullptr;
bool g_OutputDebugString = false;
bool g_DebuggerConnected = false;
int g_DataFileMajorVersion = 0;
bool g_LayerMode = false;
bool g_HeadlessRun = false;
bool g_ErrorDialogsEnabled = true;
bool g_CodeExecutionEnabled = true;
bool g_AbortOnAllErrors = false;
