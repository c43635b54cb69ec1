// Reads arbitrary bytes as the texture chunks of a data file: byte 0 bit 7
// selects layer mode, the rest is the file. "TPAG", "TGIN", "EMBI" and "TXTR"
// are each the file's first chunk of that tag, or the whole file when it has
// none (offsets are file offsets). The lookups then walk what was read.
#include <cstdint>
#include <vector>

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Platform/GameData.h"
#include "Platform/EngineSettings.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size < 1) return 0;
  g_LayerMode = (data[0] & 0x80) != 0;
  std::vector<uint8_t> file(data + 1, data + size);
  file.push_back(0);  // never an empty block
  const size_t fileSize = file.size() - 1;
  g_GameData = GameDataState{};
  g_GameData.data = file.data();
  g_GameData.size = fileSize;

  const char* order[4] = {"TPAG", "TGIN", "EMBI", "TXTR"};
  for (const char* tag : order) {
    const fuzz::ChunkSpan c = fuzz::FindChunkOrWhole(file, fileSize, tag);
    uint8_t* chunk = file.data() + c.at;
    if (tag == order[0]) TexturePage_LoadChunk(chunk, c.length, file.data());
    else if (tag == order[1]) TextureGroup_LoadChunk(chunk, c.length, file.data());
    else if (tag == order[2]) EmbeddedImage_LoadChunk(chunk, c.length, file.data());
    else Texture_LoadChunk(chunk, c.length, file.data());
    g_GameData.failed = false;
  }
  for (int i = 0; i < TextureGroup_Count(); ++i) {
    const TextureGroup* g = TextureGroup_At(i);
    TextureGroup_FindByName(g->name);
    for (int k = 0; k < g->textureCount; ++k) TextureGroup_FindByTexture(g->textures[k]);
    for (int k = 0; k < g->spriteCount; ++k) TextureGroup_ListAt(g->sprites, k);
    for (int k = 0; k < g->skeletonSpriteCount; ++k) TextureGroup_ListAt(g->skeletonSprites, k);
    for (int k = 0; k < g->fontCount; ++k) TextureGroup_ListAt(g->fonts, k);
    for (int k = 0; k < g->tilesetCount; ++k) TextureGroup_ListAt(g->tilesets, k);
  }
  if (const EmbeddedImage* e = EmbeddedImage_Find("pt_shape", true))
    if (e->entry) GR_Texture_GetTexWidth(e->entry->tp);
  for (int p = 0; p < Texture_PageCount(); ++p) GR_Texture_GetTexWidth(Texture_PageSlot(p));
  Texture_ResetChunks();
  GR_Texture_FreeAll();
  g_GameData = GameDataState{};
  g_LayerMode = false;
  return 0;
}
