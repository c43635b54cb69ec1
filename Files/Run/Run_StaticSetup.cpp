#include "Files/Run/Run_StaticSetup.h"

#include "Files/Instance/Instance.h"
#include "Files/Run/Run_LanguageHooks.h"

void Instance_StaticSetup() {
  InstanceTable_Init();
  Run_InstallLanguageHooks();
}

void Instance_StaticTearDown() { InstanceTable_Free(); }
