// The background table: slots and names kept at the exact count, the "BGND"
// chunk, and the whole-background operations of the background built-ins.
#include "Files/Background/Background_Main.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/IO/ChunkRecords.h"
#include "Files/IO/FileAccess.h"
#include "Files/IO/Http.h"
#include "Files/IO/HttpImage.h"
#include "Platform/GameData.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

// Kept parallel to s_names: both vectors change length together, so one range check serves both.
// Entries are not erased singly, because callers hold indices; a deleted background leaves a null
// behind.
std::vector<CBackground*> s_backgrounds;  // owned; null: unused index
std::vector<char*> s_names;               // owned texts (MEM_ALLOC)

int32_t Count() { return static_cast<int32_t>(s_backgrounds.size()); }
bool InRange(int32_t index) { return index >= 0 && index < Count(); }
bool Used(int32_t index) { return InRange(index) && s_backgrounds[static_cast<size_t>(index)] != nullptr; }

// Builds the default name from the index, so slot 3 gets "__newbackground3"; the caller owns the
// copy.
char* NewName(int32_t index) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "__newbackground%d", index);
  return String_Duplicate(buf);
}

// Appends even when earlier slots are empty, so the add routines do not hand out a deleted index
// again. The push may reallocate the vectors: look entries up by index afterwards instead of
// keeping references to them.
int32_t Grow() {
  const int32_t index = Count();
  s_backgrounds.push_back(new CBackground());
  s_names.push_back(NewName(index));
  return index;
}

// Fills an empty slot and leaves an occupied one alone, so a replace keeps the existing object and
// its name. The index must already be in range.
CBackground* MakeInSlot(int32_t index) {
  const size_t i = static_cast<size_t>(index);
  if (!s_backgrounds[i]) s_backgrounds[i] = new CBackground();
  if (!s_names[i]) s_names[i] = NewName(index);
  return s_backgrounds[i];
}

bool IsAddress(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

bool FileFound(const char* name) { return File_SaveExists(name) || File_BundleExists(name); }

void StartImageRequest(const char* url, int32_t index, bool removeBackground, bool smooth, bool preload) {
  // Packs the options into the flags that Background_OnImageLoaded unpacks: remove background and
  // preload without smoothing gives 1 | 4 = 5. The record holds an index and not a pointer,
  // because the background may be deleted before the reply arrives.
  auto* request = new BackgroundImageRequest{index, (removeBackground ? 1 : 0) | (smooth ? 2 : 0) | (preload ? 4 : 0)};
  g_HttpLogErrors = true;
  // The request layer owns the record from here (its free routine deletes it).
  Http_Get(url, Background_OnImageLoaded, Background_FreeImageRequest, request);
}

void DestroyAll() {
  for (CBackground* b : s_backgrounds) delete b;
  for (char* n : s_names) MEM_FREE(n);
  s_backgrounds.clear();
  s_names.clear();
  s_backgrounds.shrink_to_fit();
  s_names.shrink_to_fit();
}

}  // namespace

void Background_Clear() { DestroyAll(); }

bool Background_Load(uint8_t* chunk, uint32_t length, uint8_t*) {
  DestroyAll();
  return ChunkRecords_Read(
      chunk, length, "BGND",
      [](uint32_t n) {
        s_backgrounds.assign(n, nullptr);
        s_names.assign(n, nullptr);
      },
      [](uint32_t i, uint32_t offset) {
        const char* name = nullptr;
        if (!ChunkRecords_Name(offset, "background", i, &name)) return false;
        auto* background = new CBackground();
        // The object enters the table only once its record has loaded, so a failure deletes it
        // here and leaves the slot as it was.
        if (!background->LoadFromChunk(offset, i)) {
          delete background;
          return false;
        }
        MEM_FREE(s_names[i]);
        s_backgrounds[i] = background;
        s_names[i] = String_Duplicate(name);
        return true;
      });
}

void Background_InitTextures() {
  for (CBackground* b : s_backgrounds)
    if (b) {
      b->CreateTexture();
      b->BuildOwnPageEntry();
    }
}

void Background_Shutdown() {
  for (char*& n : s_names) {
    MEM_FREE(n);
    n = nullptr;
  }
  for (CBackground* b : s_backgrounds)
    if (b) {
      b->FreeTexture();
      delete b;
    }
  s_backgrounds.clear();
  s_names.clear();
  s_backgrounds.shrink_to_fit();
  s_names.shrink_to_fit();
}

CBackground* Background_Data(int32_t index) {
  return InRange(index) ? s_backgrounds[static_cast<size_t>(index)] : nullptr;
}
bool Background_Exists(int32_t index) { return Used(index); }
// Counts slots, unused ones included: it bounds the valid indices and is not the number of
// existing backgrounds.
int32_t Background_Count() { return Count(); }

const char* Background_GetName(int32_t index) {
  if (!Used(index)) return "<undefined>";
  const char* name = s_names[static_cast<size_t>(index)];
  return name ? name : "";
}

int32_t Background_FindByName(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < Count(); ++i)
    if (Used(i) && s_names[static_cast<size_t>(i)] && std::strcmp(s_names[static_cast<size_t>(i)], name) == 0) return i;
  return -1;
}

int32_t Background_GetWidth(int32_t index) {
  const CBackground* b = Background_Data(index);
  return b ? b->GetWidth() : 0;
}
int32_t Background_GetHeight(int32_t index) {
  const CBackground* b = Background_Data(index);
  return b ? b->GetHeight() : 0;
}

// For an address the index comes back at once with an empty background, which
// Background_OnImageLoaded fills later. For a file the result of LoadFromFile is ignored, so the
// index stands even when the image does not decode; a file that is not found adds no slot.
int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload) {
  if (!name) return -1;
  if (IsAddress(name)) {
    const int32_t index = Grow();
    StartImageRequest(name, index, removeBackground, smooth, preload);
    return index;
  }
  if (!FileFound(name)) return -1;
  const int32_t index = Grow();
  s_backgrounds.back()->LoadFromFile(name, removeBackground, smooth, preload, !removeBackground);
  return index;
}

// Combines background removal with kept alpha, which Background_Add treats as opposites. An
// address gets no request here: it is looked up as a file name.
int32_t Background_AddAlpha(const char* name, bool preload) {
  if (!name || !FileFound(name)) return -1;
  const int32_t index = Grow();
  s_backgrounds.back()->LoadFromFile(name, true, false, preload, true);
  return index;
}

int32_t Background_AddEmpty() { return Grow(); }

bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload) {
  if (!InRange(index) || !name) return false;
  if (IsAddress(name)) {
    // The slot must be filled before the request starts, because the completion ignores an unused
    // index. The false below means that nothing is loaded yet, not that the request failed.
    MakeInSlot(index);
    StartImageRequest(name, index, removeBackground, smooth, preload);
    return false;
  }
  if (!FileFound(name)) return false;
  return MakeInSlot(index)->LoadFromFile(name, removeBackground, smooth, preload, !removeBackground);
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
  if (!InRange(index) || !name || !FileFound(name)) return false;
  return MakeInSlot(index)->LoadFromFile(name, true, false, preload, true);
}

bool Background_Assign(int32_t destination, int32_t source) {
  // Both ends must be real: an empty source has nothing to give, and a
  // destination out of range has no slot to take it.
  if (!Used(source) || !InRange(destination)) return false;
  if (destination == source) return true;
  MakeInSlot(destination)->Assign(s_backgrounds[static_cast<size_t>(source)]);
  return true;
}

// ReadBackImage works on the image that Assign has just given the copy, so their order is fixed.
// Its result is ignored: the new index is returned either way.
int32_t Background_Duplicate(int32_t index) {
  if (!Used(index)) return -1;
  const int32_t result = Grow();
  CBackground* copy = s_backgrounds[static_cast<size_t>(result)];
  copy->Assign(s_backgrounds[static_cast<size_t>(index)]);
  copy->ReadBackImage();
  return result;
}

// Nulls the slot instead of erasing it, which keeps the indices of later backgrounds valid. A
// reply that arrives for this index while the slot is empty is ignored.
bool Background_Delete(int32_t index) {
  if (!Used(index)) return false;
  const size_t i = static_cast<size_t>(index);
  s_backgrounds[i]->Clear();
  delete s_backgrounds[i];
  s_backgrounds[i] = nullptr;
  MEM_FREE(s_names[i]);
  s_names[i] = nullptr;
  return true;
}

int32_t Background_OnImageLoaded(HTTP_REQ_CONTEXT* response, void* user, int32_t* mapIndex) {
  const auto* request = static_cast<const BackgroundImageRequest*>(user);
  const ImageReply reply = ImageReply_Of(response);
  *mapIndex = ImageReply_EventMap(reply, request->index);
  // The slot is tested again because the background may have been deleted while the request ran.
  // The event map is made before this test, so it covers failed requests too.
  if (reply.httpStatus == 200 && reply.length > 0 && Used(request->index)) {
    CBackground* b = s_backgrounds[static_cast<size_t>(request->index)];
    const bool rb = (request->flags & 1) != 0, smooth = (request->flags & 2) != 0, preload = (request->flags & 4) != 0;
    const size_t size = reply.length;
    bool ok = false;
    // The decoder is chosen by the bytes, not by the address. A failed decode leaves ok false, so
    // the later formats are still checked.
    if (Image_IsJPEG(reply.data, size)) ok = b->LoadJPEG(reply.data, size, rb, smooth, preload, !rb);
    if (!ok && Image_IsGIF(reply.data, size)) ok = b->LoadGIF(reply.data, size, rb, smooth, preload, !rb);
    if (!ok && Image_IsPNG(reply.data, size)) ok = b->LoadPNG(reply.data, size, rb, smooth, preload, !rb);
    if (!ok) g_ReleaseConsole->Output("Failed to decode data in Sprite_Add %s\n", reply.url);
  }
  return ASYNC_SUBTYPE_IMAGE_LOADED;
}

void Background_FreeImageRequest(HTTP_REQ_CONTEXT* response) {
  delete static_cast<BackgroundImageRequest*>(response->m_pUserData);
  response->m_pUserData = nullptr;
}
