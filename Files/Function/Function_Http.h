// The http_* built-ins.
#pragma once

#include <cstdint>
#include <string>

// The header text of a ds map: one "name: value\r\n" line per entry. A
// "Content-Length" entry lowers *bodyLength to its value and is written with
// the result. False (and no text) when a name or value holds CR or LF; an
// index naming no map gives the empty text.
bool Http_HeadersFromMap(int32_t mapIndex, int32_t* bodyLength, std::string* out);
void Http_RegisterFunctions();
