// DataFileWriter: builds a game data file (the "FORM" container and its chunks)
// in memory. Chunks appear in the order they are added; the string table is put
// where PlaceStrings() was called, else at the end when any string is used.
//
//   DataFileWriter w;
//   w.Header(h);
//   w.AddString("hello");
//   w.Code().Add("tsl_Script_a", {...});
//   auto bytes = w.Build();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/datafile/ChunkWriter.h"
#include "tools/datafile/CodeChunk.h"
#include "tools/datafile/FunctionChunk.h"
#include "tools/datafile/HeaderChunk.h"
#include "tools/datafile/IdListChunk.h"
#include "tools/datafile/RawChunk.h"
#include "tools/datafile/StringChunk.h"
#include "tools/datafile/VariableChunk.h"

namespace datafile {

class DataFileWriter {
 public:
  DataFileWriter();
  ~DataFileWriter();
  DataFileWriter(const DataFileWriter&) = delete;
  DataFileWriter& operator=(const DataFileWriter&) = delete;

  // Adds the header chunk (tag from the info: "GEN8", "GEN7" or "GENL").
  HeaderInfo& Header(const HeaderInfo& info);
  // A string in the string table; gives its index there. Texts referenced by
  // chunks through ChunkBuilder::TextRef are added on their own.
  int AddString(const std::string& text);
  // The chunk writers of this issue; each is added on first use.
  CodeChunkWriter& Code();
  FunctionChunkWriter& Functions();
  VariableChunkWriter& Variables();
  void Globals(const std::vector<uint32_t>& codeIds);   // "GLOB"
  void GameEnd(const std::vector<uint32_t>& codeIds);   // "GMEN"
  void AddRawChunk(const std::string& tag, const std::vector<uint8_t>& data);
  void PlaceStrings();
  // Any other chunk (later chunk kinds add their writers through this).
  template <typename T>
  T& AddChunk(std::unique_ptr<T> chunk) {
    T& ref = *chunk;
    m_chunks.push_back(std::move(chunk));
    return ref;
  }
  // The first chunk of that type, or null.
  template <typename T>
  T* Find() const {
    for (auto& c : m_chunks)
      if (auto* p = dynamic_cast<T*>(c.get())) return p;
    return nullptr;
  }

  WriterContext Context() const;
  // Lays out the file and resolves every reference.
  std::vector<uint8_t> Build() const;

 private:
  std::vector<std::unique_ptr<ChunkWriter>> m_chunks;
  std::vector<std::string> m_strings;
  bool m_stringsPlaced = false;
};

// Writes bytes to a file; true on success.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace datafile
