// Reads arbitrary bytes as the "FONT" chunk of a data file: byte 0 holds the
// bytecode version in bits 0-6 and layer mode in bit 7, the rest is the file.
// The chunk is the file's first "FONT" chunk, or the whole file when it has
// none (offsets are file offsets). What was read is then used: every glyph
// and its kerning pairs, lookups with the fallback character, and text
// measured and split with each font (no device: nothing is drawn).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Text.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Platform/GameData.h"
#include "Platform/EngineSettings.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size < 1) return 0;
  g_BytecodeVersion = data[0] & 0x7F;
  g_LayerMode = (data[0] & 0x80) != 0;
  std::vector<uint8_t> file(data + 1, data + size);
  file.push_back(0);  // never an empty block
  const size_t fileSize = file.size() - 1;
  g_GameData = GameDataState{};
  g_GameData.data = file.data();
  g_GameData.size = fileSize;

  Font_Init();
  const fuzz::ChunkSpan font = fuzz::FindChunkOrWhole(file, fileSize, "FONT");
  Font_Load(file.data() + font.at, font.length, file.data());

  volatile uint32_t sink = 0;
  static const char* const kTexts[] = {"Hello world", "a b\r\nc\n\rd#e\\#f", "\xE2\x96\xAF \xF0\x9F\x98\x80 x",
                                       "  wide   words  "};
  for (int32_t i = 0; i < Font_Count(); ++i) {
    CFontTQ* f = Font_Data(i);
    if (!f) continue;
    sink = sink + static_cast<uint32_t>(Font_FindByName(Font_GetName(i)));
    if (f->m_fontName) sink = sink + static_cast<uint32_t>(std::strlen(f->m_fontName));
    if (f->m_sheet) sink = sink + static_cast<uint32_t>(f->m_sheet->x + f->m_sheet->h + f->m_sheet->tp);
    for (int32_t g = 0; g < f->m_glyphCount; ++g) {
      const FontGlyph* glyph = f->m_glyphs[g];
      sink = sink + glyph->character + static_cast<uint32_t>(glyph->advance);
      const auto* pairs = reinterpret_cast<const uint8_t*>(glyph) + sizeof(FontGlyph);
      for (uint32_t k = 0; k < glyph->kerningCount; ++k) sink = sink + pairs[4 * k] + pairs[4 * k + 3];
      if (FontGlyph* found = f->GetGlyph(glyph->character)) sink = sink + static_cast<uint32_t>(found->width);
    }
    sink = sink + static_cast<uint32_t>(f->GetAdvance('A')) + static_cast<uint32_t>(f->GetAdvance(9647)) +
           static_cast<uint32_t>(f->GetLineHeight());
    Draw_SetFont(i);
    for (const char* text : kTexts)
      for (int32_t limit : {-1, 0, 7, 40}) {
        sink = sink + static_cast<uint32_t>(Text_Width(text, limit));
        sink = sink + static_cast<uint32_t>(Text_Height(text, -1, limit));
      }
  }
  (void)sink;
  Draw_SetFont(-1);
  Font_Init();
  g_GameData = GameDataState{};
  g_LayerMode = false;
  return 0;
}
