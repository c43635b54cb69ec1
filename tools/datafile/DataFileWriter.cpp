/*
 * Owns the chunk writers and turns them into one finished file. Build has each writer fill its own
 * ChunkBuilder, gathers the texts they refer to into a string table, joins the chunks, and then
 * resolves the references through FilePatcher. The writers' Patch calls come last, when every
 * label has an absolute offset. Build changes no member, so chunks and strings have to be added
 * before it is called.
 */
#include "tools/datafile/DataFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace datafile {

uint32_t FilePatcher::Label(const std::string& name) const {
  auto it = m_labels.find(name);
  if (it == m_labels.end()) throw std::runtime_error("data file writer: no label " + name);
  return it->second;
}

uint32_t FilePatcher::ReadU32(uint32_t at) const {
  // Widening before the addition keeps an offset near the 32-bit limit from wrapping past the
  // check where size_t is 64 bits.
  if (static_cast<size_t>(at) + 4 > m_bytes.size()) throw std::runtime_error("data file writer: patch outside the file");
  return uint32_t(m_bytes[at]) | uint32_t(m_bytes[at + 1]) << 8 | uint32_t(m_bytes[at + 2]) << 16 |
         uint32_t(m_bytes[at + 3]) << 24;
}

void FilePatcher::WriteU32(uint32_t at, uint32_t v) {
  if (static_cast<size_t>(at) + 4 > m_bytes.size()) throw std::runtime_error("data file writer: patch outside the file");
  for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

DataFileWriter::DataFileWriter() = default;
DataFileWriter::~DataFileWriter() = default;

// The returned reference stays valid as chunks are added, since the list holds pointers to the
// writers. Edits made through it before Build reach the file and Context().
HeaderInfo& DataFileWriter::Header(const HeaderInfo& info) {
  return AddChunk(std::make_unique<HeaderChunkWriter>(info)).info;
}

// A repeated text gives its first index. These indices hold in the built file because Build starts
// the table with this list and appends other texts after it.
int DataFileWriter::AddString(const std::string& text) {
  auto it = std::find(m_strings.begin(), m_strings.end(), text);
  if (it != m_strings.end()) return static_cast<int>(it - m_strings.begin());
  m_strings.push_back(text);
  return static_cast<int>(m_strings.size()) - 1;
}

CodeChunkWriter& DataFileWriter::Code() {
  if (auto* c = Find<CodeChunkWriter>()) return *c;
  return AddChunk(std::make_unique<CodeChunkWriter>());
}

FunctionChunkWriter& DataFileWriter::Functions() {
  if (auto* c = Find<FunctionChunkWriter>()) return *c;
  return AddChunk(std::make_unique<FunctionChunkWriter>());
}

VariableChunkWriter& DataFileWriter::Variables() {
  if (auto* c = Find<VariableChunkWriter>()) return *c;
  return AddChunk(std::make_unique<VariableChunkWriter>());
}

// Unlike Code(), each call appends a new chunk.
void DataFileWriter::Globals(const std::vector<uint32_t>& codeIds) {
  AddChunk(std::make_unique<IdListChunkWriter>("GLOB", codeIds));
}

void DataFileWriter::GameEnd(const std::vector<uint32_t>& codeIds) {
  AddChunk(std::make_unique<IdListChunkWriter>("GMEN", codeIds));
}

void DataFileWriter::AddRawChunk(const std::string& tag, const std::vector<uint8_t>& data) {
  AddChunk(std::make_unique<RawChunkWriter>(tag, data));
}

// Only reserves the table's place among the chunks; Build supplies the contents. Later calls do
// nothing.
void DataFileWriter::PlaceStrings() {
  if (m_stringsPlaced) return;
  m_stringsPlaced = true;
  AddChunk(std::make_unique<StringChunkWriter>());
}

// Without a header the WriterContext defaults apply: version 17 and layer mode.
WriterContext DataFileWriter::Context() const {
  WriterContext ctx;
  if (auto* h = Find<HeaderChunkWriter>()) {
    ctx.bytecodeVersion = h->info.bytecodeVersion;
    ctx.layerMode = h->info.major > 1;
  }
  return ctx;
}

std::vector<uint8_t> DataFileWriter::Build() const {
  const WriterContext ctx = Context();
  // Every chunk but the string table first; the strings they name go to the table.
  std::vector<ChunkBuilder> builders(m_chunks.size());
  std::vector<const ChunkWriter*> order;
  int stringSlot = -1;
  for (size_t i = 0; i < m_chunks.size(); ++i) {
    order.push_back(m_chunks[i].get());
    // The table can't be written yet, because chunks after it may still name new texts. Its
    // builder stays empty until all the others are done.
    if (dynamic_cast<const StringChunkWriter*>(m_chunks[i].get())) {
      stringSlot = static_cast<int>(i);
      continue;
    }
    m_chunks[i]->Write(builders[i], ctx);
  }
  StringChunkWriter table;
  table.strings = m_strings;
  for (auto& b : builders)
    for (auto& r : b.Refs())
      if (r.kind == ChunkBuilder::RefKind::Text &&
          std::find(table.strings.begin(), table.strings.end(), r.name) == table.strings.end())
        table.strings.push_back(r.name);
  // No place was reserved, so the table goes last. builders and order grow together because the
  // layout loop pairs them by index.
  if (stringSlot < 0 && !table.strings.empty()) {
    builders.emplace_back();
    order.push_back(&table);
    stringSlot = static_cast<int>(builders.size()) - 1;
  }
  if (stringSlot >= 0) table.Write(builders[stringSlot], ctx);

  // Layout.
  std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  std::vector<size_t> starts;
  std::map<std::string, uint32_t> labels;
  for (size_t i = 0; i < builders.size(); ++i) {
    std::string tag = order[i]->Tag();
    // The tag must fill exactly four bytes so that the chunk header is always eight.
    tag.resize(4, ' ');
    file.insert(file.end(), tag.begin(), tag.end());
    const uint32_t n = static_cast<uint32_t>(builders[i].Size());
    for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(n >> (8 * k)));
    starts.push_back(file.size());
    file.insert(file.end(), builders[i].BytesRef().begin(), builders[i].BytesRef().end());
    // Labels turn from chunk positions into absolute offsets. If a name is defined twice, emplace
    // keeps the first.
    for (auto& l : builders[i].Labels()) labels.emplace(l.name, static_cast<uint32_t>(starts[i] + l.at));
  }
  // The container length leaves out its own tag and length word, hence the 8.
  const uint32_t total = static_cast<uint32_t>(file.size() - 8);
  for (int k = 0; k < 4; ++k) file[4 + k] = static_cast<uint8_t>(total >> (8 * k));

  FilePatcher patcher(file, labels);
  // Runs after the whole layout because a reference may point into a later chunk.
  for (size_t i = 0; i < builders.size(); ++i) {
    for (auto& r : builders[i].Refs()) {
      const uint32_t at = static_cast<uint32_t>(starts[i] + r.at);
      switch (r.kind) {
        case ChunkBuilder::RefKind::Text:
          patcher.WriteU32(at, patcher.Label(TextLabel(r.name)));
          break;
        case ChunkBuilder::RefKind::Label:
          patcher.WriteU32(at, static_cast<uint32_t>(patcher.Label(r.name) + r.value));
          break;
        case ChunkBuilder::RefKind::ChunkOffset:
          // With chunk data starting at 16, a reference at 12 to position 40 writes 56 into the
          // word at 28.
          patcher.WriteU32(at, static_cast<uint32_t>(starts[i] + r.value));
          break;
        case ChunkBuilder::RefKind::LabelDelta:
          patcher.WriteU32(at, static_cast<uint32_t>(int64_t(patcher.Label(r.name)) + r.value - int64_t(at)));
          break;
      }
    }
  }
  // Patch sees a file whose references are already resolved, so the bytes it writes are final
  // unless a later chunk's Patch changes them.
  for (size_t i = 0; i < builders.size(); ++i) order[i]->Patch(patcher, ctx);
  return file;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so the file is closed even after a short write; its result
  // also catches buffered data that could not be written.
  return std::fclose(f) == 0 && ok;
}

}  // namespace datafile
