// The background table: every background (and tileset) of the game by index,
// from the data file's "BGND" chunk and added at run time from image files,
// addresses, the screen, surfaces, a colour or a gradient; their names; and
// the whole-background operations behind the background built-ins. Main
// thread only.
#pragma once

#include <cstdint>

class CBackground;
struct HTTP_REQ_CONTEXT;

// Empties the table before the data file is read.
void Background_Clear();
// The "BGND" chunk handler (false fails the load).
bool Background_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// Creates the textures of every background once the device is up.
void Background_InitTextures();
// Frees every background and the table (engine shutdown).
void Background_Shutdown();

// The background, or null when the index is out of range or unused.
CBackground* Background_Data(int32_t index);
// True when the index is in range and its slot holds a background.
bool Background_Exists(int32_t index);
int32_t Background_Count();
// The name, or "<undefined>" when the index names no background.
const char* Background_GetName(int32_t index);
// The first used index whose name is exactly the text (case-sensitive); -1
// when none.
int32_t Background_FindByName(const char* name);
// Size in pixels (0 for a missing background).
int32_t Background_GetWidth(int32_t index);
int32_t Background_GetHeight(int32_t index);

// Adding and changing. Names are file names (save area first, then the
// program folder) or, where the routine says so, "http://" and "https://"
// addresses.
int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* name, bool preload);
// A new empty background (colour, gradient, screen and surface creation).
int32_t Background_AddEmpty();
bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
bool Background_Assign(int32_t destination, int32_t source);
int32_t Background_Duplicate(int32_t index);
bool Background_Delete(int32_t index);

// The request record of an image asked for by address.
struct BackgroundImageRequest {
  int32_t index;
  int32_t flags;  // bit 0 remove background, bit 1 smooth, bit 2 preload
};
// The completion of the image request (asynchronous phase, main thread):
// decodes the bytes into the background when they came with status 200, makes
// the event map ("filename", "id", "http_status", "status") in *mapIndex
// and answers the event subtype (60). The free routine then deletes the
// request record.
int32_t Background_OnImageLoaded(HTTP_REQ_CONTEXT* response, void* request, int32_t* mapIndex);
void Background_FreeImageRequest(HTTP_REQ_CONTEXT* response);
