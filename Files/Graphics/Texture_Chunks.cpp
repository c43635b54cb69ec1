// The data file's texture chunks: pages ("TXTR"), page entries ("TPAG"),
// texture groups ("TGIN") and embedded images ("EMBI"). Every offset is
// checked against the loaded file before it is used; a malformed chunk fails
// the load with a clear text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Platform/GameData.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"

namespace {

std::vector<int> s_pageSlots;                   // page number -> slot (-1: none)
uint32_t s_pageTable = 0;                       // the slot table's generation they belong to
// While false, page entries and groups keep the page numbers from the file; Texture_LoadChunk
// converts them once slots exist.
bool s_pagesLoaded = false;
// Points at the chunk handed to the loader and is not owned; Texture_ResetChunks forgets it.
uint8_t* s_tpag = nullptr;                      // the remembered "TPAG" chunk
uint32_t s_tpagLength = 0;
// Guards against a second pass, which would take the slots already written for page numbers.
bool s_tpagRewritten = false;
std::vector<TextureGroup> s_groups;
// One flag per entry of s_groups, at the same index; the two are replaced and cleared together.
std::vector<bool> s_groupRemapped;
std::vector<EmbeddedImage> s_embedded;
std::vector<uintptr_t> s_entryAddresses;        // sorted addresses of every loaded entry
bool s_entryAddressesValid = false;

// The file offset of a byte inside the loaded block.
uint64_t OffsetOf(const uint8_t* p) { return static_cast<uint64_t>(p - g_GameData.data); }

// True when [offset, offset + bytes) lies inside the loaded file.
bool InFile(uint64_t offset, uint64_t bytes) {
  // The offset is compared first so that the subtraction cannot wrap. In a 100-byte file, 4 bytes
  // at offset 96 pass and 5 bytes fail.
  return g_GameData.data && offset <= g_GameData.size && bytes <= g_GameData.size - offset;
}

// A counted list of 32-bit words at a file offset: its count and first word.
bool ReadList(uint32_t offset, const char* what, uint32_t* count, const uint8_t** words) {
  if (!InFile(offset, 4)) return GameData_Fail("%s list at %u lies outside the file", what, offset);
  const uint32_t n = Bytes_U32(g_GameData.data + offset);
  // The 64-bit sums keep a huge count from wrapping round to a small byte length that would pass
  // the test.
  if (!InFile(uint64_t{offset} + 4, uint64_t{n} * 4)) return GameData_Fail("%s list at %u runs past the end of the file", what, offset);
  *count = n;
  *words = g_GameData.data + offset + 4;
  return true;
}

// The result points into the loaded file, so writing through it changes the loaded data. Offset
// zero stands for no entry and gives null, as does an entry that would run past the end.
TPageEntry* EntryAt(uint32_t offset) {
  if (offset == 0 || !InFile(offset, sizeof(TPageEntry))) return nullptr;
  return reinterpret_cast<TPageEntry*>(g_GameData.data + offset);
}

// Turns the page numbers of the remembered "TPAG" entries into slots, once.
void RewriteEntries() {
  // Both the page and the page-entry loaders call this, so the chunks may come in either order:
  // the first call returns here and the second does the work.
  if (!s_tpag || !s_pagesLoaded || s_tpagRewritten) return;
  s_tpagRewritten = true;
  const uint32_t count = Bytes_U32(s_tpag);
  for (uint32_t i = 0; i < count; ++i) {
    TPageEntry* e = EntryAt(Bytes_U32(s_tpag + 4 + 4 * static_cast<size_t>(i)));
    if (!e) continue;
    const int page = e->tp;
    // An entry with a page number outside the table keeps that number; the loop reports it and
    // goes on.
    if (page < 0 || page >= static_cast<int>(s_pageSlots.size())) {
      g_ReleaseConsole->Output("what!!!!\n");
      continue;
    }
    // With slots {5, -1, 6}, an entry for page 2 now holds 6 and one for page 1 holds -1, meaning
    // no texture.
    e->tp = static_cast<int16_t>(s_pageSlots[static_cast<size_t>(page)]);
  }
}

// Frees the slots of the last pages (unless the slot table was emptied since).
void FreePages() {
  // After the slot table is emptied, the same numbers may belong to other textures, and freeing
  // them here would destroy those. Entries of -1 are ignored by GR_Texture_Free.
  if (s_pageTable == GR_Texture_TableGeneration())
    for (int slot : s_pageSlots) GR_Texture_Free(slot);
  s_pageSlots.clear();
}

// The sorted addresses of the "TPAG" and "EMBI" entries (made on first use).
void BuildEntryAddresses() {
  // Rebuilt from nothing, since the entries of a replaced chunk must no longer be accepted as
  // handles.
  s_entryAddresses.clear();
  if (s_tpag) {
    const uint32_t count = Bytes_U32(s_tpag);
    for (uint32_t i = 0; i < count; ++i)
      if (TPageEntry* e = EntryAt(Bytes_U32(s_tpag + 4 + 4 * static_cast<size_t>(i))))
        s_entryAddresses.push_back(reinterpret_cast<uintptr_t>(e));
  }
  for (const EmbeddedImage& image : s_embedded)
    if (image.entry) s_entryAddresses.push_back(reinterpret_cast<uintptr_t>(image.entry));
  std::sort(s_entryAddresses.begin(), s_entryAddresses.end());
  // The same entry can be named more than once, for example by both chunks. std::unique removes
  // neighbours that are equal, so it has to follow the sort.
  s_entryAddresses.erase(std::unique(s_entryAddresses.begin(), s_entryAddresses.end()), s_entryAddresses.end());
  s_entryAddressesValid = true;
}

void FreeGroups() {
  // The texture arrays are made with new[] in TextureGroup_LoadChunk and have to be deleted before
  // the vector forgets their pointers.
  for (TextureGroup& g : s_groups) delete[] g.textures;
  s_groups.clear();
  s_groupRemapped.clear();
}

}  // namespace

// ---------------------------------------------------------------------------
void Texture_ResetChunks() {
  // Slots go back to the table while their numbers are still known. The rest drops what was
  // remembered from the file, so no lookup here returns an entry or group of the old data.
  FreePages();
  s_pagesLoaded = false;
  s_tpag = nullptr;
  s_tpagLength = 0;
  s_tpagRewritten = false;
  FreeGroups();
  s_embedded.clear();
  s_entryAddresses.clear();
  s_entryAddressesValid = false;
}

int Texture_PageCount() { return static_cast<int>(s_pageSlots.size()); }
int Texture_PageSlot(int page) {
  // -1 covers both a page number outside the table and a page that has no texture.
  return page >= 0 && page < Texture_PageCount() ? s_pageSlots[static_cast<size_t>(page)] : -1;
}

bool TexturePage_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t*) {
  if (length < 4) return GameData_Fail("the texture-page list is too short");
  const uint32_t n = Bytes_U32(chunk);
  // Dividing the length avoids overflow in count * 4. A 20-byte chunk has room for (20 - 4) / 4 =
  // 4 offsets.
  if (n > (length - 4) / 4) return GameData_Fail("the texture-page list holds fewer entries than it counts");
  s_tpag = chunk;
  s_tpagLength = length;
  s_tpagRewritten = false;
  // The address list may describe the previous chunk; the next TexturePage_EntryFromHandle
  // rebuilds it.
  s_entryAddressesValid = false;
  RewriteEntries();  // the pages may already be loaded
  return true;
}

// Works in two passes: read and check every page record, then create the textures. The image
// lengths are not stored in the records, so all offsets must be known before the first texture is
// made.
bool Texture_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t*) {
  if (length < 4) return GameData_Fail("the texture chunk is too short");
  const uint32_t count = Bytes_U32(chunk);
  if (count > (length - 4) / 4) return GameData_Fail("the texture chunk holds fewer pages than it counts");
  const uint64_t chunkStart = OffsetOf(chunk), chunkEnd = chunkStart + length;
  // In layer mode a record has a mip limit between the flags and the image offset.
  const uint32_t entryWords = g_LayerMode ? 3 : 2;

  struct Page {
    uint32_t flags, mipLimit, dataOffset;
  };
  std::vector<Page> pages(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = Bytes_U32(chunk + 4 + 4 * static_cast<size_t>(i));
    if (!InFile(at, 4 * uint64_t{entryWords}))
      return GameData_Fail("texture page %u's record at %u lies outside the file", i, at);
    const uint8_t* r = g_GameData.data + at;
    pages[i].flags = Bytes_U32(r);
    pages[i].mipLimit = g_LayerMode ? Bytes_U32(r + 4) : 0;
    // The offset is the record's last word: at byte 8 with three words, at byte 4 with two.
    pages[i].dataOffset = Bytes_U32(r + 4 * (entryWords - 1));
    // A zero offset is accepted and marks a page without an image; other offsets must fall inside
    // this chunk.
    if (pages[i].dataOffset != 0 && (pages[i].dataOffset < chunkStart || pages[i].dataOffset >= chunkEnd))
      return GameData_Fail("texture page %u's image at %u lies outside its chunk", i, pages[i].dataOffset);
  }
  // Each image runs from its own offset to the next image's (or the chunk's end).
  std::vector<uint64_t> starts;
  for (const Page& p : pages)
    if (p.dataOffset) starts.push_back(p.dataOffset);
  std::sort(starts.begin(), starts.end());

  // The old pages are released after all records have passed, so a chunk refused above leaves them
  // in place.
  FreePages();
  s_pageSlots.assign(count, -1);
  // Taken after FreePages, which compares the generation stored for the old slots.
  s_pageTable = GR_Texture_TableGeneration();
  for (uint32_t i = 0; i < count; ++i) {
    const Page& p = pages[i];
    if (p.dataOffset == 0) continue;  // no image in the file: no texture
    // upper_bound skips equal offsets, so pages that share an image each get its whole length.
    // With offsets 100, 100 and 500 in a chunk ending at 900, all three images are 400 bytes long.
    const auto next = std::upper_bound(starts.begin(), starts.end(), uint64_t{p.dataOffset});
    const uint64_t end = next == starts.end() ? chunkEnd : *next;
    const int slot = GR_Texture_CreateFromImage(g_GameData.data + p.dataOffset,
                                                static_cast<uint32_t>(end - p.dataOffset), (p.flags & 1) != 0);
    // A failed creation stores -1; the load goes on and the page has no texture.
    s_pageSlots[i] = slot;
    GR_D3DTexture* texture = GR_Texture_Get(slot);
    if (p.mipLimit != 0 && texture) {
      texture->flags |= GR_TEXF_WANTMIPS;
      // maxMipLevel is signed, so larger limits are capped to keep them from turning negative.
      texture->maxMipLevel = static_cast<int32_t>(std::min<uint32_t>(p.mipLimit, 0x7FFFFFFF));
    }
  }
  // Has to be set before the two calls below, as both return at once while it is false.
  s_pagesLoaded = true;
  RewriteEntries();
  TextureGroup_RemapTextures();
  return true;
}

// ---------------------------------------------------------------------------
bool TextureGroup_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t*) {
  if (length < 8) return GameData_Fail("the texture-group chunk is too short");
  if (Bytes_U32(chunk) > 1) return false;  // a later version: ignored
  const uint32_t count = Bytes_U32(chunk + 4);
  if (count > (length - 8) / 4) return GameData_Fail("the texture-group chunk holds fewer groups than it counts");
  // The old groups are dropped before the new records are read, so a failure further on leaves no
  // groups at all.
  FreeGroups();
  std::vector<TextureGroup> groups;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = Bytes_U32(chunk + 8 + 4 * static_cast<size_t>(i));
    // Six words: the name's offset and the offsets of five lists.
    if (!InFile(at, 24)) {
      // Groups finished earlier in this loop already own arrays that the local vector would not
      // free.
      for (TextureGroup& g : groups) delete[] g.textures;
      return GameData_Fail("texture group %u's record at %u lies outside the file", i, at);
    }
    const uint8_t* r = g_GameData.data + at;
    TextureGroup g{};
    uint32_t counts[5] = {};
    const uint8_t* lists[5] = {};
    static const char* const kWhat[5] = {"texture-group page", "texture-group sprite", "texture-group skeleton",
                                         "texture-group font", "texture-group tileset"};
    bool ok = GameData_Text(Bytes_U32(r), &g.name);
    if (!ok) GameData_Fail("texture group %u's name lies outside the file", i);
    // Stops at the first bad list, since ok is part of the loop condition.
    for (int k = 0; ok && k < 5; ++k) ok = ReadList(Bytes_U32(r + 4 + 4 * k), kWhat[k], &counts[k], &lists[k]);
    if (!ok) {
      for (TextureGroup& x : groups) delete[] x.textures;
      return false;
    }
    g.pageCount = static_cast<int32_t>(counts[0]);
    g.spriteCount = static_cast<int32_t>(counts[1]);
    g.skeletonSpriteCount = static_cast<int32_t>(counts[2]);
    g.fontCount = static_cast<int32_t>(counts[3]);
    g.tilesetCount = static_cast<int32_t>(counts[4]);
    // These lists stay in the loaded file and are not copied, so they are valid for as long as
    // that data is.
    g.sprites = lists[1];
    g.skeletonSprites = lists[2];
    g.fonts = lists[3];
    g.tilesets = lists[4];
    // Page numbers come first and skeleton atlas textures after them. TextureGroup_RemapTextures
    // relies on this order: it converts the first pageCount entries and leaves the rest. Two pages
    // and one skeleton sprite with two atlas pages give textureCount 4 and pageCount 2.
    std::vector<int32_t> textures;
    for (uint32_t k = 0; k < counts[0]; ++k) textures.push_back(Bytes_I32(lists[0] + 4 * static_cast<size_t>(k)));
    for (uint32_t k = 0; k < counts[2]; ++k) {
      const int sprite = Bytes_I32(lists[2] + 4 * static_cast<size_t>(k));
      const int pages = Sprite_SkeletonAtlasPageCount(sprite);
      for (int n = 0; n < pages; ++n) textures.push_back(Sprite_SkeletonAtlasPageTexture(sprite, n));
    }
    g.textureCount = static_cast<int32_t>(textures.size());
    g.textures = new int32_t[textures.empty() ? 1 : textures.size()];
    std::copy(textures.begin(), textures.end(), g.textures);
    groups.push_back(g);
  }
  s_groups = std::move(groups);
  s_groupRemapped.assign(s_groups.size(), false);
  TextureGroup_RemapTextures();  // the pages may already be loaded
  return true;
}

// Turns page numbers into slots in place, once per group, because a second pass would look up
// slots as if they were pages. With slots {10, 11}, the numbers {1, 0, 7} become {11, 10, 7}: a
// number outside the table is left as it is.
void TextureGroup_RemapTextures() {
  if (!s_pagesLoaded) return;
  const int pages = Texture_PageCount();
  for (size_t i = 0; i < s_groups.size(); ++i) {
    if (s_groupRemapped[i]) continue;
    s_groupRemapped[i] = true;
    TextureGroup& g = s_groups[i];
    for (int k = 0; k < g.pageCount; ++k)
      if (g.textures[k] >= 0 && g.textures[k] < pages) g.textures[k] = s_pageSlots[static_cast<size_t>(g.textures[k])];
  }
}

// Gives the first group with exactly this name, or null. The pointer leads into s_groups and is
// good until the groups are loaded again or reset.
TextureGroup* TextureGroup_FindByName(const char* name) {
  if (!name) return nullptr;
  for (TextureGroup& g : s_groups)
    if (g.name && std::strcmp(g.name, name) == 0) return &g;
  return nullptr;
}

// Compares against slots, so the answer is meaningful once the pages are loaded; before that the
// lists hold page numbers. A texture listed in several groups gives the first of them.
TextureGroup* TextureGroup_FindByTexture(int slot) {
  for (TextureGroup& g : s_groups)
    for (int k = 0; k < g.textureCount; ++k)
      if (g.textures[k] == slot) return &g;
  return nullptr;
}

int TextureGroup_Count() { return static_cast<int>(s_groups.size()); }
TextureGroup* TextureGroup_At(int index) {
  return index >= 0 && index < TextureGroup_Count() ? &s_groups[static_cast<size_t>(index)] : nullptr;
}

// ---------------------------------------------------------------------------
bool EmbeddedImage_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t*) {
  if (length < 8) return GameData_Fail("the embedded-image chunk is too short");
  if (Bytes_U32(chunk) != 1) return false;  // another version: ignored
  const uint32_t count = Bytes_U32(chunk + 4);
  // Each image takes eight bytes, a name offset and an entry offset, hence the division by 8.
  if (count > (length - 8) / 8) return GameData_Fail("the embedded-image chunk holds fewer images than it counts");
  std::vector<EmbeddedImage> images(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* pair = chunk + 8 + 8 * static_cast<size_t>(i);
    if (!GameData_Text(Bytes_U32(pair), &images[i].name))
      return GameData_Fail("embedded image %u's name lies outside the file", i);
    const uint32_t entry = Bytes_U32(pair + 4);
    images[i].entry = EntryAt(entry);
    // A zero offset is allowed and leaves the image without an entry; any other offset that gives
    // null is an error.
    if (entry != 0 && !images[i].entry) return GameData_Fail("embedded image %u's entry lies outside the file", i);
  }
  // Replaced after every pair has been read, so a malformed chunk leaves the earlier images in
  // place.
  s_embedded = std::move(images);
  s_entryAddressesValid = false;
  return true;
}

// Accepts a number as an entry when it equals the address of a known one. The number is looked up
// and not dereferenced, so an arbitrary value gives null.
TPageEntry* TexturePage_EntryFromHandle(intptr_t handle) {
  if (!s_entryAddressesValid) BuildEntryAddresses();
  const auto address = static_cast<uintptr_t>(handle);
  if (!std::binary_search(s_entryAddresses.begin(), s_entryAddresses.end(), address)) return nullptr;
  return reinterpret_cast<TPageEntry*>(address);
}

EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring) {
  if (!name) return nullptr;
  for (EmbeddedImage& e : s_embedded) {
    if (!e.name) continue;
    // With substring set, the stored name has to contain the given one: "sky" finds "bg_sky". The
    // first match in file order wins.
    if (substring ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}

int EmbeddedImage_Count() { return static_cast<int>(s_embedded.size()); }
