// Fonts as the loader and the built-in variables see them.
#pragma once

#include <cstdint>

// Starts the font library and empties the font table before loading.
void Font_Init();
// The "FONT" chunk handler (false fails the load).
bool Font_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// The number of fonts.
int32_t Font_Count();
// The size of the texture pages of fonts added at run time (1024 at start;
// the built-in variable font_texture_page_size).
int64_t Font_GetDynamicTextureSize();
void Font_SetDynamicTextureSize(int32_t size);
