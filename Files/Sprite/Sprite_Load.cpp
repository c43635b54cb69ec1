// CSprite's run-time frames: loading image files and decoded pixels (strips
// of frames), frames made from screen and surface grabs, merging, assigning
// and alpha transfer between sprites.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Files/Animation/SkeletonSprite.h"
#include "Files/Code/Error.h"
#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/IO/FileAccess.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// The whole file from the save area, else from the program folder; null
// when neither has it.
char* ReadWholeFile(const char* name, size_t* size) {
  char* data = File_ReadSaveFile(name, size);
  // The caller owns the returned buffer and gives it back with MEM_FREE, as LoadFromFile and
  // LoadVectorFile do.
  if (!data) data = File_ReadBundleFile(name, size);
  return data;
}

bool EndsWithNoCase(const char* text, const char* suffix) {
  const size_t n = std::strlen(text), m = std::strlen(suffix);
  // The length test has to come first, or text + n - m would point before the text. For "a.JSON" n
  // is 6 and m is 5, so the comparison starts at offset 1.
  return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

// A 32-bit copy of an image: with keep alpha its pixels unchanged, else
// converted with the remove-background and smoothing treatments.
CBitmap32* CopyImage(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha) {
  // Keep alpha wins over the other two flags, which are then not passed on. The copy belongs to
  // the caller.
  return keepAlpha ? CBitmap32::CreateFromBitmapAlpha(image, false, false)
                   : CBitmap32::CreateFromBitmap(image, removeBackground, smooth);
}

}  // namespace

// A skeleton is picked by the file name, the image formats by the bytes of the file. A name ending
// in ".json" that does not load as a skeleton goes on to the image decoders.
bool CSprite::LoadFromFile(const SpriteLoadOptions& o) {
  if (!o.name) return false;
  if (std::strlen(o.name) > 4 && EndsWithNoCase(o.name, ".json")) {
    auto* skeleton = new CSkeletonSprite();
    if (skeleton->LoadFromFile(o.name) && skeleton->IsLoaded()) {
      // The old contents go only once the skeleton has loaded, so a failed attempt leaves the
      // sprite as it was.
      Clear();
      m_skeleton = skeleton;
      m_frameCount = SPRITE_SKELETON_FRAMES;
      m_kind = SPRITE_KIND_SKELETON;
      return true;
    }
    skeleton->Free();
    delete skeleton;
  }
  size_t size = 0;
  char* data = ReadWholeFile(o.name, &size);
  if (!data) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  bool ok = false;
  // A decoder that fails hands over to the next test. PNG comes last without a signature test, so
  // its decoder has the final word on unknown bytes.
  if (Image_IsJPEG(bytes, size)) ok = LoadJPEG(bytes, size, o);
  if (!ok && Image_IsGIF(bytes, size)) ok = LoadGIF(bytes, size, o);
  if (!ok) ok = LoadPNG(bytes, size, o);
  MEM_FREE(data);
  return ok;
}

namespace {
using Decoder = uint8_t* (*)(const uint8_t*, size_t, int*, int*);
// When decoding fails the sprite is untouched, because the clearing happens later, inside
// LoadFromPixels. The decoded pixels are freed as soon as that call returns, so the sprite must
// not keep a pointer into them.
bool LoadDecoded(CSprite* sprite, Decoder decode, const uint8_t* data, size_t size, const SpriteLoadOptions& o) {
  int w = 0, h = 0;
  uint8_t* pixels = decode(data, size, &w, &h);
  if (!pixels) return false;
  const bool ok = sprite->LoadFromPixels(pixels, w, h, o);
  MEM_FREE(pixels);
  return ok;
}
}  // namespace

bool CSprite::LoadGIF(const uint8_t* data, size_t size, const SpriteLoadOptions& o) {
  return LoadDecoded(this, Image_DecodeGIF, data, size, o);
}
bool CSprite::LoadJPEG(const uint8_t* data, size_t size, const SpriteLoadOptions& o) {
  return LoadDecoded(this, Image_DecodeJPEG, data, size, o);
}
bool CSprite::LoadPNG(const uint8_t* data, size_t size, const SpriteLoadOptions& o) {
  return LoadDecoded(this, Image_DecodePNG, data, size, o);
}

bool CSprite::LoadFromPixels(const uint8_t* pixels, int width, int height, const SpriteLoadOptions& o) {
  BitmapLoader loader(pixels, width, height);
  // An image that brings several frames of its own uses them as they are, and the frame count and
  // keep alpha options are not read. A single image is cut into o.frameCount pieces.
  if (loader.GetFrameCount() > 1) LoadFrames(&loader, o.removeBackground, o.smooth);
  else LoadStrip(&loader, o.removeBackground, o.smooth, o.frameCount, o.keepAlpha);
  // These are set after the loading step because LoadStrip and LoadFrames clear the sprite first.
  // They must be set before BuildMasksFromBitmaps, which makes no masks unless m_precise is on.
  m_precise = o.precise;
  m_xOrigin = o.xOrigin;
  m_yOrigin = o.yOrigin;
  m_bboxMode = 0;
  m_preload = true;
  CreateTextures();
  BuildOwnPageEntries();
  ComputeBoundingBox();
  BuildMasksFromBitmaps();
  return true;
}

void CSprite::LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t frameCount,
                        bool keepAlpha) {
  IBitmap* image = loader ? loader->CreateBitmap(0) : nullptr;
  Clear();
  m_transparent = removeBackground;
  m_smooth = smooth;
  if (!image) {
    g_ReleaseConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  // Every frame at least one pixel wide: a count past the image's width
  // would only make empty frames.
  const int32_t imageWidth = image->GetWidth();
  // The inner max keeps the upper bound at 1 or more, since std::clamp needs its bounds in order.
  // An image 10 wide with a count of 20 gives 10 frames of one pixel.
  frameCount = std::clamp(frameCount, 1, std::max(imageWidth, 1));
  // Columns left over by the division belong to no frame: 100 pixels cut into 3 frames gives a
  // width of 33, and column 99 is dropped.
  const int32_t width = imageWidth / frameCount, height = image->GetHeight();
  // The treatments run once on the full strip and the frames are cut from the result, so smoothing
  // sees the neighbouring frame at a cut and not an image edge.
  CBitmap32* whole = CopyImage(image, removeBackground, smooth, keepAlpha);
  delete image;
  m_width = width;
  m_height = height;
  m_frameCount = frameCount;
  m_frameImages.reserve(static_cast<size_t>(frameCount));
  // Frame i starts at column i * width; with a width of 33, frame 2 covers columns 66 to 98.
  for (int32_t i = 0; i < frameCount; ++i)
    m_frameImages.push_back(CBitmap32::CreateFromRegion(whole, i * width, 0, width, height));
  delete whole;
}

void CSprite::LoadFrames(IBitmapLoader* loader, bool removeBackground, bool smooth) {
  Clear();
  m_transparent = removeBackground;
  m_smooth = smooth;
  const int32_t count = loader ? loader->GetFrameCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    IBitmap* image = loader->CreateBitmap(i);
    // A frame that cannot be made is skipped and the later ones move down, which is why
    // m_frameCount is taken from the list afterwards and not from the loader.
    if (!image) continue;
    // The first frame that could be made fixes the sprite's size. Later frames are stored without
    // resizing, and one of another size gets an empty mask in BuildMasksFromBitmaps.
    if (m_frameImages.empty()) {
      m_width = image->GetWidth();
      m_height = image->GetHeight();
    }
    m_frameImages.push_back(CBitmap32::CreateFromBitmap(image, removeBackground, smooth));
    delete image;
  }
  m_frameCount = static_cast<int32_t>(m_frameImages.size());
}

bool CSprite::LoadVectorFile(const char* name, int32_t xOrigin, int32_t yOrigin) {
  size_t size = 0;
  char* data = name ? ReadWholeFile(name, &size) : nullptr;
  if (!data) return false;
  m_vectorLoading = false;
  const bool ok = LoadVectorData(reinterpret_cast<const uint8_t*>(data), size, xOrigin, yOrigin);
  // The kind changes only on success, while the file buffer is freed either way.
  if (ok) m_kind = SPRITE_KIND_VECTOR;
  MEM_FREE(data);
  return ok;
}

void CSprite::CreateFromBitmap(IBitmap* image, bool precise, bool transparent, bool smooth, bool preload,
                               int32_t xOrigin, int32_t yOrigin, bool keepAlpha) {
  // The name and index tie the sprite to its table slot, so they are carried across Clear. A null
  // image then leaves an empty sprite that still has its identity.
  const char* name = m_name;
  const int32_t index = m_index;
  Clear();
  m_name = name;
  m_index = index;
  if (!image) return;
  m_frameCount = 1;
  m_width = image->GetWidth();
  m_height = image->GetHeight();
  m_precise = precise;
  m_transparent = transparent;
  m_smooth = smooth;
  m_preload = preload;
  m_xOrigin = xOrigin;
  m_yOrigin = yOrigin;
  m_bboxMode = 0;
  // Smoothing is passed on only together with transparency.
  m_frameImages.push_back(CBitmap32::CreateFromImage(image, transparent, transparent && smooth, keepAlpha));
  CreateTextures();
  BuildOwnPageEntries();
  ComputeBoundingBox();
  BuildMasksFromBitmaps();
}

void CSprite::AddFrame(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha) {
  if (!image) return;
  // The first frame sets the sprite's size, and the resize below brings the new frame to the size
  // in force.
  if (m_frameCount <= 0) {
    m_width = image->GetWidth();
    m_height = image->GetHeight();
  }
  CBitmap32* frame = CBitmap32::CreateFromImage(image, removeBackground, removeBackground && smooth, keepAlpha);
  frame->Resize(m_width, m_height);
  FreeOwnEntries();
  m_frameImages.push_back(frame);
  m_frameCount = static_cast<int32_t>(m_frameImages.size());
  CreateTextures();
  BuildOwnPageEntries();
  ComputeBoundingBox();
  BuildMasksFromBitmaps();
}

void CSprite::Merge(const CSprite* source) {
  if (!source) return;
  if (m_frameCount <= 0) {
    m_width = source->m_width;
    m_height = source->m_height;
  }
  if (m_frameImages.empty()) {
    Error_Report("sprite_merge() requires the destination sprite to have been duplicated");
    return;
  }
  if (source->m_frameImages.empty()) {
    Error_Report("sprite_merge() requires the source sprite to have been duplicated");
    return;
  }
  // Pushing into the vector being walked could move its storage under the loop. With the snapshot,
  // a sprite of 3 frames merged into itself ends with 6.
  const std::vector<CBitmap32*> from = source->m_frameImages;  // the source may be this sprite
  for (const CBitmap32* image : from) {
    CBitmap32* copy = CBitmap32::Copy(image);
    copy->Resize(m_width, m_height);
    m_frameImages.push_back(copy);
  }
  m_frameCount = static_cast<int32_t>(m_frameImages.size());
  CreateTextures();
  BuildOwnPageEntries();
  ComputeBoundingBox();
  BuildMasksFromBitmaps();
}

void CSprite::Assign(const CSprite* source) {
  // Assigning a sprite to itself has to stop here, since Clear would destroy the frames about to
  // be copied. Skeleton and vector sources leave the destination unchanged.
  if (!source || source == this || source->m_kind != SPRITE_KIND_BITMAP) return;
  Clear();
  m_width = source->m_width;
  m_height = source->m_height;
  // The box is copied and not computed again, so one set by hand through SetCollisionMask
  // survives.
  m_bboxLeft = source->m_bboxLeft;
  m_bboxTop = source->m_bboxTop;
  m_bboxRight = source->m_bboxRight;
  m_bboxBottom = source->m_bboxBottom;
  m_transparent = source->m_transparent;
  m_smooth = source->m_smooth;
  m_preload = source->m_preload;
  m_bboxMode = source->m_bboxMode;
  m_precise = source->m_precise;
  m_xOrigin = source->m_xOrigin;
  m_yOrigin = source->m_yOrigin;
  m_frameCount = source->m_frameCount;
  m_boundingRadius = source->m_boundingRadius;
  // A list the source does not own is shared by pointer, and m_ownsFrameList stays false so that
  // this sprite does not claim the entries. Otherwise the copy builds entries of its own below.
  const bool sharedList = source->HasFrameList() && !source->m_ownsFrameList;
  if (sharedList) {
    m_frameList = source->m_frameList;
    m_ownsFrameList = false;
  }
  for (const CBitmap32* image : source->m_frameImages) m_frameImages.push_back(CBitmap32::Copy(image));
  CreateTextures();
  if (!sharedList) BuildOwnPageEntries();
  BuildMasksFromBitmaps();
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
  if (!source || source->m_frameCount <= 0) return;
  if (HasFrameList() && !m_ownsFrameList) {
    Error_Report("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return;
  }
  if (source->HasFrameList() && !source->m_ownsFrameList) {
    Error_Report("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return;
  }
  const size_t n = source->m_frameImages.size();
  // This also keeps the modulo below from dividing by zero.
  if (n == 0) return;
  // Source frames repeat when there are fewer of them: 5 frames here and 2 in the source take
  // alpha from 0, 1, 0, 1, 0.
  for (size_t i = 0; i < m_frameImages.size(); ++i) m_frameImages[i]->SetAlphaFromBitmap(source->m_frameImages[i % n]);
  CreateTextures();
  BuildOwnPageEntries();
}
