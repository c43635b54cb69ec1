// Starting other programs: posix_spawn with an argv array, never a shell.
#pragma once

#include <string>
#include <vector>

// Splits an argument text into words: blanks separate them, double quotes
// group blanks into one word (the quotes are dropped). Nothing else is
// interpreted: no variables, globbing or redirection.
std::vector<std::string> Process_SplitArguments(const char* text);

// Starts `program` (looked up on PATH when it holds no '/') with the words of
// `arguments`, in `folder` (null: the current folder). With `wait` it polls
// every 50 ms, calling `pump` between polls, until the program ends. True when
// the program started.
bool Process_Run(const char* program, const char* arguments, const char* folder, bool wait, void (*pump)());

// Opens a file or address with the desktop's handler ("xdg-open"), the
// parameters as further argv words. True when the opener started and, after
// it ended, reported success.
bool Process_ShellOpen(const char* file, const char* parameters, const char* folder);

// Hands one target (an address or an absolute file path) to the desktop's
// opener ("xdg-open") as a single argv word, in `folder` (null: the current
// folder), without waiting for it. True when the opener started.
bool Process_Open(const char* target, const char* folder);

// The nice value a program priority level (-3 idle .. 3 time-critical) gives
// the calling thread; other levels are the normal priority (0).
int Process_PriorityNice(int level);
// Sets that nice value on the calling thread; a raise the process may not
// make (no privilege) leaves the priority as it was. False when refused.
bool Process_SetPriority(int level);
