// Folders, file listing, programs and the environment.
#pragma once

#include <string>

// Deletes the folder tree; symbolic links inside it are removed, never followed.
bool Directory_Destroy(const char* path);
// Starts a program with the words of `arguments` (no shell); true when it started.
bool File_RunProgram(const char* program, const char* arguments, const char* folder, bool wait);
bool File_ShellOpen(const char* file, const char* parameters, const char* folder);
void FileFind_Reset();
void Directory_RegisterFunctions();
void LoadCsv_RegisterFunctions();
