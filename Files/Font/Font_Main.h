// The font table: fonts of the data file ("FONT") and fonts added at run
// time, by index (the script's font id). Slots of deleted fonts stay empty.
#pragma once

#include <cstdint>
#include <string>

class CFontTQ;

// Starts the font library and empties the font table before loading.
void Font_Init();
// The "FONT" chunk handler (false fails the load).
bool Font_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// The number of slots, empty ones included.
int32_t Font_Count();
int32_t Font_CountUsed();
CFontTQ* Font_Data(int32_t index);
bool Font_Exists(int32_t index);
// The slot's name, or "<undefined>".
const char* Font_GetName(int32_t index);
int32_t Font_FindByName(const char* name);
// font_add: the new index, or -1 (no slot is left behind).
int32_t Font_AddTrueType(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
// font_add_sprite / font_add_sprite_ext: the new index, or -1.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
// font_replace_sprite / font_replace_sprite_ext: builds a sprite font as the
// two above and, when it is valid, puts it in slot `index` in place of the
// font there (deleted); the slot keeps its name. False when the slot holds
// no font or the new font is invalid (the slot is left as it was).
// The character map of a sprite font whose frames are `first`, `first` + 1, ...
// as UTF-8, one character per frame; it ends before a code point of 0 or past
// the Unicode range.
std::string Font_SpriteFrameMap(int32_t sprite, int32_t first);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation);
bool Font_Delete(int32_t index);
// Shutdown: every font freed.
void Font_FreeAll();
// The size of the texture pages of fonts added at run time (1024 at start;
// the built-in variable font_texture_page_size).
int64_t Font_GetDynamicTextureSize();
void Font_SetDynamicTextureSize(int32_t size);
// FreeType's library, started by Font_Init (false after logging a failure).
bool Font_StartFreeType();
void Font_StopFreeType();
