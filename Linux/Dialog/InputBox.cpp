// The text-entry window: everything is drawn into the window's own surface,
// glyphs rasterised by FreeType from DejaVu Sans.
#include "Linux/Dialog/InputBox.h"

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Console.h"

namespace {

constexpr int kWidth = 480;
constexpr int kMargin = 16;
constexpr int kLine = 20;       // height of one text line
constexpr int kFieldHeight = 26;
constexpr int kButtonWidth = 90;
constexpr int kPixelSize = 14;
// Tried in this order; the first file FreeType can open is used.
const char* const kFontPaths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                  "/usr/share/fonts/dejavu/DejaVuSans.ttf"};

// Next code point of UTF-8 text at *i (a bad byte reads as itself).
uint32_t NextCodePoint(const std::string& s, size_t* i) {
  // The lead byte tells how many bytes follow, and its low bits start the value: 0xC3 0xA9 has one
  // extra byte, so 0x03 shifted left by 6 and joined with 0x29 gives 0xE9.
  const auto b = static_cast<unsigned char>(s[(*i)++]);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  uint32_t cp = extra == 3 ? (b & 0x07u) : extra == 2 ? (b & 0x0Fu) : extra == 1 ? (b & 0x1Fu) : b;
  // Stops at the end of the text or at a byte that is no continuation byte, so a cut-off sequence
  // does not swallow the character after it.
  while (extra-- > 0 && *i < s.size() && (static_cast<unsigned char>(s[*i]) & 0xC0) == 0x80)
    cp = (cp << 6) | (static_cast<unsigned char>(s[(*i)++]) & 0x3Fu);
  return cp;
}

class Painter {
 public:
  // Must succeed before Width or Draw is called, as both use m_face unchecked. After a failure the
  // destructor frees whatever was opened.
  bool Open() {
    if (FT_Init_FreeType(&m_library) != 0) return false;
    for (const char* path : kFontPaths)
      if (FT_New_Face(m_library, path, 0, &m_face) == 0) break;
    if (!m_face) return false;
    FT_Set_Pixel_Sizes(m_face, 0, kPixelSize);
    return true;
  }
  ~Painter() {
    // The face belongs to the library, so it has to go first.
    if (m_face) FT_Done_Face(m_face);
    if (m_library) FT_Done_FreeType(m_library);
  }

  // Adds up the advances, which FreeType gives in 1/64 pixel: 576 >> 6 is 9 pixels. A glyph that
  // fails to load adds nothing, just as Draw skips it, so measured and drawn text agree.
  int Width(const std::string& text) {
    int w = 0;
    for (size_t i = 0; i < text.size();) {
      if (FT_Load_Char(m_face, NextCodePoint(text, &i), FT_LOAD_DEFAULT) == 0)
        w += static_cast<int>(m_face->glyph->advance.x >> 6);
    }
    return w;
  }

  // Draws text with its top at y, clipped to the surface; dark grey on light.
  void Draw(SDL_Surface* surface, int x, int y, const std::string& text) {
    const int baseline = y + kPixelSize;
    for (size_t i = 0; i < text.size();) {
      if (FT_Load_Char(m_face, NextCodePoint(text, &i), FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = m_face->glyph;
      for (unsigned row = 0; row < g->bitmap.rows; ++row) {
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
          // bitmap_top counts upwards from the baseline to the glyph's first row, hence the minus:
          // with y = 16 the baseline is 30, and a bitmap_top of 10 puts that row at 20.
          const int px = x + g->bitmap_left + int(col), py = baseline - g->bitmap_top + int(row);
          if (px < 0 || py < 0 || px >= surface->w || py >= surface->h) continue;
          const unsigned a = g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col];
          // The surface pitch is in bytes, so the row is stepped before the cast to pixels. This
          // needs a surface of 32 bits per pixel.
          auto* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + py * surface->pitch) + px;
          uint8_t r, gr, b;
          SDL_GetRGB(*p, surface->format, &r, &gr, &b);
          // Blends towards grey 32 by the glyph's coverage: 0 keeps the background, 255 gives 32,
          // and 128 on white gives (255 * 127 + 32 * 128) / 255 = 143.
          auto mix = [a](uint8_t c) { return uint8_t((c * (255 - a) + 32 * a) / 255); };
          *p = SDL_MapRGB(surface->format, mix(r), mix(gr), mix(b));
        }
      }
      x += static_cast<int>(g->advance.x >> 6);
    }
  }

 private:
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
};

// The prompt as lines no wider than the window: split at '\n', then at blanks.
std::vector<std::string> WrapPrompt(Painter& painter, const std::string& prompt) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The <= lets an empty prompt, or one ending in '\n', still give a last empty line: "a\n"
  // becomes "a" and "".
  while (start <= prompt.size()) {
    size_t end = prompt.find('\n', start);
    if (end == std::string::npos) end = prompt.size();
    std::string line;
    size_t word = start;
    while (word < end) {
      size_t next = prompt.find(' ', word);
      // A blank found beyond this line's end belongs to a later line.
      if (next == std::string::npos || next > end) next = end;
      const std::string piece = prompt.substr(word, next - word);
      const std::string tried = line.empty() ? piece : line + " " + piece;
      // A single word wider than the 448 pixels available is not split; it gets a line of its own.
      if (!line.empty() && painter.Width(tried) > kWidth - 2 * kMargin) {
        lines.push_back(line);
        line = piece;
      } else {
        line = tried;
      }
      word = next + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Drops the trailing continuation bytes and then the lead byte, so one Backspace removes a whole
// character and leaves valid UTF-8 valid. An empty text stays as it is.
void PopLastCodePoint(std::string* s) {
  while (!s->empty() && (static_cast<unsigned char>(s->back()) & 0xC0) == 0x80) s->pop_back();
  if (!s->empty()) s->pop_back();
}

// The right and bottom edges are outside: x = 16 with w = 10 covers 16 to 25.
bool Inside(const SDL_Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

}  // namespace

// Each pass of the loop redraws the whole window and then handles at most one event, which changes
// the focus, a text or the result. The array must hold count fields.
bool InputBox_Run(const char* title, const char* prompt, DialogField* fields, int count) {
  Painter painter;
  if (!painter.Open()) {
    g_ReleaseConsole->Output("No font for the input box\n");
    return false;
  }
  const std::vector<std::string> promptLines = WrapPrompt(painter, prompt);
  // All fields start at the same x, after the widest label and a gap of 8; without labels they
  // start at the margin.
  int labelWidth = 0;
  for (int i = 0; i < count; ++i)
    if (fields[i].label && *fields[i].label) labelWidth = std::max(labelWidth, painter.Width(fields[i].label) + 8);
  // Two prompt lines and one field give fieldsTop 16 + 40 + 4 = 60, buttonsTop 60 + 34 + 8 = 102
  // and a height of 102 + 26 + 16 = 144.
  const int fieldsTop = kMargin + int(promptLines.size()) * kLine + 4;
  const int buttonsTop = fieldsTop + count * (kFieldHeight + 8) + 8;
  const int height = buttonsTop + kFieldHeight + kMargin;
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, height,
                                        SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SHOWN);
  if (!window) {
    g_ReleaseConsole->Output("Unable to show the input box: %s\n", SDL_GetError());
    return false;
  }
  const Uint32 windowId = SDL_GetWindowID(window);
  // Keys and text go to the focused window; without a window manager (or
  // before focus arrives) they carry no window.
  auto ours = [windowId](Uint32 id) { return id == windowId || id == 0; };
  // Typing changes these copies only, so Cancel leaves the caller's fields untouched.
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(fields[i].text);
  const SDL_Rect ok{kWidth - kMargin - 2 * kButtonWidth - 10, buttonsTop, kButtonWidth, kFieldHeight};
  const SDL_Rect cancel{kWidth - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kFieldHeight};
  // Used for both drawing and mouse hits, so the two cannot drift apart.
  auto fieldRect = [&](int i) {
    return SDL_Rect{kMargin + labelWidth, fieldsTop + i * (kFieldHeight + 8), kWidth - 2 * kMargin - labelWidth,
                    kFieldHeight};
  };
  int focus = 0;
  int result = -1;  // -1 open, 0 cancel, 1 ok
  bool quitSeen = false;
  SDL_StartTextInput();
  // Drawn in a 32-bit surface of our own (the glyph blending writes whole
  // pixels), then copied to the window in whatever format it has.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kWidth, height, 32, SDL_PIXELFORMAT_ARGB8888);
  while (s && result < 0) {
    // Asked for again on each pass, because SDL may replace a window's surface. Without one the
    // loop ends with result still -1, which counts as Cancel.
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) break;
    SDL_LockSurface(s);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 236, 236, 236));
    for (size_t l = 0; l < promptLines.size(); ++l) painter.Draw(s, kMargin, kMargin + int(l) * kLine, promptLines[l]);
    for (int i = 0; i < count; ++i) {
      const SDL_Rect r = fieldRect(i);
      // One pixel larger on each side and filled first, so the white field drawn over it leaves a
      // border, blue for the focused field.
      const SDL_Rect frame{r.x - 1, r.y - 1, r.w + 2, r.h + 2};
      SDL_FillRect(s, &frame, i == focus ? SDL_MapRGB(s->format, 40, 90, 200) : SDL_MapRGB(s->format, 150, 150, 150));
      SDL_FillRect(s, &r, SDL_MapRGB(s->format, 255, 255, 255));
      if (fields[i].label) painter.Draw(s, kMargin, r.y + 4, fields[i].label);
      std::string shown;
      if (fields[i].hidden) {
        // One star for each character, not for each byte.
        for (size_t k = 0; k < texts[i].size();) (void)NextCodePoint(texts[i], &k), shown += "*";
      } else {
        shown = texts[i];
      }
      // Added before measuring, so the caret is kept in view too.
      if (i == focus) shown += "|";
      // Keep the end of a long text in view.
      const int room = r.w - 8;
      // With a room of 440 and a text 500 wide, the text starts 60 pixels further left; a text
      // that fits is not moved.
      int shift = std::max(0, painter.Width(shown) - room);
      painter.Draw(s, r.x + 4 - shift, r.y + 4, shown);
    }
    for (const SDL_Rect* b : {&ok, &cancel}) {
      SDL_FillRect(s, b, SDL_MapRGB(s->format, 210, 210, 210));
      const char* label = b == &ok ? "OK" : "Cancel";
      painter.Draw(s, b->x + (b->w - painter.Width(label)) / 2, b->y + 4, label);
    }
    // SDL does not allow blitting from a locked surface.
    SDL_UnlockSurface(s);
    SDL_BlitSurface(s, nullptr, target, nullptr);
    SDL_UpdateWindowSurface(window);

    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    switch (e.type) {
      case SDL_QUIT: quitSeen = true; result = 0; break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID == windowId && e.window.event == SDL_WINDOWEVENT_CLOSE) result = 0;
        break;
      case SDL_TEXTINPUT:
        // Characters arrive here as UTF-8, already composed by the keyboard layout; the key events
        // below serve only for control keys.
        if (ours(e.text.windowID) && count > 0) texts[focus] += e.text.text;
        break;
      case SDL_KEYDOWN:
        if (!ours(e.key.windowID)) break;
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) result = 1;
        else if (e.key.keysym.sym == SDLK_ESCAPE) result = 0;
        else if (e.key.keysym.sym == SDLK_TAB && count > 0) focus = (focus + 1) % count;
        else if (e.key.keysym.sym == SDLK_BACKSPACE && count > 0) PopLastCodePoint(&texts[focus]);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (!ours(e.button.windowID)) break;
        if (Inside(ok, e.button.x, e.button.y)) result = 1;
        else if (Inside(cancel, e.button.x, e.button.y)) result = 0;
        for (int i = 0; i < count; ++i)
          if (Inside(fieldRect(i), e.button.x, e.button.y)) focus = i;
        break;
      default: break;  // the game window's input while the box is open is dropped, as a modal box does
    }
  }
  SDL_StopTextInput();
  if (s) SDL_FreeSurface(s);
  SDL_DestroyWindow(window);
  if (quitSeen) {
    // Closing the game while the box was open still closes the game.
    SDL_Event quit{};
    // Pushed only after the loop has ended, so that the loop does not take the event itself.
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  // Both 0 and the -1 of a missing surface end here, before any field is written.
  if (result != 1) return false;
  for (int i = 0; i < count; ++i) fields[i].text = texts[i];
  return true;
}
