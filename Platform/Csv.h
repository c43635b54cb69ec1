// Comma-separated text: the parser behind load_csv (the loader into a ds grid
// is Files/Support/Support_Csv.h).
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
