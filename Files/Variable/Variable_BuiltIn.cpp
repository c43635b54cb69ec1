// The built-in variable table's set-up: the instance variables, then the
// global ones, registered with the table (Files/Code/BuiltinVariables.h); the
// interpreter is handed the world's target routines first.
#include "Files/Variable/Variable.h"
#include "Files/Variable/Variable_Globals.h"

void Variable_BuiltIn_Clear() {
  Variable_BuiltIn_ClearTable();
  Variable_Global_FreeFlags();
}

void Variable_BuiltIn_Init() {
  Variable_InstallWorldAccess();
  Variable_BuiltIn_Clear();
  Variable_BuiltIn_RegisterInstance();
  Variable_BuiltIn_RegisterGlobals();
}

void Variable_TearDown() {
  Variable_BuiltIn_Clear();
  Variable_FreeGameValues();
}
