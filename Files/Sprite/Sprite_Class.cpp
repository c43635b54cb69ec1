// CSprite: construction, the defaults, the "SPRT" record, texture slots and
// own page entries, read-back, and what other code asks of a sprite.
#include "Files/Sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/Bitmap.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Platform/GameData.h"
#include "Files/Sprite/Sprite_SequenceReader.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

// Builds sprites from the loaded file and answers what other code asks of them. LoadFromChunk
// resets the object, reads the fixed head of the record and passes the rest to the reader for its
// kind. Frames are either page entries inside the file, which are borrowed, or the sprite's own
// images, from which CreateTextures and then BuildOwnPageEntries make slots and owned entries. The
// ownership flag decides what is deleted. The hooks in this variable must be set before a sprite
// with a sequence is loaded.
SpriteSequenceReader g_SpriteSequenceReader;

namespace {

// A view of the loaded file with bounds-checked word reads.
struct FileView {
  const uint8_t* file;
  uint64_t size;
  // Compares with what is left instead of adding, so large offsets cannot wrap. In a file of 100
  // bytes, 4 bytes at 96 fit and 4 at 97 do not.
  bool Has(uint64_t at, uint64_t bytes) const { return at <= size && bytes <= size - at; }
  // The reads check nothing themselves; a Has covering the same bytes must come first.
  int32_t I32(uint64_t at) const { return Bytes_I32(file + at); }
  uint32_t U32(uint64_t at) const { return Bytes_U32(file + at); }
  float F32(uint64_t at) const { return Bytes_F32(file + at); }
};

// The entry at a file offset (0: none); false when it does not lie in the file.
bool EntryAt(const FileView& f, uint32_t offset, TPageEntry** out) {
  *out = nullptr;
  if (offset == 0) return true;
  // The whole entry must fit, because the result points into the file's own bytes rather than at a
  // copy. Such an entry must never be deleted.
  if (!f.Has(offset, sizeof(TPageEntry))) return false;
  *out = reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(f.file) + offset);
  return true;
}

void PrintSpineError(const char* name) {
  static const char kBar[] = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n";
  // 77 marks, the line break and the closing zero.
  static_assert(sizeof kBar == 79);
  g_DebugConsole->Output("%s%s", kBar, kBar);
  g_DebugConsole->Output("Spine Error Detected: %s - %s\n", name ? name : "", SkeletonAnimation_LastError());
  g_DebugConsole->Output("%s%s", kBar, kBar);
}

}  // namespace

float PositiveFmod(float a, float b) {
  // Written as a negation so that a NaN divisor also returns a unchanged, like zero and negative
  // ones.
  if (!(b > 0.0f)) return a;
  const float q = a / b;
  // Taking the floor makes the result non-negative for negative input: for -1 and 4 the quotient
  // is -0.25, its floor -1, and 0.75 * 4 gives 3.
  return (q - std::floor(q)) * b;
}

CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

void CSprite::FreeOwnEntries() {
  // Borrowed entries lie inside the loaded file, so for them only the list of pointers is emptied.
  if (m_ownsFrameList)
    for (TPageEntry* e : m_frameList) delete e;
  m_frameList.clear();
  m_ownsFrameList = false;
  m_ownEntryCount = 0;
}

void CSprite::FreeFrameImages() {
  for (CBitmap32* b : m_frameImages) delete b;
  m_frameImages.clear();
}

void CSprite::FreeTextures() {
  // Slots of an emptied slot table name nothing of ours any more.
  if (m_textureTable == GR_Texture_TableGeneration())
    for (int32_t& slot : m_textures)
      if (slot >= 0) GR_Texture_Free(slot);
  // Forgetting the numbers keeps a second call from freeing slots that may belong to someone else
  // by then.
  for (int32_t& slot : m_textures) slot = -1;
}

// Serves the constructor, the destructor and each new load, so it has to work on an empty sprite
// as well as a full one.
void CSprite::Clear() {
  FreeVectorData();
  if (m_skeleton) {
    m_skeleton->Free();
    delete m_skeleton;
    m_skeleton = nullptr;
  }
  FreeOwnEntries();
  FreeFrameImages();
  if (m_sequence) {
    if (g_SpriteSequenceReader.release) g_SpriteSequenceReader.release(m_sequence);
    m_sequence = nullptr;
  }
  // Must come before the list is emptied, since the slot numbers are known only from it.
  FreeTextures();
  m_textures.clear();
  m_frameCount = 0;
  m_bboxLeft = m_bboxTop = m_bboxRight = m_bboxBottom = 0;
  m_width = m_height = 1;
  m_transparent = true;
  m_smooth = false;
  m_preload = true;
  m_bboxMode = 0;
  m_precise = true;
  m_xOrigin = m_yOrigin = 0;
  FreeMasks();
  // The raw masks point into the loaded file, so they are dropped and not freed.
  m_rawMasks = nullptr;
  m_rawMaskCount = 0;
  m_name = nullptr;
  m_index = -1;
  m_kind = SPRITE_KIND_BITMAP;
}

void CSprite::ComputeBoundingRadius() {
  // The corners are held in 64 bits so that subtracting an extreme origin cannot overflow.
  const int64_t cx[4] = {0, m_width, 0, m_width}, cy[4] = {0, 0, m_height, m_height};
  int32_t radius = 0;
  for (int k = 0; k < 4; ++k) {
    const float dx = static_cast<float>(cx[k] - m_xOrigin), dy = static_cast<float>(cy[k] - m_yOrigin);
    // The farthest corner decides, rounded up. A 30 by 40 sprite with its origin at 0, 0 gets 50
    // from the corner at 30, 40.
    const float d = std::ceil(std::sqrt(dx * dx + dy * dy));
    // Sizes and origins from outside may be far apart: the radius saturates.
    radius = std::max(radius, d < 2147483648.0f ? static_cast<int32_t>(d) : INT32_MAX);
  }
  m_boundingRadius = radius;
}

// ---------------------------------------------------------------------------
// The "SPRT" record.

bool CSprite::LoadFromChunk(uint32_t recordOffset, uint32_t index) {
  const FileView f{g_GameData.data, g_GameData.size};
  Clear();
  // The fixed head is 15 words, the last of them at offset 56. A failure from here on leaves the
  // sprite reset or partly filled.
  if (!f.file || !f.Has(recordOffset, 60)) return GameData_Fail("sprite %u lies outside the file", index);
  const uint64_t r = recordOffset;
  // The record's own name until the table gives the sprite its copy.
  if (!GameData_Text(f.U32(r), &m_name)) m_name = nullptr;
  m_width = f.I32(r + 4);
  m_height = f.I32(r + 8);
  // The file stores the box as left, right, bottom, top.
  m_bboxLeft = f.I32(r + 12);
  m_bboxRight = f.I32(r + 16);
  m_bboxBottom = f.I32(r + 20);
  m_bboxTop = f.I32(r + 24);
  m_transparent = f.U32(r + 28) != 0;
  m_smooth = f.U32(r + 32) != 0;
  m_preload = f.U32(r + 36) != 0;
  m_bboxMode = f.I32(r + 40);
  // One word becomes two flags: 1 is precise, 2 is a rotated rectangle, and other values leave
  // both false, which CollisionData reports as a plain rectangle.
  const int32_t collisionKind = f.I32(r + 44);
  m_precise = collisionKind == 1;
  m_rotatedRectangle = collisionKind == 2;
  m_xOrigin = f.I32(r + 48);
  m_yOrigin = f.I32(r + 52);
  m_frameCount = f.I32(r + 56);

  uint64_t at = r + 60;
  uint32_t sequenceOffset = 0;
  int32_t kind = SPRITE_KIND_BITMAP;
  // A frame count of -1 marks an extended block: version and kind, and in layer mode also the
  // playback speed and its type. That is 16 bytes in layer mode and 8 otherwise; a version above 1
  // in layer mode adds the sequence offset.
  if (m_frameCount == -1) {
    const uint64_t words = g_LayerMode ? 4 : 2;
    if (!f.Has(at, 4 * words)) return GameData_Fail("sprite %u's extended block runs past the end of the file", index);
    const int32_t blockVersion = f.I32(at);
    kind = f.I32(at + 4);
    at += 8;
    if (g_LayerMode) {
      m_playbackSpeed = f.F32(at);
      m_playbackSpeedType = f.I32(at + 4);
      at += 8;
      if (blockVersion > 1) {
        if (!f.Has(at, 4)) return GameData_Fail("sprite %u's extended block runs past the end of the file", index);
        sequenceOffset = f.U32(at);
        at += 4;
      }
    }
    // Replaces the marker, so that the reader for the kind can supply the real count.
    m_frameCount = 0;
  }

  bool ok = true;
  // A kind that matches none of the three reads nothing further and does not fail the load.
  if (kind == SPRITE_KIND_BITMAP) ok = ReadBitmapPart(f.file, f.size, at, index);
  else if (kind == SPRITE_KIND_VECTOR) ok = ReadVectorPart(f.file, f.size, at, index);
  else if (kind == SPRITE_KIND_SKELETON) ok = ReadSkeletonPart(f.file, f.size, at, index);
  if (!ok) return false;
  m_kind = kind;

  if (g_LayerMode && sequenceOffset != 0) {
    // The record starts 4 bytes after the offset. An offset of 0xfffffffd would wrap to 1, which
    // is smaller, so 0 is passed instead.
    const uint32_t record = sequenceOffset + 4u < sequenceOffset ? 0u : sequenceOffset + 4u;
    m_sequence = g_SpriteSequenceReader.read ? g_SpriteSequenceReader.read(record) : nullptr;
    if (!m_sequence) return GameData_Fail("the sequence of sprite %u could not be read", index);
    {
      float x = 0, y = 0;
      // Called without a test, so whoever sets the read hook must set this one too. Its answer
      // replaces the origin from the record.
      g_SpriteSequenceReader.origin(m_sequence, &x, &y);
      // The origin is a float of the file's: one past the integers (or no
      // number) gives the most negative integer, without an undefined cast.
      m_xOrigin = Real_TruncInt32(x);
      m_yOrigin = Real_TruncInt32(y);
    }
  }
  return true;
}

bool CSprite::ReadBitmapPart(const uint8_t* file, uint64_t size, uint64_t at, uint32_t index) {
  const FileView f{file, size};
  // In layer mode a count of 0 means that the real one is the next word.
  if (g_LayerMode && m_frameCount == 0) {
    if (!f.Has(at, 4)) return GameData_Fail("sprite %u's frame count runs past the end of the file", index);
    m_frameCount = f.I32(at);
    at += 4;
  }
  if (m_frameCount < 0) return GameData_Fail("sprite %u has a negative frame count (%d)", index, m_frameCount);
  // Covers the frame offsets and the mask count behind them in one test, so the reads below need
  // none. Three frames need 16 bytes.
  if (!f.Has(at, 4 * static_cast<uint64_t>(m_frameCount) + 4))
    return GameData_Fail("sprite %u's %d frames do not fit the file", index, m_frameCount);
  m_frameList.resize(static_cast<size_t>(m_frameCount));
  for (int32_t i = 0; i < m_frameCount; ++i, at += 4)
    if (!EntryAt(f, f.U32(at), &m_frameList[static_cast<size_t>(i)]))
      return GameData_Fail("sprite %u's frame %d lies outside the file", index, i);
  m_ownsFrameList = false;
  const int32_t maskCount = f.I32(at);
  at += 4;
  if (maskCount < 0) return GameData_Fail("sprite %u has a negative mask count (%d)", index, maskCount);
  if (maskCount > 0) {
    // One bit per pixel, with each row filled up to whole bytes: 20 by 10 pixels take 3 * 10 = 30
    // bytes. A width or height of zero or less gives 0.
    const uint64_t perMask =
        m_width > 0 && m_height > 0 ? static_cast<uint64_t>(m_height) * ((static_cast<uint64_t>(m_width) + 7) / 8) : 0;
    if (!f.Has(at, perMask * static_cast<uint64_t>(maskCount)))
      return GameData_Fail("sprite %u's %d masks do not fit the file", index, maskCount);
    // No copy is made, so the loaded file must outlive this pointer.
    m_rawMasks = file + at;
  }
  m_rawMaskCount = maskCount;
  // Equal counts mean that each frame has its own mask; otherwise the masks are not matched to
  // frames one by one.
  m_separateMasks = maskCount == m_frameCount;
  ComputeBoundingRadius();
  return true;
}

bool CSprite::ReadVectorPart(const uint8_t* file, uint64_t size, uint64_t at, uint32_t index) {
  const FileView f{file, size};
  m_frameList.clear();
  if (!f.Has(at, 4)) return GameData_Fail("sprite %u's vector block runs past the end of the file", index);
  const int32_t version = f.I32(at);
  at += 4;
  // Older versions go straight on to the shapes. Null entries keep their place in the list,
  // because fill styles and bitmap items refer to it by index.
  if (version >= 8) {
    if (!f.Has(at, 4)) return GameData_Fail("sprite %u's vector block runs past the end of the file", index);
    const int32_t count = f.I32(at);
    at += 4;
    if (count < 0 || !f.Has(at, 4 * static_cast<uint64_t>(count)))
      return GameData_Fail("sprite %u's vector frame list does not fit the file", index);
    m_frameList.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i, at += 4)
      if (!EntryAt(f, f.U32(at), &m_frameList[static_cast<size_t>(i)]))
        return GameData_Fail("sprite %u's frame %d lies outside the file", index, i);
  }
  m_vectorLoading = true;
  m_kind = SPRITE_KIND_VECTOR;
  // The length passed is everything up to the end of the file, not the size of this sprite's
  // block.
  LoadVectorData(file + at, size - at, m_xOrigin, m_yOrigin);
  return true;
}

bool CSprite::ReadSkeletonPart(const uint8_t* file, uint64_t size, uint64_t at, uint32_t index) {
  const FileView f{file, size};
  m_frameList.clear();
  auto cut = [&] { return GameData_Fail("sprite %u's skeleton block runs past the end of the file", index); };
  if (!f.Has(at, 12)) return cut();
  const int32_t version = f.I32(at), jsonLength = f.I32(at + 4), atlasLength = f.I32(at + 8);
  at += 12;
  if (jsonLength < 0 || atlasLength < 0) return cut();
  // Added in 64 bits, since two large lengths would overflow a 32-bit sum.
  const uint64_t texts = static_cast<uint64_t>(jsonLength) + static_cast<uint64_t>(atlasLength);
  // These versions carry a single texture: its length, width and height come first, then the two
  // texts and the texture's bytes.
  if (version == 0 || version == 1) {
    if (!f.Has(at, 12)) return cut();
    const int32_t textureLength = f.I32(at), textureWidth = f.I32(at + 4), textureHeight = f.I32(at + 8);
    at += 12;
    if (textureLength < 0 || !f.Has(at, texts + static_cast<uint64_t>(textureLength))) return cut();
    m_skeleton = new CSkeletonSprite();
    m_skeleton->LoadFromDataV1(file + at, jsonLength, atlasLength, textureLength, textureWidth, textureHeight);
  } else if (version == 2) {
    if (!f.Has(at, 4)) return cut();
    const int32_t textureCount = f.I32(at);
    at += 4;
    if (textureCount < 0 || !f.Has(at, texts)) return cut();
    // Walks the textures only to prove that each lies in the file before the loader gets them.
    // Each has a 12-byte head whose third word is its length, so a length of 100 moves on by 112.
    // An absurd count soon runs out of file.
    for (uint64_t p = at + texts, i = 0; i < static_cast<uint64_t>(textureCount); ++i) {
      if (!f.Has(p, 12)) return cut();
      const int32_t length = f.I32(p + 8);
      if (length < 0 || !f.Has(p + 12, static_cast<uint64_t>(length))) return cut();
      p += 12 + static_cast<uint64_t>(length);
    }
    m_skeleton = new CSkeletonSprite();
    m_skeleton->LoadFromData(file + at, jsonLength, atlasLength, textureCount);
  }
  // A later block version builds no skeleton data.
  m_frameCount = SPRITE_SKELETON_FRAMES;
  m_kind = SPRITE_KIND_SKELETON;
  // A skeleton that did not load is only reported on the console; the sprite still counts as read.
  if (!m_skeleton || !m_skeleton->IsLoaded()) PrintSpineError(m_name);
  return true;
}

// ---------------------------------------------------------------------------
// Texture slots and own entries.

void CSprite::CreateTextures() {
  FreeTextures();
  m_textures.clear();
  // Borrowed entries already name their texture pages, so such a sprite gets no slots of its own.
  if (HasFrameList() && !m_ownsFrameList) return;
  // One slot per frame that has an image (a skeleton sprite's frame count
  // names no images).
  const size_t n = std::min(static_cast<size_t>(std::max(m_frameCount, 0)), m_frameImages.size());
  m_textures.assign(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const int32_t slot = GR_Texture_CreateFromBitmap(m_frameImages[i]);
    m_textures[i] = slot;
    if (m_preload && slot >= 0) GR_Texture_Prepare(slot);
  }
  // Remembered so that FreeTextures can tell whether these numbers still refer to the same slot
  // table.
  m_textureTable = GR_Texture_TableGeneration();
}

void CSprite::BuildOwnPageEntries() {
  if (HasFrameList() && !m_ownsFrameList) return;
  // Drops the entries of an earlier build, so the function can be called again after the images
  // change.
  FreeOwnEntries();
  m_frameList.resize(m_frameImages.size());
  for (size_t i = 0; i < m_frameImages.size(); ++i) {
    const CBitmap32* image = m_frameImages[i];
    const int16_t w = static_cast<int16_t>(image ? image->GetWidth() : 0);
    const int16_t h = static_cast<int16_t>(image ? image->GetHeight() : 0);
    // The slot number is copied here, so CreateTextures has to run first; a frame without a slot
    // gets -1.
    const int16_t slot = static_cast<int16_t>(i < m_textures.size() ? m_textures[i] : -1);
    // The entry covers the entire texture: position and offsets are 0, and the crop and full sizes
    // equal the image's own, so nothing is scaled.
    m_frameList[i] = new TPageEntry{0, 0, w, h, 0, 0, w, h, w, h, slot};
  }
  m_ownsFrameList = true;
  m_ownEntryCount = static_cast<int32_t>(m_frameImages.size());
}

bool CSprite::ReadBackFrames() {
  if (m_kind != SPRITE_KIND_BITMAP) return false;
  // Gathered apart, so a frame that cannot be read leaves the present images untouched.
  std::vector<CBitmap32*> images;
  for (int32_t i = 0; i < m_frameCount; ++i) {
    const TPageEntry* e = i < static_cast<int32_t>(m_frameList.size()) ? m_frameList[static_cast<size_t>(i)] : nullptr;
    uint8_t* rows = e ? GR_ReadTextureRect(GR_Texture_Get(e->tp), e->x, e->y, e->w, e->h) : nullptr;
    if (!rows) {
      for (CBitmap32* b : images) delete b;
      return false;
    }
    // The factor by which the picture was shrunk on its page: a crop width of 200 stored 100 wide
    // gives 2, so a full width of 400 becomes 200 and an offset of 20 becomes 10.
    const int k = e->w > 0 ? std::max(1, e->cropWidth / e->w) : 1;
    const int w = std::max(1, e->fullWidth / k), h = std::max(1, e->fullHeight / k);
    // Starts at zero, so the border that was cropped away comes back fully transparent.
    std::vector<uint32_t> picture(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    const int tx = e->xOffset / k, ty = e->yOffset / k;
    for (int row = 0; row < e->h; ++row) {
      const int y = ty + row;
      // Rounding in the divisions, or odd values in the entry, can put a row or column outside the
      // picture; those pixels are skipped.
      if (y < 0 || y >= h) continue;
      for (int col = 0; col < e->w; ++col) {
        const int x = tx + col;
        if (x >= 0 && x < w)
          std::memcpy(&picture[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)],
              rows + (static_cast<size_t>(row) * static_cast<size_t>(e->w) + static_cast<size_t>(col)) * 4, 4);
      }
    }
    MEM_FREE(rows);
    images.push_back(CBitmap32::CreateFromPixels(reinterpret_cast<const uint8_t*>(picture.data()), w, h));
  }
  FreeFrameImages();
  m_frameImages = std::move(images);
  return true;
}

// ---------------------------------------------------------------------------
// Queries.

namespace {
int32_t WrapFrame(int32_t frame, int32_t n) {
  // The remainder takes the sign of the frame: with 5 frames, 7 gives 2, while -1 gives -1 and
  // then 4. The count must not be zero, which the caller checks.
  int32_t i = frame % n;
  return i < 0 ? i + n : i;
}
}  // namespace

intptr_t CSprite::GetFrameTexture(int32_t frame) const {
  if (m_kind == SPRITE_KIND_VECTOR || m_frameCount <= 0) return -1;
  const size_t i = static_cast<size_t>(WrapFrame(frame, m_frameCount));
  // The result is either a pointer to a page entry or a slot number, so the caller has to know
  // which form the sprite uses.
  if (HasFrameList()) return i < m_frameList.size() ? reinterpret_cast<intptr_t>(m_frameList[i]) : -1;
  return i < m_textures.size() ? m_textures[i] : -1;
}

IBitmap* CSprite::GetFrameBitmap(int32_t frame) const {
  // Unlike GetFrameTexture, a frame out of range is not wrapped but gives null.
  if (m_kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= m_frameCount ||
      static_cast<size_t>(frame) >= m_frameImages.size())
    return nullptr;
  return m_frameImages[static_cast<size_t>(frame)]->ToTBitmap();
}

BitmapRect* CSprite::GetFrameBounds(int32_t frame) const {
  // Allocated on every path, even for a bad frame, which gets all zeros; the caller deletes it.
  auto* r = new BitmapRect{0, 0, 0, 0};
  if (frame < 0 || frame >= m_frameCount) return r;
  if (m_kind == SPRITE_KIND_VECTOR) {
    // The vector bounds belong to the vector shapes; without them the box.
    *r = BitmapRect{m_bboxLeft, m_bboxTop, m_bboxRight, m_bboxBottom};
    return r;
  }
  if (HasFrameList()) {
    const TPageEntry* e = static_cast<size_t>(frame) < m_frameList.size() ? m_frameList[static_cast<size_t>(frame)] : nullptr;
    // Right and bottom are one past the last pixel here: an offset of 5 and a width of 10 give 5
    // to 15.
    if (e) *r = BitmapRect{e->xOffset, e->yOffset, e->xOffset + e->w, e->yOffset + e->h};
    return r;
  }
  if (static_cast<size_t>(frame) < m_frameImages.size()) {
    BitmapRect* b = m_frameImages[static_cast<size_t>(frame)]->GetOpaqueBounds();
    *r = *b;
    // GetOpaqueBounds hands over a rectangle of its own, which is freed once copied.
    delete b;
  }
  return r;
}

const CollisionSprite* CSprite::CollisionData() {
  // Filled afresh on each call, so it follows later changes to the sprite. The record is a member:
  // the pointer ends with the sprite, and the next call overwrites what it shows.
  CollisionSprite& c = m_collision;
  c.bboxLeft = m_bboxLeft;
  c.bboxTop = m_bboxTop;
  c.bboxRight = m_bboxRight;
  c.bboxBottom = m_bboxBottom;
  c.originX = m_xOrigin;
  c.originY = m_yOrigin;
  c.frameCount = m_frameCount;
  c.kind = m_kind;
  // Precise wins if both flags are set.
  c.collisionKind = m_precise ? COLLISION_KIND_PRECISE
                    : m_rotatedRectangle ? COLLISION_KIND_ROTATED_RECTANGLE
                                         : COLLISION_KIND_RECTANGLE;
  // Until the masks are built, the count from the file stands in for them.
  c.maskCount = m_masksBuilt ? m_maskCount : m_rawMaskCount;
  c.owner = this;
  return &c;
}
