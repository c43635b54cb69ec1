// The program with its bytecode run in the interpreter's checked loop: the
// shipped entry (Linux/Entry/Main.cpp, compiled into this program with its
// `main` renamed TessaroProgramMain) after the checked-loop back end is
// installed (support/CheckedLoop.h). The bytecode games' check runs every
// game through the program and through this one, and the two must print the
// same lines, end with the same exit code and report the same errors.
#include "support/CheckedLoop.h"

#undef main
int TessaroProgramMain(int argc, char** argv);

int main(int argc, char** argv) {
  CheckedLoop_Install();
  return TessaroProgramMain(argc, argv);
}
