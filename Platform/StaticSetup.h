// The ordered registry of static set-up and tear-down steps of engine globals.
// Set-up runs once per process before the entry's work; tear-downs run in
// reverse order of registration at exit.
#pragma once

void StaticSetup_Run();
void StaticSetup_TearDown();
