// The machine's device identifier as the platform services hand it out: a
// keyed hash of the installation's machine id (the raw id never leaves the
// process), or "NOT SUPPORTED" when the id cannot be read.
#pragma once

// Stores a new memory-manager text in *holder (what it held before is not
// freed); the caller frees it.
void OS_GetInfo(char** holder);
// The identifier made from a machine id: HMAC-SHA1 keyed with the id over
// this runtime's fixed application text, as 40 lowercase hexadecimal digits
// and a terminator.
void OS_DeviceIdFrom(const char* machineId, char out[41]);
