/*
 * Turns a code entry's debug record into the row table and source text used while it runs.
 * Attaching drops earlier lines, then completes all strings before making the rows that point into
 * them; the entry holds the result until Code_FreeDebugLines.
 */
#include "Files/Code/CodeDebugLines.h"

#include "Files/Code/CodeLineTable.h"
#include "Files/Code/DebugInfo.h"

void Code_AttachDebugLines(CCode* code) {
  if (!code) return;
  Code_FreeDebugLines(code);
  std::vector<int32_t> words;
  std::string text;
  if (!GameData_DebugRecord(code->m_index, &words, &text)) return;
  auto* d = new CodeDebugLines();
  d->text = std::move(text);
  std::vector<DebugLineEntry> rows;
  // Words are taken in pairs and a lone last word is ignored. Offsets 0, 8, 8, 20 leave rows at 0,
  // 8 and 20.
  for (size_t i = 0; i + 1 < words.size(); i += 2) {
    const DebugLineEntry row{words[i], words[i + 1]};
    // The rows must rise with the offset: a lookup takes the last row at or below it.
    if (row.offset < 0 || (!rows.empty() && row.offset <= rows.back().offset)) continue;
    rows.push_back(row);
  }
  const char* codeName = code->m_name ? code->m_name : "";
  std::vector<int32_t> lineNumbers;
  for (const DebugLineEntry& row : rows) {
    std::string name;
    lineNumbers.push_back(DebugInfo_MapSourceLine(&row, d->text.c_str(), &name));
    d->names.push_back(name.empty() ? codeName : name);
    d->lineTexts.push_back(DebugInfo_GetSourceLine(&row, d->text.c_str()));
    d->positions.push_back(row.position);
  }
  // The texts are complete: their pointers stay put from here on.
  for (size_t i = 0; i < rows.size(); ++i)
    d->lines.push_back(VMLineEntry{rows[i].offset, lineNumbers[i], d->names[i].c_str(), d->lineTexts[i].c_str()});
  // The entry gets a bare row pointer without a count, so offset -1 marks the end.
  d->lines.push_back(VMLineEntry{-1, 0, nullptr, nullptr});
  code->m_debugLines = d;
  code->m_lines = d->lines.data();
  code->m_source = d->text.c_str();
  code->m_text = code->m_source;
}

void Code_FreeDebugLines(CCode* code) {
  if (!code || !code->m_debugLines) return;
  // The text dies with the lines, so the entry's pointers to it are reset first; a source text
  // from elsewhere stays.
  if (code->m_source == code->m_debugLines->text.c_str()) code->m_source = code->m_text = "";
  delete code->m_debugLines;
  code->m_debugLines = nullptr;
  code->m_lines = nullptr;
}
