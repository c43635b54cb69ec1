/*
 * Makes the instance table at static set-up and frees it at tear-down.
 */
#include "Files/Run/Run_StaticSetup.h"

#include "Files/Instance/Instance.h"

void Instance_StaticSetup() {
  InstanceTable_Init();
}

void Instance_StaticTearDown() { InstanceTable_Free(); }
