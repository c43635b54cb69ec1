// The font table.
#include "Files/Font/Font_Main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Font/Font_Class.h"
#include "Files/IO/ChunkRecords.h"
#include "Platform/GameData.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// Keeps two parallel lists, fonts and names, so that one index selects both. Font_Load sizes the
// lists and fills them by record index, while the add functions build a font and hand it to Keep,
// which appends it. Index lookups go through Font_Data, whose null stands for an index out of
// range as well as an emptied slot. The table owns the CFontTQ objects and the duplicated names,
// so replacing, deleting and clearing must free them here.
std::vector<CFontTQ*> s_fonts;
std::vector<char*> s_names;
int64_t s_dynamicTextureSize = 1024;

// Null stays null (a record without a name).
void DeleteAll() {
  for (CFontTQ* f : s_fonts) delete f;
  for (char* n : s_names) MEM_FREE(n);
  s_fonts.clear();
  s_names.clear();
  s_fonts.shrink_to_fit();
  s_names.shrink_to_fit();
}

// Appends a slot for a font; the table grows by 5 when full.
int32_t Append(CFontTQ* font) {
  // Only the capacity of s_fonts is tested; s_names is reserved and pushed in step because both
  // lists must keep the same length.
  if (s_fonts.size() == s_fonts.capacity()) {
    s_fonts.reserve(s_fonts.size() + 5);
    s_names.reserve(s_names.size() + 5);
  }
  s_fonts.push_back(font);
  s_names.push_back(nullptr);
  return static_cast<int32_t>(s_fonts.size()) - 1;
}

// Takes ownership of a newly built font. An invalid one is deleted before it reaches the table, so
// a failed add uses up no index; a valid one is named after its slot, such as "__newfont7" for
// slot 7.
int32_t Keep(CFontTQ* font) {
  if (!font->m_valid) {
    delete font;
    return -1;
  }
  const int32_t index = Append(font);
  char name[32];
  std::snprintf(name, sizeof name, "__newfont%d", index);
  s_names[static_cast<size_t>(index)] = String_Duplicate(name);
  return index;
}

}  // namespace

void Font_Init() {
  Font_StartFreeType();
  DeleteAll();
}

bool Font_Load(uint8_t* chunk, uint32_t length, uint8_t*) {
  DeleteAll();
  return ChunkRecords_Read(
      chunk, length, "FONT",
      [](uint32_t n) {
        // Sizing both lists first lets the record callback store by index, and a slot stays null
        // until its font has loaded.
        s_fonts.assign(n, nullptr);
        s_names.assign(n, nullptr);
      },
      [](uint32_t i, uint32_t offset) {
        const char* name = nullptr;
        if (!ChunkRecords_Name(offset, "font", i, &name)) return false;
        auto* font = new CFontTQ();
        if (!font->LoadFromChunk(offset, i)) {
          delete font;
          return false;
        }
        s_fonts[i] = font;
        s_names[i] = String_Duplicate(name);
        return true;
      });
}

int32_t Font_Count() { return static_cast<int32_t>(s_fonts.size()); }

int32_t Font_CountUsed() {
  int32_t n = 0;
  for (CFontTQ* f : s_fonts) n += f != nullptr;
  return n;
}

CFontTQ* Font_Data(int32_t index) {
  return index >= 0 && index < Font_Count() ? s_fonts[static_cast<size_t>(index)] : nullptr;
}

bool Font_Exists(int32_t index) { return Font_Data(index) != nullptr; }

const char* Font_GetName(int32_t index) {
  return Font_Exists(index) && s_names[static_cast<size_t>(index)] ? s_names[static_cast<size_t>(index)]
                                                                    : "<undefined>";
}

// With duplicate names the lowest index wins. Emptied slots are passed over, and the comparison is
// case-sensitive.
int32_t Font_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < s_fonts.size(); ++i)
    if (s_fonts[i] && s_names[i] && std::strcmp(s_names[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

int32_t Font_AddTrueType(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last) {
  auto* font = new CFontTQ();
  font->CreateFromFile(fileName ? fileName : "", size, bold, italic, first, last);
  return Keep(font);
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  // The temporary string lives until the whole call returns, so its c_str() pointer stays valid
  // while the font is built.
  return Font_AddSpriteExt(sprite, Font_SpriteFrameMap(sprite, first).c_str(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
  auto* font = new CFontTQ();
  font->CreateFromSprite(sprite, map ? map : "", proportional, separation);
  return Keep(font);
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return Font_ReplaceSpriteExt(index, sprite, Font_SpriteFrameMap(sprite, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation) {
  if (!Font_Exists(index)) return false;
  // The new font is built and checked before the old one is deleted, which is what lets a failure
  // leave the slot untouched. After a success, pointers got earlier from Font_Data for this index
  // no longer point to a live font.
  auto* font = new CFontTQ();
  font->CreateFromSprite(sprite, map ? map : "", proportional, separation);
  if (!font->m_valid) {
    delete font;
    return false;
  }
  delete s_fonts[static_cast<size_t>(index)];
  s_fonts[static_cast<size_t>(index)] = font;
  return true;
}

bool Font_Delete(int32_t index) {
  if (!Font_Exists(index)) return false;
  delete s_fonts[static_cast<size_t>(index)];
  // The slot is emptied, not erased, so later fonts keep their indices. Append does not refill it:
  // with slots 0 to 4 and slot 2 deleted, the next font added gets 5.
  s_fonts[static_cast<size_t>(index)] = nullptr;
  MEM_FREE(s_names[static_cast<size_t>(index)]);
  s_names[static_cast<size_t>(index)] = nullptr;
  return true;
}

void Font_FreeAll() {
  // Textures are released while the font objects still exist; DeleteAll then destroys the objects.
  for (CFontTQ* f : s_fonts)
    if (f) f->FreeTexture();
  DeleteAll();
}

int64_t Font_GetDynamicTextureSize() { return s_dynamicTextureSize; }
void Font_SetDynamicTextureSize(int32_t size) { s_dynamicTextureSize = size; }

std::string Font_SpriteFrameMap(int32_t sprite, int32_t first) {
  std::string map;
  const int32_t frames = Sprite_GetFrameCount(sprite);
  for (int32_t i = 0; i < frames; ++i) {
    // The sum is unsigned, so it cannot overflow as a signed one could. A negative start such as
    // -1 becomes 0xFFFFFFFF, fails the range test below and ends the map at once.
    const uint32_t c = static_cast<uint32_t>(first) + static_cast<uint32_t>(i);
    if (c == 0 || c > 0x10FFFF) break;
    if (c < 0x80) {
      map += static_cast<char>(c);
    } else if (c < 0x800) {
      map += static_cast<char>(0xC0 | (c >> 6));
      map += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
      map += static_cast<char>(0xE0 | (c >> 12));
      map += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      map += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      map += static_cast<char>(0xF0 | (c >> 18));
      map += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      map += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      map += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return map;
}
