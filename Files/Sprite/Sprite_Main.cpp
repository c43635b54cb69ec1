// The sprite table: slots and names kept at the exact count, the name map,
// the "SPRT" chunk, and the whole-sprite operations of the sprite built-ins.
#include "Files/Sprite/Sprite_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics/Textures.h"
#include "Files/IO/ChunkRecords.h"
#include "Files/IO/FileAccess.h"
#include "Files/IO/Http.h"
#include "Files/IO/HttpImage.h"
#include "Platform/GameData.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Platform/Console.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// This vector and s_names run in parallel: slot i of both describes sprite i, so they must grow
// and shrink together. A sprite's index is its position here, which is why a deleted sprite leaves
// a null and nothing moves down.
std::vector<CSprite*> s_sprites;  // owned; null: unused index
std::vector<char*> s_names;       // owned texts (MEM_ALLOC); null for an unused index
// Since the keys are not copies, an entry must leave the map before its text is freed.
CHashMap<const char*, int32_t>* s_nameMap = nullptr;  // keys are the table's texts

// The map is made on first use, so the table also works again after Sprite_Shutdown has deleted
// it.
CHashMap<const char*, int32_t>& NameMap() {
  if (!s_nameMap) s_nameMap = new CHashMap<const char*, int32_t>(64);
  return *s_nameMap;
}

int32_t Count() { return static_cast<int32_t>(s_sprites.size()); }
bool InRange(int32_t index) { return index >= 0 && index < Count(); }
// InRange accepts an empty slot, which the replace and assign routines can fill; Used also demands
// a sprite in it.
bool Used(int32_t index) { return InRange(index) && s_sprites[static_cast<size_t>(index)] != nullptr; }

char* NewName(int32_t index) {
  char buf[256];
  // The prefix has 11 characters and an int32_t prints in at most 11, so the buffer cannot be too
  // short. Index 12 gives "__newsprite12".
  std::snprintf(buf, sizeof buf, "__newsprite%d", index);
  return String_Duplicate(buf);
}

void MapInsert(int32_t index) {
  if (const char* name = s_names[static_cast<size_t>(index)]) NameMap().Insert(name, index);
}

// Takes the name out of the map when the map's entry for it is this index.
void MapRemove(int32_t index) {
  // The entry is looked up by text, so this has to run while the slot still holds its name. Two
  // sprites may carry the same name, and the check of the value keeps the other one's entry in
  // place.
  const char* name = s_names[static_cast<size_t>(index)];
  if (!name) return;
  const int at = NameMap().FindIndex(name);
  if (at >= 0 && NameMap().At(at).value == index) NameMap().RemoveAt(at);
}

// The sprite's index and name field from its slot.
void SetIdentity(int32_t index) {
  // The slot must hold a sprite. m_name only borrows the table's text. Loading and assigning go
  // through CSprite::Clear, so callers run this again after them.
  CSprite* s = s_sprites[static_cast<size_t>(index)];
  s->m_index = index;
  s->m_name = s_names[static_cast<size_t>(index)];
}

// One more slot at the end with a new sprite named "__newsprite<index>".
int32_t Grow() {
  // The new slot has a name but is not yet in the map, and the sprite does not yet know its index.
  // Callers finish with SetIdentity and MapInsert, or undo the slot with TakeBackLast.
  const int32_t index = Count();
  s_sprites.push_back(new CSprite());
  s_names.push_back(NewName(index));
  return index;
}

// Takes back the slot that Grow just added (a failed addition).
void TakeBackLast() {
  // Valid only before MapInsert has run for the slot: the map is not touched here, and it would be
  // left with a key pointing at freed text.
  delete s_sprites.back();
  MEM_FREE(s_names.back());
  s_sprites.pop_back();
  s_names.pop_back();
}

// A sprite in an empty slot (with a name when the slot has none).
CSprite* MakeInSlot(int32_t index) {
  // The index must be in range. A sprite already there is kept with its contents, and the caller
  // sets the identity.
  const size_t i = static_cast<size_t>(index);
  if (!s_sprites[i]) s_sprites[i] = new CSprite();
  if (!s_names[i]) s_names[i] = NewName(index);
  return s_sprites[i];
}

bool IsAddress(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

bool FileFound(const char* name) { return File_SaveExists(name) || File_BundleExists(name); }

void StartImageRequest(const char* url, int32_t index, int32_t frameCount, bool precise, bool removeBackground,
                       bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin) {
  // The record holds the index and not the sprite's pointer, so the reply can find out that the
  // sprite was deleted meanwhile. The switches are packed as bits: precise and smooth give 1 | 4 =
  // 5, which Sprite_OnImageLoaded unpacks.
  auto* request = new SpriteImageRequest{index, frameCount, xOrigin, yOrigin,
                                         (precise ? 1 : 0) | (removeBackground ? 2 : 0) | (smooth ? 4 : 0) |
                                             (preload ? 8 : 0)};
  g_HttpLogErrors = true;
  // The request layer owns the record from here: a request it could not
  // start yet waits in its list, and its free routine deletes the record.
  Http_Get(url, Sprite_OnImageLoaded, Sprite_FreeImageRequest, request);
}

// The name map still points at the freed texts afterwards, so the caller must reset it at once.
// The shrinking asks for the vectors' storage to be released, which clear alone does not do.
void DestroyAll() {
  for (CSprite* s : s_sprites) delete s;
  for (char* n : s_names) MEM_FREE(n);
  s_sprites.clear();
  s_names.clear();
  s_sprites.shrink_to_fit();
  s_names.shrink_to_fit();
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading and lifetime.

void Sprite_Clear() {
  DestroyAll();
  // The keys were texts of the table just destroyed, so the map starts afresh before anything
  // looks up a name.
  NameMap().Init(64);
}

bool Sprite_Load(uint8_t* chunk, uint32_t length, uint8_t*) {
  Sprite_Clear();
  return ChunkRecords_Read(
      chunk, length, "SPRT",
      [](uint32_t n) {
        // The table gets its final size before any record is read, so each sprite lands at its
        // record number. A slot that is not filled stays null and counts as unused.
        s_sprites.assign(n, nullptr);
        s_names.assign(n, nullptr);
      },
      [](uint32_t i, uint32_t offset) {
        const char* name = nullptr;
        if (!ChunkRecords_Name(offset, "sprite", i, &name)) return false;
        auto* sprite = new CSprite();
        // The sprite enters the table only after its record has loaded, so a bad record fails the
        // load without leaving a half-read sprite behind.
        if (!sprite->LoadFromChunk(offset, i)) {
          delete sprite;
          return false;
        }
        const int32_t index = static_cast<int32_t>(i);
        MEM_FREE(s_names[i]);
        s_sprites[i] = sprite;
        // The table takes its own copy, so that names from the file and names made at run time are
        // freed in the same way. It must be stored before the next two calls, which read it from
        // the slot.
        s_names[i] = String_Duplicate(name);
        SetIdentity(index);
        MapInsert(index);
        return true;
      });
}

void Sprite_InitTextures() {
  for (CSprite* s : s_sprites)
    if (s) {
      // The page entries are built after the textures, the same order the loading routines use.
      s->CreateTextures();
      s->BuildOwnPageEntries();
    }
}

void Sprite_Shutdown() {
  for (char*& n : s_names) {
    MEM_FREE(n);
    n = nullptr;
  }
  for (CSprite* s : s_sprites)
    if (s) {
      s->FreeTextures();
      delete s;
    }
  s_sprites.clear();
  s_names.clear();
  s_sprites.shrink_to_fit();
  s_names.shrink_to_fit();
  delete s_nameMap;
  // Sprite_FindByName tests this pointer, so after shutdown it answers -1 and does not read a
  // deleted map.
  s_nameMap = nullptr;
}

// ---------------------------------------------------------------------------
// Queries.

CSprite* Sprite_Data(int32_t index) { return InRange(index) ? s_sprites[static_cast<size_t>(index)] : nullptr; }
bool Sprite_Exists(int32_t index) { return Used(index); }
int32_t Sprite_Count() { return Count(); }

// Differs from Sprite_Count once sprites have been deleted: 10 slots with 3 emptied give 7.
int32_t Sprite_CountUsed() {
  int32_t used = 0;
  for (const CSprite* s : s_sprites)
    if (s) ++used;
  return used;
}

const char* Sprite_GetName(int32_t index) {
  if (!Used(index)) return "<undefined>";
  const char* name = s_names[static_cast<size_t>(index)];
  return name ? name : "";
}

int32_t Sprite_FindByName(const char* name) {
  // The pointer is tested directly and not through NameMap(), so a mere lookup does not create the
  // map.
  if (!name || !s_nameMap) return -1;
  const int32_t* index = s_nameMap->Find(name);
  return index ? *index : -1;
}

int32_t Sprite_GetFrameCount(int32_t index) {
  const CSprite* s = Sprite_Data(index);
  return s ? s->m_frameCount : 0;
}
int32_t Sprite_GetWidth(int32_t index) {
  const CSprite* s = Sprite_Data(index);
  return s ? s->m_width : 0;
}
int32_t Sprite_GetHeight(int32_t index) {
  const CSprite* s = Sprite_Data(index);
  return s ? s->m_height : 0;
}
int32_t Sprite_GetXOrigin(int32_t index) {
  const CSprite* s = Sprite_Data(index);
  return s ? s->m_xOrigin : 0;
}
int32_t Sprite_GetYOrigin(int32_t index) {
  const CSprite* s = Sprite_Data(index);
  return s ? s->m_yOrigin : 0;
}

const CollisionSprite* Sprite_CollisionData(int32_t index) {
  CSprite* s = Sprite_Data(index);
  return s ? s->CollisionData() : nullptr;
}

// ---------------------------------------------------------------------------
// Adding and changing.

int32_t Sprite_Add(const char* name, int32_t frameCount, bool precise, bool removeBackground, bool smooth,
                   bool preload, int32_t xOrigin, int32_t yOrigin) {
  if (!name) return -1;
  // The slot is taken before the file is looked for, so each failure below must hand it back. The
  // count then ends where it began, and the next added sprite gets the same index.
  const int32_t index = Grow();
  if (IsAddress(name)) {
    // The caller gets its index at once, for a sprite that has no frames yet. They arrive when
    // Sprite_OnImageLoaded runs for this index.
    StartImageRequest(name, index, frameCount, precise, removeBackground, smooth, preload, xOrigin, yOrigin);
    SetIdentity(index);
    MapInsert(index);
    return index;
  }
  if (!FileFound(name)) {
    TakeBackLast();
    return -1;
  }
  CSprite* sprite = s_sprites.back();
  // The last dot decides, in either case: "hero.v2.QBS" is read as a vector file. A name without a
  // dot goes to LoadFromFile.
  const char* dot = std::strrchr(name, '.');
  bool ok;
  if (dot && strcasecmp(dot, ".qbs") == 0) {
    ok = sprite->LoadVectorFile(name, xOrigin, yOrigin);
  } else {
    SpriteLoadOptions o;
    o.name = name;
    o.frameCount = frameCount;
    o.precise = precise;
    o.removeBackground = removeBackground;
    o.smooth = smooth;
    o.preload = preload;
    o.xOrigin = xOrigin;
    o.yOrigin = yOrigin;
    // Pixels are either kept with their alpha or treated for background removal, the two branches
    // of CopyImage.
    o.keepAlpha = !removeBackground;
    ok = sprite->LoadFromFile(o);
  }
  if (!ok) {
    TakeBackLast();
    return -1;
  }
  // Identity and map entry wait for a successful load. The load clears the sprite, and
  // TakeBackLast must not meet a name that is already in the map.
  SetIdentity(index);
  MapInsert(index);
  return index;
}

int32_t Sprite_AddAlpha(const char* name, int32_t frameCount, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin) {
  // The file is looked for before the slot is taken, so a missing one needs no undoing.
  if (!name || !FileFound(name)) return -1;
  const int32_t index = Grow();
  SpriteLoadOptions o;
  o.name = name;
  o.frameCount = frameCount;
  o.precise = precise;
  // With keep alpha also on, no background is removed from a strip. The flag still matters: it
  // becomes m_transparent, without which BuildMasksFromBitmaps makes no precise masks.
  o.removeBackground = true;
  o.smooth = false;
  o.preload = preload;
  o.xOrigin = xOrigin;
  o.yOrigin = yOrigin;
  o.keepAlpha = true;
  if (!s_sprites.back()->LoadFromFile(o)) {
    TakeBackLast();
    return -1;
  }
  // The name enters the map only now that the sprite exists.
  SetIdentity(index);
  MapInsert(index);
  return index;
}

int32_t Sprite_AddEmpty() {
  const int32_t index = Grow();
  SetIdentity(index);
  MapInsert(index);
  return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frameCount, bool precise, bool removeBackground,
                    bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin) {
  if (!InRange(index) || !name) return false;
  if (IsAddress(name)) {
    MakeInSlot(index);
    SetIdentity(index);
    StartImageRequest(name, index, frameCount, precise, removeBackground, smooth, preload, xOrigin, yOrigin);
    // The answer is false although the request has been handed over, because nothing has been
    // replaced yet. A sprite already in the slot keeps its old frames until the reply is decoded.
    return false;
  }
  // Tested before MakeInSlot, so a missing file does not put a sprite into an empty slot.
  if (!FileFound(name)) return false;
  CSprite* sprite = MakeInSlot(index);
  SpriteLoadOptions o;
  o.name = name;
  o.frameCount = frameCount;
  o.precise = precise;
  o.removeBackground = removeBackground;
  o.smooth = smooth;
  o.preload = preload;
  o.xOrigin = xOrigin;
  o.yOrigin = yOrigin;
  o.keepAlpha = !removeBackground;
  const bool ok = sprite->LoadFromFile(o);
  // Needed even when the load failed, since MakeInSlot may just have made the sprite. The hook
  // comes last, when size and box are final.
  SetIdentity(index);
  MapInsert(index);
  Resource_SpriteChanged(index);
  return ok;
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frameCount, bool precise, bool preload,
                         int32_t xOrigin, int32_t yOrigin) {
  if (!InRange(index) || !name || !FileFound(name)) return false;
  CSprite* sprite = MakeInSlot(index);
  SpriteLoadOptions o;
  o.name = name;
  o.frameCount = frameCount;
  o.precise = precise;
  o.removeBackground = true;
  o.smooth = false;
  o.preload = preload;
  o.xOrigin = xOrigin;
  o.yOrigin = yOrigin;
  o.keepAlpha = true;
  const bool ok = sprite->LoadFromFile(o);
  SetIdentity(index);
  return ok;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  // Both ends must be real: an empty source has nothing to give, and a
  // destination out of range has no slot to take it.
  if (!Used(source) || !InRange(destination)) return false;
  // Nothing to copy, but the slot was checked above, so the answer is true only for a sprite that
  // exists.
  if (destination == source) return true;
  CSprite* target = MakeInSlot(destination);
  target->Assign(s_sprites[static_cast<size_t>(source)]);
  // Assign clears the target, so its index and name are written again.
  SetIdentity(destination);
  return true;
}

int32_t Sprite_Duplicate(int32_t index) {
  if (!Used(index)) return -1;
  // Growing may move the table's storage, so both sprites are fetched from it afterwards. The
  // sprites themselves do not move.
  const int32_t result = Grow();
  SetIdentity(result);
  MapInsert(result);
  CSprite* copy = s_sprites[static_cast<size_t>(result)];
  copy->Assign(s_sprites[static_cast<size_t>(index)]);
  // A source whose pixels live only on texture pages has no frame images to copy, so the copy
  // fetches its own.
  if (copy->m_frameImages.empty() && copy->ReadBackFrames()) {
    // Frames read back at page resolution are drawn at the size they had.
    std::vector<TPageEntry> saved;
    if (copy->HasFrameList() && !copy->m_ownsFrameList) {
      // The entries are saved by value, with a blank one for a null so that the positions still
      // match. Clearing the list drops pointers the copy does not own and makes room for its own
      // entries.
      for (const TPageEntry* e : copy->m_frameList) saved.push_back(e ? *e : TPageEntry{});
      copy->m_frameList.clear();
    }
    copy->CreateTextures();
    copy->BuildOwnPageEntries();
    for (size_t i = 0; i < saved.size() && i < copy->m_frameList.size(); ++i) {
      TPageEntry* own = copy->m_frameList[i];
      // This is how many times larger than its page area the frame was drawn. A saved w of 64 with
      // a cropWidth of 128 gives 2, so the new entry's 64 becomes 128. A blank entry has no width
      // to divide by and counts as 1.
      const int k = saved[i].w > 0 ? saved[i].cropWidth / saved[i].w : 1;
      if (!own || k <= 1) continue;
      // The product is an int and is capped before it goes into a 16-bit field: 20000 * 2 would be
      // 40000 and is stored as 32767.
      own->cropWidth = static_cast<int16_t>(std::min(own->cropWidth * k, 32767));
      own->cropHeight = static_cast<int16_t>(std::min(own->cropHeight * k, 32767));
      own->fullWidth = own->cropWidth;
      own->fullHeight = own->cropHeight;
    }
  }
  SetIdentity(result);
  return result;
}

bool Sprite_Delete(int32_t index) {
  if (!Used(index)) return false;
  const size_t i = static_cast<size_t>(index);
  // The map entry goes first, while the name that serves as its key still exists. The slot stays
  // empty afterwards: Grow only appends, but Sprite_Replace or Sprite_Assign can fill it again.
  MapRemove(index);
  s_sprites[i]->Clear();
  delete s_sprites[i];
  s_sprites[i] = nullptr;
  MEM_FREE(s_names[i]);
  s_names[i] = nullptr;
  return true;
}

// ---------------------------------------------------------------------------
// Images asked for by address.

int32_t Sprite_OnImageLoaded(HTTP_REQ_CONTEXT* response, void* user, int32_t* mapIndex) {
  const auto* request = static_cast<const SpriteImageRequest*>(user);
  const ImageReply reply = ImageReply_Of(response);
  *mapIndex = ImageReply_EventMap(reply, request->index);
  // The sprite may have been deleted while the request was under way, so the index is checked
  // again. The event map is made before this test, so a failed request is reported too.
  if (reply.httpStatus == 200 && reply.length > 0 && Used(request->index)) {
    CSprite* sprite = s_sprites[static_cast<size_t>(request->index)];
    SpriteLoadOptions o;
    o.frameCount = request->frameCount;
    // The reverse of the packing in StartImageRequest: flags of 5 mean precise and smooth.
    o.precise = (request->flags & 1) != 0;
    o.removeBackground = (request->flags & 2) != 0;
    o.smooth = (request->flags & 4) != 0;
    o.preload = (request->flags & 8) != 0;
    o.xOrigin = request->xOrigin;
    o.yOrigin = request->yOrigin;
    o.keepAlpha = !o.removeBackground;
    const size_t size = reply.length;
    bool ok = false;
    if (Image_IsJPEG(reply.data, size)) ok = sprite->LoadJPEG(reply.data, size, o);
    if (!ok && Image_IsGIF(reply.data, size)) ok = sprite->LoadGIF(reply.data, size, o);
    // Unlike LoadFromFile, PNG is tested by signature here, so a text page sent with status 200
    // does not reach a decoder.
    if (!ok && Image_IsPNG(reply.data, size)) ok = sprite->LoadPNG(reply.data, size, o);
    if (!ok) g_ReleaseConsole->Output("Failed to decode data in Sprite_Add %s\n", reply.url);
    // Decoding clears the sprite, so its index and name are restored before the hook tells others
    // about it.
    SetIdentity(request->index);
    Resource_SpriteChanged(request->index);
  }
  return ASYNC_SUBTYPE_IMAGE_LOADED;
}

void Sprite_FreeImageRequest(HTTP_REQ_CONTEXT* response) {
  delete static_cast<SpriteImageRequest*>(response->m_pUserData);
  // With the pointer nulled, a second call would delete null, which does nothing.
  response->m_pUserData = nullptr;
}

SpriteChangedHook g_SpriteChangedHook = nullptr;

void Resource_SpriteChanged(int32_t index) {
  if (g_SpriteChangedHook) g_SpriteChangedHook(index);
}
