// Fuzzes TrueType fonts as font_add reads them: byte 0 holds the options (bit
// 0 antialiasing, bit 1 bold, bit 2 italic, bits 3-4 the glyph cache page of
// 64 to 512 pixels), byte 1 the size in points (1 to 64), the rest is the font
// file, put in the save area. A font that is added is then used: every glyph
// drawn into the cache (more glyphs than it holds, so cells are taken back),
// the fallback character, and text measured and split. The null device holds
// the cache's pixels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Text.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/IO/FileAccess.h"
#include "Linux/Window/PlatformWindow.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool Prepare() {
  fuzz::SilenceConsoles();
  fuzz::UseNullDevices();
  if (!PlatformWindow_Create("fuzz", -1, -1, 64, 64, PLATFORM_WINDOW_OPENGL)) std::abort();
  if (!GR_D3D_Init(PlatformWindow_Handle(), 64, 64, 0)) std::abort();
  const std::string program = fuzz::PrivateFolder() + "program/", save = fuzz::PrivateFolder() + "save/";
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(save);
  File_SetFolders(program, save, program);
  Font_Init();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  (void)ready;
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const float points = static_cast<float>(1 + data[1] % 64);
  if (!File_WriteSaveFile("font.ttf", reinterpret_cast<const char*>(data + 2), size - 2)) std::abort();
  g_FontAntialias = (options & 1) != 0;
  Font_SetDynamicTextureSize(64 << ((options >> 3) & 3));

  const int32_t index = Font_AddTrueType("font.ttf", points, (options & 2) != 0, (options & 4) != 0, 0, 255);
  if (CFontTQ* f = Font_Data(index)) {
    volatile int32_t sink = f->GetLineHeight();
    for (int32_t g = 0; g < f->m_glyphCount; ++g) {
      const FontGlyph* glyph = f->GetGlyph(f->m_glyphs[g]->character);
      if (glyph) sink = sink + glyph->x + glyph->y + glyph->width + glyph->height;
    }
    sink = sink + f->GetAdvance(0x4E00) + f->GetAdvance(' ');
    Draw_SetFont(index);
    for (const char* text : {"ABC abc", "a b\r\nc\n\rd#e\\#f", "\xE2\x96\xAF \xF0\x9F\x98\x80 x", "  wide   words  "})
      for (int32_t limit : {-1, 0, 9, 40}) sink = sink + Text_Width(text, limit) + Text_Height(text, -1, limit);
    (void)sink;
    Draw_SetFont(-1);
  }
  Font_FreeAll();
  File_DeleteSaveFile("font.ttf");
  return 0;
}
