// The loader behind load_csv: a comma-separated file into a new ds grid.
#pragma once

// Reads the file (save area first, then the program folder) into a new ds grid
// of columns x rows, every cell a string, and returns its index; -1 when the
// file is in neither place or has no column.
int CSV_LoadToGrid(const char* fileName);
