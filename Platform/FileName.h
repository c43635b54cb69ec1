// The parts of a file name: its name after the last '\\' or '/', its
// extension from the last '.', and a drive letter with its ':'.
#pragma once

#include <string>

// The text after the last separator (the whole text without one); null gives "".
std::string File_GetName(const char* name);
// The text from the last '.' on, the dot included ("" without one).
std::string File_GetExtension(const char* name);
// "X:" when the name starts with a letter and ':', else "".
std::string File_GetDrive(const char* name);
