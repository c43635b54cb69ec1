// Opening an address with the desktop's opener.
#pragma once

#include <string>

// The address as the opener gets it: backslashes become slashes, and every
// run of slashes shrinks to one except the two after a scheme's colon (three
// there shrink to two).
std::string OS_NormaliseURL(const char* url);
// Opens an http, https or mailto address (any other protocol, a '"' or a
// control character is refused). 0 when the opener started; otherwise the
// reason goes to the release console, "Could not launch openUrl" is reported,
// and 1 is returned when the report returns.
double OS_OpenURL(const char* url);
