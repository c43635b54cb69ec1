// A code entry's debug lines, from the debug companion of the data file: its
// line table turned into the interpreter's rows (offset, line, debug unit name
// and that line's text) and its source text, which the frame carries while
// the entry runs (the debugger's stepping and the error report read them).
#pragma once

#include <string>
#include <vector>

#include "Files/Code/VMFrame.h"

struct CodeDebugLines {
  std::string text;                    // the entry's source text
  std::vector<int32_t> positions;      // source position of each row
  std::vector<std::string> names;      // debug unit of each row ("#line " name, else the entry's name)
  std::vector<std::string> lineTexts;  // the source line of each row
  std::vector<VMLineEntry> lines;      // the rows, ended by a row with offset -1
};

// Gives the entry its debug lines when the companion has a record for its
// code index; rows out of offset order are left out.
void Code_AttachDebugLines(CCode* code);
void Code_FreeDebugLines(CCode* code);
