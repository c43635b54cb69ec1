// Crash reports: when dumps are asked for ("-minidump", "-fullminidump",
// "-headless"), a fatal signal prints the script stack, writes "<GUID>.dmp"
// (signal, address and script stack; a full dump adds the native stack) into
// the "-minidumpdir" folder or the save area (the temporary folder when the
// game has no save area yet), and ends the process with exit code 1.
#pragma once

#include <cstddef>

// Writes the script stack, one entry a line, into out (at most size bytes,
// NUL-terminated) and returns the length. Called from the signal handler: it
// must not allocate or take locks.
using CrashStackWriter = size_t (*)(char* out, size_t size);
void CrashDump_SetScriptStackWriter(CrashStackWriter writer);

// The dump settings of the command line: whether a fatal signal writes a dump,
// whether it is a full one (native stack too) and the "-minidumpdir" folder
// (null or empty: the save area, else the temporary folder). A folder too
// long for a path is dropped.
void CrashDump_SetOptions(bool dumps, bool full, const char* folder);

// Installs the fatal-signal handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// when dumps are asked for or the process runs under a memory limit (ulimit -v
// or -d). Under a limit, a crash with at least three quarters of it in use is
// an allocation that failed inside a system library: "Out of memory: ..." on
// standard error and exit code 1 (with the dump first when dumps are on).
// Without dumps any other crash goes on as the system handles it.
void CrashDump_Install();

// Writes one dump file for the signal and address; the chosen path is copied to
// pathOut when given. False when the file could not be created.
bool CreateMiniDump(int signal, const void* address, char* pathOut = nullptr, size_t pathSize = 0);
