// Comma-separated text: the parser and the loader behind load_csv.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct CsvTable {
  std::vector<std::vector<std::string>> rows;  // the cells of each line
  int columns = 0;  // 1 + the commas outside quotes of the first line; 0 without rows
};

// Splits the text into lines at "\r\n", "\r" or "\n" and each line into cells.
// A comma outside quotes ends a cell; a double quote at the start of a cell opens
// a quoted cell, and a double quote followed by a comma or the line's end closes
// it; two double quotes give one; commas inside quotes are kept. An empty line
// is a row with one empty cell; a line break at the very end opens no row, and
// an empty text has no rows.
CsvTable CSV_Parse(const char* text, size_t length);

// Reads the file (save area first, then the program folder) into a new ds grid
// of columns x rows and returns its index, or -1.
int CSV_LoadToGrid(const char* fileName);
