// Stand-in for device textures, texture pages and texture groups: the TXTR,
// TGIN and EMBI chunks are not read, no texture exists (the white default
// texture neither), and a binding binds nothing.
#include "Files/Graphics_API/GR_Texture.h"
#include "Files/Stubs/StandIn.h"
#include "Files/Stubs/TextureStub.h"

namespace {
constinit StandIn s_standIn("Textures");
TextureStubBinder s_binder = nullptr;
}  // namespace

void GR_SetTexture(int stage, GR_D3DTexture* texture) {
  if (s_binder) return s_binder(stage, texture);
  s_standIn.Missing();
}
void GR_Texture_CreateDefault() { s_standIn.Missing(); }
void GR_Texture_FreeDefault() {}

bool Texture_LoadChunk(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("TXTR"); }
bool TextureGroup_LoadChunk(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("TGIN"); }
bool EmbeddedImage_LoadChunk(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("EMBI"); }

void TextureStub_SetBinder(TextureStubBinder binder) { s_binder = binder; }
