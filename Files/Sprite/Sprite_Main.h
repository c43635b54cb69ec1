// The sprite table: every sprite of the game by index, from the data file's
// "SPRT" chunk and added at run time from image files, addresses, the screen
// and surfaces; their names and the name map; the whole-sprite operations
// behind the sprite built-ins; and what the rest of the engine reads of a
// sprite. Main thread only.
#pragma once

#include <cstdint>

class CSprite;
struct CollisionSprite;
struct HTTP_REQ_CONTEXT;

// Empties the table before the data file is read.
void Sprite_Clear();
// The "SPRT" chunk handler (false fails the load).
bool Sprite_Load(uint8_t* chunk, uint32_t length, uint8_t* data);
// Creates the textures of every sprite once the device is up.
void Sprite_InitTextures();
// Frees every sprite and the table (engine shutdown).
void Sprite_Shutdown();

// The sprite, or null when the index is out of range or unused.
CSprite* Sprite_Data(int32_t index);
// True when the index is in range and its slot holds a sprite.
bool Sprite_Exists(int32_t index);
// The number of slots, and of used slots.
int32_t Sprite_Count();
int32_t Sprite_CountUsed();
// The name, or "<undefined>" when the index names no sprite.
const char* Sprite_GetName(int32_t index);
// The index of the name (exact text) from the name map, -1 when none.
int32_t Sprite_FindByName(const char* name);
// The number of frames (0 for a missing sprite or one without frames).
int32_t Sprite_GetFrameCount(int32_t index);
// Size and origin in pixels (0 for a missing sprite).
int32_t Sprite_GetWidth(int32_t index);
int32_t Sprite_GetHeight(int32_t index);
int32_t Sprite_GetXOrigin(int32_t index);
int32_t Sprite_GetYOrigin(int32_t index);
// What the collision code reads of a sprite; null when the index names none.
const CollisionSprite* Sprite_CollisionData(int32_t index);

// Adding and changing (the workers of the sprite built-ins). Names are file
// names (save area first, then the program folder) or, for the add and
// replace routines that say so, "http://" and "https://" addresses.
int32_t Sprite_Add(const char* name, int32_t frameCount, bool precise, bool removeBackground, bool smooth,
                   bool preload, int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddAlpha(const char* name, int32_t frameCount, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin);
// A new empty sprite (made from the screen or a surface afterwards).
int32_t Sprite_AddEmpty();
bool Sprite_Replace(int32_t index, const char* name, int32_t frameCount, bool precise, bool removeBackground,
                    bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frameCount, bool precise, bool preload,
                         int32_t xOrigin, int32_t yOrigin);
bool Sprite_Assign(int32_t destination, int32_t source);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Delete(int32_t index);

// The request record of an image asked for by address.
struct SpriteImageRequest {
  int32_t index;
  int32_t frameCount;
  int32_t xOrigin, yOrigin;
  int32_t flags;  // bit 0 precise, bit 1 remove background, bit 2 smooth, bit 3 preload
};
// The completion of the image request (asynchronous phase, main thread):
// decodes the bytes into the sprite when they came with status 200, makes
// the event map ("filename", "id", "http_status", "status") in *mapIndex
// and answers the event subtype (60). The free routine then deletes the
// request record.
int32_t Sprite_OnImageLoaded(HTTP_REQ_CONTEXT* response, void* request, int32_t* mapIndex);
void Sprite_FreeImageRequest(HTTP_REQ_CONTEXT* response);

// Tells the world that a sprite's frames or box changed, through the hook the
// rooms set at engine start-up: every instance of the current room that shows
// the sprite is marked for a new bounding box. Unset, nothing follows.
using SpriteChangedHook = void (*)(int32_t index);
extern SpriteChangedHook g_SpriteChangedHook;
void Resource_SpriteChanged(int32_t index);
