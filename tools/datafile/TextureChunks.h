// The texture chunks:
//   "TXTR": u32 N, N u32 page-record offsets; a record {u32 flags, [u32 mip
//           level limit in layer mode,] u32 image offset (0: no image)}; the
//           images (PNG files or 'RAW ' blocks) follow the records.
//   "TPAG": u32 N, N u32 entry offsets; an entry is eleven i16 {x, y, w, h,
//           x offset, y offset, crop w, crop h, full w, full h, page}.
//   "TGIN": u32 version, u32 N, N u32 group offsets; a group {name, page list,
//           sprite list, skeleton-sprite list, font list, tileset list}, each
//           list {u32 count, count u32 indices}.
//   "EMBI": u32 version, u32 N, N pairs {name, TPAG entry offset}.
// Names are offsets of NUL-terminated texts (their first byte), laid out at
// the end of their chunk.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct TexturePageRecord {
  uint32_t flags = 1;       // bit 0: may be reduced by the global texture scale
  uint32_t mipLimit = 0;    // written in layer mode only
  std::vector<uint8_t> image;  // empty: the record's image offset is 0
};

class TexturePagesWriter final : public ChunkWriter {
 public:
  int Add(const TexturePageRecord& page) {
    pages.push_back(page);
    return static_cast<int>(pages.size()) - 1;
  }
  std::vector<TexturePageRecord> pages;
  std::string Tag() const override { return "TXTR"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

struct TPageEntryRecord {
  int16_t x = 0, y = 0, w = 0, h = 0;
  int16_t xOffset = 0, yOffset = 0, cropWidth = 0, cropHeight = 0;
  int16_t fullWidth = 0, fullHeight = 0;
  int16_t page = 0;
};

// Each entry gets the label "tpag:<index>" (for "EMBI" and asset records).
class TexturePageEntriesWriter final : public ChunkWriter {
 public:
  int Add(const TPageEntryRecord& entry) {
    entries.push_back(entry);
    return static_cast<int>(entries.size()) - 1;
  }
  static std::string EntryLabel(int index) { return "tpag:" + std::to_string(index); }
  std::vector<TPageEntryRecord> entries;
  std::string Tag() const override { return "TPAG"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

struct TextureGroupRecord {
  std::optional<std::string> name;
  std::vector<uint32_t> pages, sprites, skeletonSprites, fonts, tilesets;
};

class TextureGroupsWriter final : public ChunkWriter {
 public:
  uint32_t version = 1;
  std::vector<TextureGroupRecord> groups;
  std::string Tag() const override { return "TGIN"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

struct EmbeddedImageRecord {
  std::optional<std::string> name;
  int entry = -1;  // index of a "TPAG" entry; -1 writes 0
};

class EmbeddedImagesWriter final : public ChunkWriter {
 public:
  uint32_t version = 1;
  std::vector<EmbeddedImageRecord> images;
  std::string Tag() const override { return "EMBI"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

// A 'RAW ' image block: magic, width, height, kind, then the pixels (32-bit
// RGBA words, or 16-bit 5:6:5 words for kind 1).
std::vector<uint8_t> RawImageBlock(uint32_t width, uint32_t height, uint32_t kind, const std::vector<uint8_t>& pixels);

}  // namespace datafile
