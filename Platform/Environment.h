// Process environment and platform answers.
#pragma once

// The variable's value as a new memory-manager text (caller frees it with
// MEM_FREE); null when the variable is unset or the name is null.
char* Platform_GetEnvironmentVariable(const char* name);

// Buffer and vertex-buffer writers keep no mirrored copy on this platform.
bool Platform_UsesBufferMirror();

// 0: the system answers as the desktop family's first member (os_type).
double OS_GetType();
// -1: no device kind (os_device).
double OS_GetDevice();
double OS_GetCPUDetails();
