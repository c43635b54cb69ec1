// The interpreter's checked loop chosen for a whole run: a debugger back end
// (Files/Code/VM_Debugger.h) that is connected and asks for nothing. While it
// is installed every bytecode run goes through the checked loop (each word
// decoded through the opcode table, the debugger's checks before it) instead
// of the prepared loop's decoded steps; no pause, step or break is ever asked,
// a break word runs as it stands, and an error goes to the error report as
// with no debugger. The checked-loop program (tests/support/entry/) installs
// it before the program starts; a test program run with
// TESSARO_TEST_LOOP=checked installs it before every test.
#pragma once

// Installs the back end in place of whatever debugger calls were installed.
void CheckedLoop_Install();

// Whether the environment asks for the checked loop (TESSARO_TEST_LOOP=checked).
bool CheckedLoop_Requested();
