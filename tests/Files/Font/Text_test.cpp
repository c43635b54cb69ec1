// Text layout: line splitting at breaks, '#' marks and width limits, the
// height and width of blocks, and the font choice, with a sprite font whose
// every glyph is 6 pixels wide and 20 high.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Text.h"
#include "Files/Graphics/DrawState.h"
#include "Platform/EngineSettings.h"
#include "tests/Files/Sprite/SpriteTestSupport.h"

namespace {

struct Capture final : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char buf[1024];
    va_list a;
    va_start(a, format);
    std::vsnprintf(buf, sizeof buf, format, a);
    va_end(a);
    text += buf;
  }
};

class TextLayout : public spritetest::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    Font_Init();
    savedDebug = g_DebugConsole;
    g_DebugConsole = &debug;
    savedLayers = g_LayerMode;
    g_LayerMode = true;
    int32_t sprite = -1;
    MakeSprite(27, 6, 20, &sprite);
    font = Font_AddSpriteExt(sprite, "abcdefghijklmnopqrstuvwxyz#", false, 0);
    ASSERT_GE(font, 0);
    Draw_SetFont(font);
  }
  void TearDown() override {
    Draw_InitState();
    Font_FreeAll();
    g_DebugConsole = savedDebug;
    g_LayerMode = savedLayers;
    SpriteTest::TearDown();
  }
  static std::vector<std::string> Lines(const char* text, int32_t limit = -1) {
    Text_ChooseFont();
    TextLines lines;
    Text_SplitLines(text, limit, &lines);
    std::vector<std::string> out;
    for (int32_t i = 0; i < lines.Count(); ++i) {
      std::string s;
      for (const uint32_t* c = lines.Line(i); *c; ++c) s += static_cast<char>(*c);
      out.push_back(s);
    }
    return out;
  }
  using V = std::vector<std::string>;
  Capture debug;
  tagIConsole* savedDebug = nullptr;
  bool savedLayers = false;
  int32_t font = -1;
};

}  // namespace

TEST_F(TextLayout, LineBreaks) {
  const struct {
    const char* text;
    V lines;
  } cases[] = {
      {"ab\r\ncd", {"ab", "cd"}}, {"ab\n\rcd", {"ab", "cd"}}, {"a\n\nb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}}, {"a\n", {"a"}}, {"", {}}, {"a#b", {"a#b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
  // The same breaks under a width limit.
  EXPECT_EQ(Lines("ab\r\ncd", 100), (V{"ab", "cd"}));
  EXPECT_EQ(Lines("ab\n\rcd", 100), (V{"ab", "cd"}));
  // Games without layers: '#' breaks the line, "\#" is a '#'.
  g_LayerMode = false;
  EXPECT_EQ(Lines("a#b"), (V{"a", "b"}));
  EXPECT_EQ(Lines("a\\#b"), (V{"a#b"}));
}

TEST_F(TextLayout, WidthLimits) {
  // "hello" is 30 pixels, "hello " 36.
  EXPECT_EQ(Lines("hello world", 32), (V{"hello", "world"}));
  // Leading spaces stay in the line but are not measured.
  EXPECT_EQ(Lines("  hello", 30), (V{"  hello"}));
  // A word wider than the limit stays whole on its own line.
  EXPECT_EQ(Lines("abcdefghij x", 20), (V{"abcdefghij", "x"}));
  // A break at a space followed only by spaces leaves an empty last line.
  EXPECT_EQ(Lines("hello      ", 32), (V{"hello", ""}));
  // Nothing fits: the message, and the lines found before stay.
  EXPECT_EQ(Lines("a", 0), V{});
  EXPECT_EQ(debug.text.find("string \"a\" with width 0 - unable to fit\ncallstack - "), 0u) << debug.text;
}

TEST_F(TextLayout, BlockMeasures) {
  EXPECT_EQ(Text_Height("ab\ncd", 50, -1), 70);  // line height 20 + one separation
  EXPECT_EQ(Text_Height("ab\ncd", -1, -1), 40);
  EXPECT_EQ(Text_Height("", 50, -1), 0);
  EXPECT_EQ(Text_Width("ab\nabcd", -1), 24);
  EXPECT_EQ(Text_Width("", -1), 0);
  // A font that does not exist falls back to the default font.
  Draw_SetFont(99);
  EXPECT_EQ(Text_GetFont(), -1);
  Text_SetFont(font);
  EXPECT_EQ(Draw_GetFont(), font);
}

TEST_F(TextLayout, MiddleAlignmentMovesUpByHalfTheBlockTruncated) {
  // Three lines at separation 15 start 22 pixels higher; each line draws its
  // first glyph as a sprite frame at the pen.
  BATCH_DEVICE_OR_SKIP();
  Draw_SetValign(1);
  Text_Draw(10, 40, "a\nb\nc", 15, -1);
  const auto draws = Drawn();
  ASSERT_FALSE(draws.empty());
  float top = 1e9f;
  for (const auto& d : draws)
    for (int v = 0; v < d.count; ++v) top = std::min(top, d.V24(v).y);
  EXPECT_FLOAT_EQ(top, 18.0f);
}

TEST_F(TextLayout, CharactersOutsideTheFontUseTheFallbackGlyphOrAreSkipped) {
  // "a", a snowman (U+2603) and "b": the snowman is drawn and measured as the
  // U+25AF glyph when the font has one, else skipped without moving the pen.
  BATCH_DEVICE_OR_SKIP();
  int32_t sprite = -1;
  MakeSprite(3, 6, 20, &sprite);
  const int32_t withBox = Font_AddSpriteExt(sprite, "ab\xE2\x96\xAF", false, 0);
  ASSERT_GE(withBox, 0);
  const char* text = "a\xE2\x98\x83" "b";
  struct Case {
    int32_t font;
    int32_t width;
    size_t frames;
  };
  for (const Case& c : {Case{font, 12, 2}, Case{withBox, 18, 3}}) {
    SCOPED_TRACE(c.font);
    Draw_SetFont(c.font);
    EXPECT_EQ(Text_Width(text, -1), c.width);
    Drawn();
    Text_Draw(0, 0, text, -1, -1);
    const auto draws = Drawn();
    size_t quads = 0;
    float right = 0;
    for (const auto& d : draws) {
      quads += static_cast<size_t>(d.count) / 6;
      for (int v = 0; v < d.count; ++v) right = std::max(right, d.V24(v).x);
    }
    EXPECT_EQ(quads, c.frames);
    EXPECT_FLOAT_EQ(right, static_cast<float>(c.width));  // "b" ends where the width says
  }
}

TEST_F(TextLayout, MeasuresOutsideThe32BitRangeStayDefined) {
  // A script's separation times the lines passes 32 bits: the height is held
  // at the largest integer, not wrapped.
  EXPECT_EQ(Text_Height("a\nb\nc", INT32_MAX, -1), INT32_MAX);
  EXPECT_EQ(Text_Height("a\nb\nc", INT32_MAX / 4, -1), 20 + 2 * (INT32_MAX / 4));
  // Scales from a data file that put a width or line height past 32 bits (or
  // NaN) give the most negative integer, as the processor's conversion does.
  CFontTQ* f = Font_Data(font);
  f->m_xScale = 1e30f;
  f->m_yScale = std::numeric_limits<float>::quiet_NaN();
  const uint32_t line[] = {'a', 'b', 0};
  EXPECT_EQ(Font_TextWidth(f, line), INT32_MIN);
  EXPECT_EQ(Text_Width("ab", -1), 0);  // the widest line, from 0
  EXPECT_EQ(f->GetLineHeight(), INT32_MIN);
  EXPECT_EQ(Text_Height("ab", 5, -1), INT32_MIN);
  f->m_xScale = f->m_yScale = 1.0f;
}
