// The instance layer's services to the language built-ins (instance lookup,
// event calls, event_inherited, alarms).
#pragma once

// Fills the instance entries of g_LanguageBuiltinHooks.
void Run_InstallLanguageHooks();
