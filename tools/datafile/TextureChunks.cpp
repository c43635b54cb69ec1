/*
 * Writes the texture chunks: pages with their images, the rectangles on those pages, the groups
 * that list which assets belong together, and the embedded images. A list of offsets is reserved
 * first and filled in once the position of each record is reached. Page rectangles also get a
 * label by index, through which the embedded images find them in another chunk.
 */
#include "tools/datafile/TextureChunks.h"

#include <array>
#include <cstdint>

namespace datafile {

namespace {

// A record's name: a text reference, or 0 for none.
void NameRef(ChunkBuilder& out, const std::optional<std::string>& text) {
  if (text) out.TextRef(*text);
  else out.U32(0);
}

void List(ChunkBuilder& out, const std::vector<uint32_t>& items) {
  out.U32(static_cast<uint32_t>(items.size()));
  for (uint32_t v : items) out.U32(v);
}

}  // namespace

void TexturePagesWriter::Write(ChunkBuilder& out, const WriterContext& ctx) const {
  out.U32(static_cast<uint32_t>(pages.size()));
  std::vector<size_t> records;
  for (size_t i = 0; i < pages.size(); ++i) records.push_back(out.ChunkOffsetPlaceholder());
  // Positions of the image offset words, one per page, so that the second loop can use the same
  // index. SIZE_MAX stands for a page without an image and is never used as a position.
  std::vector<size_t> images;
  for (size_t i = 0; i < pages.size(); ++i) {
    out.SetChunkOffsetRef(records[i], out.Size());
    out.U32(pages[i].flags);
    if (ctx.layerMode) out.U32(pages[i].mipLimit);
    // Each record gets exactly one image word: the placeholder here, or the plain 0 from the next
    // line.
    images.push_back(pages[i].image.empty() ? SIZE_MAX : out.ChunkOffsetPlaceholder());
    if (pages[i].image.empty()) out.U32(0);
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].image.empty()) continue;
    // The padding must precede the offset, which has to name the image's first byte.
    out.Align(16);
    out.SetChunkOffsetRef(images[i], out.Size());
    out.Bytes(pages[i].image.data(), pages[i].image.size());
  }
}

void TexturePageEntriesWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(static_cast<uint32_t>(entries.size()));
  std::vector<size_t> slots;
  for (size_t i = 0; i < entries.size(); ++i) slots.push_back(out.ChunkOffsetPlaceholder());
  for (size_t i = 0; i < entries.size(); ++i) {
    const TPageEntryRecord& e = entries[i];
    out.SetChunkOffsetRef(slots[i], out.Size());
    out.Label(EntryLabel(static_cast<int>(i)));
    // The order of this list is the layout of the entry, 22 bytes in all. The cast keeps the bits,
    // so -1 is stored as 0xFFFF.
    for (int16_t v : {e.x, e.y, e.w, e.h, e.xOffset, e.yOffset, e.cropWidth, e.cropHeight, e.fullWidth, e.fullHeight,
                      e.page})
      out.U16(static_cast<uint16_t>(v));
  }
}

void TextureGroupsWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(version);
  out.U32(static_cast<uint32_t>(groups.size()));
  std::vector<size_t> slots;
  for (size_t i = 0; i < groups.size(); ++i) slots.push_back(out.ChunkOffsetPlaceholder());
  // Five list offsets per group, kept until the lists themselves are written after the last
  // group's header.
  std::vector<std::array<size_t, 5>> lists(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    out.SetChunkOffsetRef(slots[i], out.Size());
    NameRef(out, groups[i].name);
    for (size_t k = 0; k < 5; ++k) lists[i][k] = out.ChunkOffsetPlaceholder();
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    const TextureGroupRecord& g = groups[i];
    // This order must match the five offsets reserved above. An empty list still gets an offset
    // and a count of 0.
    const std::vector<uint32_t>* all[5] = {&g.pages, &g.sprites, &g.skeletonSprites, &g.fonts, &g.tilesets};
    for (size_t k = 0; k < 5; ++k) {
      out.SetChunkOffsetRef(lists[i][k], out.Size());
      List(out, *all[k]);
    }
  }
}

void EmbeddedImagesWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(version);
  out.U32(static_cast<uint32_t>(images.size()));
  for (const EmbeddedImageRecord& e : images) {
    NameRef(out, e.name);
    if (e.entry >= 0) out.LabelRef(TexturePageEntriesWriter::EntryLabel(e.entry));
    else out.U32(0);
  }
}

std::vector<uint8_t> RawImageBlock(uint32_t width, uint32_t height, uint32_t kind, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  // Words go out low byte first, so the magic becomes the bytes 52 41 57 20, "RAW ".
  for (uint32_t v : {0x20574152u, width, height, kind})
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

}  // namespace datafile
