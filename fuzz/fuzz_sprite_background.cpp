// Reads arbitrary bytes as the sprite and background chunks of a data file:
// byte 0 bit 7 selects layer mode, the rest is the file. "SPRT" and "BGND"
// are each the file's first chunk of that tag, or the whole file when it has
// none (offsets are file offsets). What was read is then walked: every
// frame's page entry, the packed masks, the collision data and the tiles.
#include <cstdint>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Textures.h"
#include "Platform/GameData.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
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

  const fuzz::ChunkSpan sprt = fuzz::FindChunkOrWhole(file, fileSize, "SPRT");
  Sprite_Load(file.data() + sprt.at, sprt.length, file.data());
  g_GameData.failed = false;
  const fuzz::ChunkSpan bgnd = fuzz::FindChunkOrWhole(file, fileSize, "BGND");
  Background_Load(file.data() + bgnd.at, bgnd.length, file.data());

  volatile uint32_t sink = 0;
  for (int32_t i = 0; i < Sprite_Count(); ++i) {
    CSprite* s = Sprite_Data(i);
    if (!s) continue;
    sink = sink + static_cast<uint32_t>(Sprite_FindByName(Sprite_GetName(i)));
    sink = sink + static_cast<uint32_t>(s->CollisionData()->maskCount);
    for (const TPageEntry* e : s->m_frameList)
      if (e) sink = sink + static_cast<uint32_t>(e->x + e->y + e->w + e->h + e->fullWidth + e->tp);
    if (s->m_rawMasks && s->m_width > 0 && s->m_height > 0) {
      const uint64_t bytes = static_cast<uint64_t>(s->m_height) * ((static_cast<uint64_t>(s->m_width) + 7) / 8) *
                             static_cast<uint64_t>(s->m_rawMaskCount);
      if (bytes > 0) sink = sink + s->m_rawMasks[bytes - 1];
    }
    if (s->m_frameCount > 0) sink = sink + static_cast<uint32_t>(s->GetFrameTexture(-1));
  }
  for (int32_t i = 0; i < Background_Count(); ++i) {
    const CBackground* b = Background_Data(i);
    if (!b) continue;
    if (b->m_entry) sink = sink + static_cast<uint32_t>(b->m_entry->fullHeight);
    for (int32_t t = 0; t < b->m_tileCount && t < 4096; ++t)
      for (int32_t f = 0; f < b->m_framesPerTile && f < 64; ++f) sink = sink + static_cast<uint32_t>(b->GetTileImage(t, f));
  }
  (void)sink;
  Sprite_Clear();
  Background_Clear();
  g_GameData = GameDataState{};
  g_LayerMode = false;
  return 0;
}
