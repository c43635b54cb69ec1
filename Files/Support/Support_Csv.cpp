/*
 * Turns a comma-separated text into grid cells: the raw text is parsed into a table, and each
 * parsed cell is then written through one reused value.
 */
#include "Files/Support/Support_Csv.h"

#include <cstddef>

#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/IO/FileAccess.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Csv.h"
#include "Platform/MemoryManager.h"

int CSV_LoadToGrid(const char* fileName) {
  if (!fileName) return -1;
  size_t size = 0;
  char* text = File_SaveExists(fileName) ? File_ReadSaveFile(fileName, &size) : nullptr;
  // Also reached when the save file exists but its read gives null.
  if (!text) text = File_ReadBundleFile(fileName, &size);
  if (!text) return -1;
  const CsvTable table = CSV_Parse(text, size);
  MEM_FREE(text);
  if (table.columns <= 0) return -1;
  const int rows = static_cast<int>(table.rows.size());
  const int index = DS_CreateGrid(table.columns, rows);
  CDS_Grid* grid = DS_Grid(index);
  RValue cell;
  RValue_SetUndefined(&cell);
  for (int y = 0; y < rows; y++) {
    const auto& cells = table.rows[static_cast<size_t>(y)];
    // Rows may be shorter than the table: with 3 columns and a row of 2 cells, column 2 keeps what
    // DS_CreateGrid put there.
    for (int x = 0; x < table.columns && x < static_cast<int>(cells.size()); x++) {
      const std::string& s = cells[static_cast<size_t>(x)];
      RValue_SetStringN(&cell, s.data(), static_cast<int32_t>(s.size()));
      grid->Set(x, y, &cell);
    }
  }
  RValue_Free(&cell);
  return index;
}
