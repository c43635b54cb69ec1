// Skeleton sprites: loading from a sprite record's skeleton block or from an
// atlas and JSON file pair, the page textures, the name lists, and the
// loader's error record that the start-up reports.
#include "Files/Animation/SkeletonSprite.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Code/RefString.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Files/IO/FileAccess.h"
#include "Platform/FrameTimer.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"
#include "Platform/RoomSpeed.h"

namespace {

// Counts failures since the last clear. Only the newest text is kept in s_lastError, so after
// several failures the count is larger than what the message explains.
int32_t s_errorCount = 0;
std::string s_lastError;

void NoteError(const std::string& text) {
  ++s_errorCount;
  s_lastError = text;
}

// The page images of the record being read: pages take them in order, and
// pages past the end reuse the last.
struct PreloadedPage {
  const uint8_t* bytes = nullptr;
  int32_t size = 0, width = 0, height = 0;
};
// Filled by the two LoadFromData methods for the length of one build. The entries point into the
// caller's data, so they must be cleared before that data can go. An empty list also tells
// CreatePageTexture to read page images from files instead.
std::vector<PreloadedPage> s_preloaded;
size_t s_preloadedNext = 0;

// Set while a sprite frees its own atlas: only then do page textures go.
bool s_freeingPages = false;

// Passed to the atlas reader, which hands over a page and its path. The image comes from
// s_preloaded when that has entries, otherwise from a PNG file. A missing or undecodable file
// leaves the page as it was and is not reported through NoteError.
void CreatePageTexture(sk::AtlasPage& page, const std::string& path) {
  if (!s_preloaded.empty()) {
    // The index stays in range because it stops at the last entry: with two images and three
    // pages, the pages take entries 0, 1 and 1.
    const PreloadedPage& p = s_preloaded[s_preloadedNext];
    page.width = p.width;
    page.height = p.height;
    // The texture keeps its own copy of the encoded image.
    page.rendererObject = 0;
    // An entry without bytes still gives the page its width and height, but no texture.
    if (p.size > 0) {
      auto* copy = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(p.size)));
      std::memcpy(copy, p.bytes, static_cast<size_t>(p.size));
      GR_ImageDesc desc;
      // The copy is released here only when no texture could be made from it; after a success it
      // must stay allocated for the texture.
      GR_D3DTexture* texture = GR_D3DTexture_CreateFromImage(copy, static_cast<uint32_t>(p.size), &desc, false, true);
      if (texture) {
        const int slot = GR_Texture_AddDevice(texture, desc.width, desc.height);
        // A negative slot is stored as 0, the value DisposePageTexture passes over.
        page.rendererObject = slot < 0 ? 0 : slot;
      } else {
        MemoryManager_Free(copy);
      }
    }
    if (s_preloadedNext + 1 < s_preloaded.size()) ++s_preloadedNext;
    return;
  }
  size_t size = 0;
  char* data = nullptr;
  // A file in the save area wins over a bundled one with the same name.
  if (File_SaveExists(path.c_str())) data = File_ReadSaveFile(path.c_str(), &size);
  else if (File_BundleExists(path.c_str())) data = File_ReadBundleFile(path.c_str(), &size);
  if (!data) return;
  int w = 0, h = 0;
  uint8_t* pixels = ReadPNG_Decode(reinterpret_cast<const uint8_t*>(data), size, &w, &h, false);
  if (pixels && w > 0 && h > 0) {
    page.width = w;
    page.height = h;
    // Four bytes a pixel: a 256 by 128 page hands over 131072 bytes.
    const int slot = GR_Texture_CreateFromPixels(w, h, pixels, static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4u);
    page.rendererObject = slot < 0 ? 0 : slot;
  }
  // The cleanup comes after the pixels have been given to the texture. Both it and the release of
  // the file data also run when decoding failed.
  ReadPNG_Cleanup();
  MemoryManager_Free(data);
}

// Called for a page when its atlas is disposed of. The page forgets its texture in either case,
// but the texture itself is freed only while CSkeletonSprite::Free has raised the flag.
void DisposePageTexture(sk::AtlasPage& page) {
  if (s_freeingPages && page.rendererObject > 0) GR_Texture_Free(static_cast<int>(page.rendererObject));
  page.rendererObject = 0;
}

// The caller owns the returned buffer and frees it with MemoryManager_Free, as Load does.
char* ReadEither(const std::string& name, size_t* size) {
  if (File_SaveExists(name.c_str())) return File_ReadSaveFile(name.c_str(), size);
  return File_ReadBundleFile(name.c_str(), size);
}

void AddString(int32_t list, const std::string& text) {
  CDS_List* l = DsList_Get(list);
  if (!l) return;
  RValue v{};
  RValue_SetString(&v, text.c_str());
  l->Add(&v);
  RValue_Free(&v);
}

}  // namespace

int32_t SkeletonAnimation_ErrorCount() { return s_errorCount; }
void SkeletonAnimation_ClearErrors() {
  s_errorCount = 0;
  s_lastError.clear();
}
const char* SkeletonAnimation_LastError() { return s_lastError.c_str(); }

// With g_LayerMode set the rate comes from the frame timer. Otherwise it is the room speed, or 30
// when none can be read.
double Skeleton_FrameRate() {
  if (g_LayerMode) return FrameTimer_GetFPS();
  int32_t speed = 0;
  return RoomSpeed_Get(&speed) ? static_cast<double>(speed) : 30.0;
}

CSkeletonSprite::CSkeletonSprite() = default;
CSkeletonSprite::~CSkeletonSprite() { Free(); }

// The old data goes first, so a failed build leaves the sprite unloaded instead of keeping its
// former skeleton. The atlas must be read before the JSON because the skeleton reader is given the
// atlas to work with.
bool CSkeletonSprite::BuildFromTexts(const char* json, size_t jsonLength, const char* atlasText, size_t atlasLength,
                                     const std::string& folder) {
  Free();
  std::string error;
  m_atlas = std::make_unique<sk::Atlas>();
  // Set before reading, so that textures made for a partly read atlas can still be released by a
  // later Free.
  m_atlas->onDispose = DisposePageTexture;
  if (!m_atlas->Read(atlasText, atlasLength, folder, CreatePageTexture, &error)) {
    NoteError(error);
    return false;
  }
  // Set before the JSON is parsed, so this flag alone does not show success; IsLoaded also asks
  // for the skeleton data.
  m_json = true;
  m_skeletonData = sk::ReadSkeletonJson(json, jsonLength, m_atlas.get(), &error);
  if (!m_skeletonData) {
    NoteError(error);
    return false;
  }
  return true;
}

bool CSkeletonSprite::LoadFromDataV1(const uint8_t* data, int32_t jsonLength, int32_t atlasLength,
                                     int32_t textureLength, int32_t textureWidth, int32_t textureHeight) {
  if (!data || jsonLength < 0 || atlasLength < 0 || textureLength < 0) return false;
  const size_t j = static_cast<size_t>(jsonLength), a = static_cast<size_t>(atlasLength);
  // The texture follows both texts: with 100 bytes of JSON and 40 of atlas it starts at byte 140.
  // The single entry serves every page of the atlas.
  s_preloaded.assign(1, PreloadedPage{data + j + a, textureLength, textureWidth, textureHeight});
  s_preloadedNext = 0;
  const bool ok = BuildFromTexts(reinterpret_cast<const char*>(data), j, reinterpret_cast<const char*>(data + j), a, "");
  // Cleared after a failure too; otherwise a later Load would give its pages these old images
  // instead of reading files.
  s_preloaded.clear();
  return ok;
}

bool CSkeletonSprite::LoadFromData(const uint8_t* data, int32_t jsonLength, int32_t atlasLength,
                                   int32_t textureCount) {
  if (!data || jsonLength < 0 || atlasLength < 0 || textureCount < 0) return false;
  const size_t j = static_cast<size_t>(jsonLength), a = static_cast<size_t>(atlasLength);
  // The caller has checked that every entry lies inside the file.
  s_preloaded.clear();
  const uint8_t* p = data + j + a;
  // Each block is a 12-byte header and its image, so a 500-byte image puts the next header 512
  // bytes further on. The headers may fall on any byte, hence the memcpy. With a count of 0 the
  // list stays empty and the pages are looked for as files.
  for (int32_t i = 0; i < textureCount; ++i) {
    PreloadedPage page;
    std::memcpy(&page.width, p, 4);
    std::memcpy(&page.height, p + 4, 4);
    std::memcpy(&page.size, p + 8, 4);
    page.bytes = p + 12;
    p += 12 + static_cast<size_t>(page.size);
    s_preloaded.push_back(page);
  }
  s_preloadedNext = 0;
  const bool ok = BuildFromTexts(reinterpret_cast<const char*>(data), j, reinterpret_cast<const char*>(data + j), a, "");
  s_preloaded.clear();
  return ok;
}

bool CSkeletonSprite::LoadFromFile(const char* path) {
  if (!path) return false;
  const std::string p = path;
  const size_t dot = p.rfind('.');
  const size_t sep = p.find_last_of("\\/");
  // The path needs both a folder separator and a dot after it. "spine/hero.json" splits into
  // folder "spine/" and name "hero"; "hero.json" alone is refused. The extension itself is not
  // checked, since Load appends its own.
  if (dot == std::string::npos || sep == std::string::npos || sep > dot) return false;
  s_preloaded.clear();
  return Load(p.substr(sep + 1, dot - sep - 1).c_str(), p.substr(0, sep + 1).c_str());
}

bool CSkeletonSprite::Load(const char* name, const char* folder) {
  const std::string base = std::string(folder ? folder : "") + (name ? name : "");
  size_t atlasSize = 0, jsonSize = 0;
  char* atlasText = ReadEither(base + ".atlas", &atlasSize);
  char* jsonText = ReadEither(base + ".json", &jsonSize);
  bool ok = false;
  // Free runs only once both texts are in memory, so a missing file leaves the present skeleton in
  // place. That case returns false without recording an error.
  if (atlasText && jsonText) {
    Free();
    std::string error;
    m_atlas = std::make_unique<sk::Atlas>();
    m_atlas->onDispose = DisposePageTexture;
    if (m_atlas->Read(atlasText, atlasSize, folder ? folder : "", CreatePageTexture, &error)) {
      if (!m_atlas->regions.empty()) {
        const sk::AtlasRegion& r = m_atlas->regions[0];
        g_ReleaseConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
      }
      const sk::AtlasPage& page = m_atlas->pages[0];
      g_ReleaseConsole->Output("First page name: %s, size: %d, %d\n", page.name.c_str(), page.width, page.height);
      m_json = true;
      m_skeletonData = sk::ReadSkeletonJson(jsonText, jsonSize, m_atlas.get(), &error);
    }
    // Free emptied m_skeletonData, so it is set here only if both the atlas and the JSON were
    // read. After a failure, error holds the text of whichever step stopped.
    if (m_skeletonData) {
      g_ReleaseConsole->Output("Default skin name: %s\n",
                               m_skeletonData->defaultSkin ? m_skeletonData->defaultSkin->name.c_str() : "");
      ok = true;
    } else {
      g_ReleaseConsole->Output("Error: %s\n", error.c_str());
      NoteError(error);
    }
  }
  // One text may have been read without the other, so each is released on its own.
  if (atlasText) MemoryManager_Free(atlasText);
  if (jsonText) MemoryManager_Free(jsonText);
  return ok;
}

bool CSkeletonSprite::IsLoaded() const { return m_json && m_skeletonData && m_atlas; }

void CSkeletonSprite::Free() {
  // Done while the skeleton data still exists. The data is then dropped before the atlas it was
  // built with. A second call finds both pointers empty and does nothing more.
  if (m_skeletonData) Skeleton_ForgetSprite(this);
  m_skeletonData.reset();
  m_json = false;
  m_clipper.reset();
  if (m_atlas) {
    // Raised only around this call, so that page textures are released here and left alone when an
    // atlas is disposed of elsewhere.
    s_freeingPages = true;
    m_atlas->Dispose();
    s_freeingPages = false;
    m_atlas.reset();
  }
}

int CSkeletonSprite::GetAtlasPageCount() const { return m_atlas ? static_cast<int>(m_atlas->pages.size()) : 0; }

int CSkeletonSprite::GetAtlasPageTexture(int n) const {
  if (!m_atlas || m_atlas->pages.empty()) return -1;
  // An index out of range falls back to the first page, so -1 means there are no pages at all. A
  // page whose texture could not be made gives 0.
  if (n < 0 || static_cast<size_t>(n) >= m_atlas->pages.size()) n = 0;
  return static_cast<int>(m_atlas->pages[static_cast<size_t>(n)].rendererObject);
}

void CSkeletonSprite::ListAnimations(int32_t list) const {
  // Without skeleton data or with a bad list id, nothing is added. The other name lists follow the
  // same rule.
  if (!m_skeletonData || !DsList_Get(list)) return;
  for (const auto& a : m_skeletonData->animations) AddString(list, a->name);
}
void CSkeletonSprite::ListBones(int32_t list) const {
  if (!m_skeletonData || !DsList_Get(list)) return;
  for (const auto& b : m_skeletonData->bones) AddString(list, b.name);
}
void CSkeletonSprite::ListSkins(int32_t list) const {
  if (!m_skeletonData || !DsList_Get(list)) return;
  for (const auto& s : m_skeletonData->skins) AddString(list, s->name);
}
void CSkeletonSprite::ListSlots(int32_t list) const {
  if (!m_skeletonData || !DsList_Get(list)) return;
  for (const auto& s : m_skeletonData->slots) AddString(list, s.name);
}

void CSkeletonSprite::GetSlotData(int32_t list) const {
  CDS_List* l = DsList_Get(list);
  if (!m_skeletonData || !l) return;
  // Adds one map per slot with its name, bone and attachment, "(none)" standing for an empty
  // attachment name. The list receives just the map's number as a real.
  for (const sk::SlotData& s : m_skeletonData->slots) {
    const std::string& bone = m_skeletonData->bones[static_cast<size_t>(s.bone)].name;
    const int32_t map = DsMap_CreateWithPairs(3, "name", 0.0, s.name.c_str(), "bone", 0.0, bone.c_str(), "attachment",
                                              0.0, s.attachmentName.empty() ? "(none)" : s.attachmentName.c_str());
    RValue v{};
    RValue_SetReal(&v, map);
    l->Add(&v);
  }
}

// Gives the length in seconds. An unknown or null name, or a sprite without skeleton data, logs a
// warning and gives 0.
float CSkeletonSprite::GetAnimationDuration(const char* name) const {
  const sk::Animation* a = m_skeletonData && name ? m_skeletonData->FindAnimation(name) : nullptr;
  if (!a) {
    g_ReleaseConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return a->duration;
}

int32_t CSkeletonSprite::GetAnimationFrames(const char* name) const {
  const sk::Animation* a = m_skeletonData && name ? m_skeletonData->FindAnimation(name) : nullptr;
  if (!a) {
    g_ReleaseConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  // Adding a half before the conversion rounds to the nearest frame: 1.25 seconds at 30 frames a
  // second is 37.5, which becomes 38.
  return sk::ToInt(static_cast<double>(a->duration) * Skeleton_FrameRate() + 0.5);
}

void CSkeletonSprite::CreateAttachmentFromSprite(CSkeletonInstance* state, const char* name, CSprite* sprite,
                                                 int32_t image, float xOrigin, float yOrigin, float xscale,
                                                 float yscale, float angle, uint32_t colour, float alpha) {
  if (!state || !sprite || !name) return;
  const char* spriteName = sprite->m_name ? sprite->m_name : "";
  if (sprite->m_frameList.empty() || sprite->m_frameCount <= 0) {
    g_DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
    return;
  }
  const int32_t n = static_cast<int32_t>(sprite->m_frameList.size());
  // The image number wraps in both directions: with 4 frames, 9 gives frame 1. The remainder of a
  // negative number is negative in C++, so -1 needs the added 4 to become frame 3.
  int32_t frame = image % n;
  if (frame < 0) frame += n;
  const TPageEntry* e = sprite->m_frameList[static_cast<size_t>(frame)];
  const GR_Texture* t = e ? GR_Texture_GetEntry(e->tp) : nullptr;
  if (!e || !t) {
    g_DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
    return;
  }
  // A cropped sprite gets only a warning; the attachment is still made from the part that is on
  // the page.
  if (e->cropWidth != e->fullWidth || e->cropHeight != e->fullHeight)
    g_ReleaseConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", spriteName);
  // Turns page pixels into texture coordinates: x 64 on a page 256 wide, with a texel width of
  // 1/256, gives 0.25.
  const float u = static_cast<float>(e->x) * t->texelWidth, v = static_cast<float>(e->y) * t->texelHeight;
  const float u2 = static_cast<float>(e->x + e->w) * t->texelWidth;
  const float v2 = static_cast<float>(e->y + e->h) * t->texelHeight;
  // The origin is given for the full image but the attachment covers the page rectangle, so the
  // offset is taken off: origin 16 with offset 4 becomes 12.
  state->AddSpriteAttachment(name, spriteName, e->tp, e->w, e->h, u, v, u2, v2, xOrigin - e->xOffset,
                             yOrigin - e->yOffset, xscale, yscale, angle, colour, alpha);
}

// ---------------------------------------------------------------------------
// What texture groups need.

int Sprite_SkeletonAtlasPageCount(int spriteIndex) {
  const CSprite* s = Sprite_Exists(spriteIndex) ? Sprite_Data(spriteIndex) : nullptr;
  // A missing sprite or one without a skeleton counts as having no pages, so a loop over the pages
  // simply does not run.
  return s && s->m_skeleton ? s->m_skeleton->GetAtlasPageCount() : 0;
}

int Sprite_SkeletonAtlasPageTexture(int spriteIndex, int page) {
  const CSprite* s = Sprite_Exists(spriteIndex) ? Sprite_Data(spriteIndex) : nullptr;
  return s && s->m_skeleton ? s->m_skeleton->GetAtlasPageTexture(page) : -1;
}
