// Stand-ins for the asset owners that are not built yet. Each owner's issue
// deletes its entries here and defines the real function beside its subsystem.
#include "Files/Runner/GameData_Owners.h"

void Sound_ResetLegacy() {}
void Sprite_Reset() {}
void Background_Reset() {}
void Font_Reset() {}
void Option_Reset() {}

void ScriptObjectLibrary_BuildPrototypes() {}
void ScriptObjectLibrary_BuildResourceObject() {}

#define TESSARO_CHUNK_STUB(fn) \
  bool fn(uint8_t*, uint32_t, uint8_t*) { return true; }
TESSARO_CHUNK_STUB(Option_LoadChunk)
TESSARO_CHUNK_STUB(Language_LoadChunk)
TESSARO_CHUNK_STUB(Extension_LoadChunk)
TESSARO_CHUNK_STUB(Sound_LoadLegacyChunk)
TESSARO_CHUNK_STUB(Sprite_LoadChunk)
TESSARO_CHUNK_STUB(Background_LoadChunk)
TESSARO_CHUNK_STUB(Shader_LoadChunk)
TESSARO_CHUNK_STUB(Font_LoadChunk)
TESSARO_CHUNK_STUB(AnimCurve_LoadChunk)
TESSARO_CHUNK_STUB(Sequence_LoadChunk)
TESSARO_CHUNK_STUB(AssetTags_LoadChunk)
TESSARO_CHUNK_STUB(EmbeddedImage_LoadChunk)
TESSARO_CHUNK_STUB(TextureGroup_LoadChunk)
TESSARO_CHUNK_STUB(Texture_LoadChunk)
TESSARO_CHUNK_STUB(Sound_LoadLegacyWaveChunk)
#undef TESSARO_CHUNK_STUB
