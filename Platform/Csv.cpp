/*
 * Cuts the text into lines first and then parses each line alone, so quote state never carries
 * over and a quoted cell cannot span lines. Rows may differ in width, as columns comes from the
 * first.
 */
#include "Platform/Csv.h"

namespace {

std::vector<std::string> ParseLine(const char* line, size_t length) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  bool atCellStart = true;
  for (size_t i = 0; i < length; ++i) {
    const char c = line[i];
    if (c == '"') {
      if (atCellStart) {
        quoted = true;
        atCellStart = false;
        continue;
      }
      // Tested before the closing quote, so "a""b",c gives the cells a"b and c.
      if (i + 1 < length && line[i + 1] == '"') {
        cell += '"';
        ++i;
        continue;
      }
      if (quoted && (i + 1 == length || line[i + 1] == ',')) {
        quoted = false;
        continue;
      }
      cell += c;  // a lone quote inside a cell is kept
      continue;
    }
    atCellStart = false;
    if (c == ',' && !quoted) {
      cells.push_back(std::move(cell));
      // A moved-from string has unspecified content, so it is emptied before reuse.
      cell.clear();
      atCellStart = true;
      continue;
    }
    cell += c;
  }
  cells.push_back(std::move(cell));
  return cells;
}

}  // namespace

CsvTable CSV_Parse(const char* text, size_t length) {
  CsvTable table;
  if (!text) return table;
  size_t start = 0;
  while (start < length) {
    size_t end = start;
    while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
    table.rows.push_back(ParseLine(text + start, end - start));
    // Steps onto the LF so that the pair ends one row instead of adding an empty one.
    if (end < length && text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  if (!table.rows.empty()) table.columns = int(table.rows.front().size());
  return table;
}
