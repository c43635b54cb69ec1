// CSprite, the sprite asset: the frames of one image animation with its
// origin, bounding box and collision masks, and for the two special kinds
// vector shapes or skeleton data. A sprite holds its frames either as page
// entries of the data file's texture pages (not owned), or as 32-bit frame
// images with texture slots and whole-image page entries of its own.
//
// Every draw routine ends in the textured quads and allocates nothing. Main
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Sprite/SpriteCollision.h"

class CBitmap32;
class CInstance;
class CSequence;
class CSkeletonSprite;
struct VectorData;
struct VectorObject;
struct VectorItem;
struct Matrix;
class IBitmap;
class IBitmapLoader;
struct BitmapRect;
struct TPageEntry;

// Sprite kinds.
enum : int32_t { SPRITE_KIND_BITMAP = 0, SPRITE_KIND_VECTOR = 1 };  // SPRITE_KIND_SKELETON: SpriteCollision.h
// The frame count of a skeleton sprite.
constexpr int32_t SPRITE_SKELETON_FRAMES = 0x7FFFFFFF;

// What drawing a sprite for an instance reads of the instance.
struct SpritePose {
  float imageIndex = 0;
  float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;  // angle in degrees
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  CInstance* instance = nullptr;  // the instance whose skeleton state a skeleton sprite poses
};

// One collision mask: width x height bytes, row-major, 1 solid.
struct SpriteMask {
  int32_t size = 0;
  uint8_t* bits = nullptr;
};

// What the file loaders are asked to do.
struct SpriteLoadOptions {
  const char* name = nullptr;
  int32_t frameCount = 1;
  bool precise = false, removeBackground = false, smooth = false, preload = true;
  int32_t xOrigin = 0, yOrigin = 0;
  bool keepAlpha = true;
};

// a - floor(a / b) x b, computed as (a / b - floor(a / b)) x b when b > 0;
// a itself otherwise.
float PositiveFmod(float a, float b);

class CSprite {
 public:
  CSprite();
  ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // -------------------------------------------------------------------------
  // The data file. Reads the SPRT record at `recordOffset` of the loaded file
  // (g_GameData), sprite `index` of its chunk. False (after GameData_Fail)
  // when the record does not fit the file.
  bool LoadFromChunk(uint32_t recordOffset, uint32_t index);

  // Frees what the sprite holds and restores the defaults.
  void Clear();
  // One texture slot per frame image (none for a frame list it does not own).
  void CreateTextures();
  // One whole-image page entry of its own per frame image.
  void BuildOwnPageEntries();
  // Frame images read back from the texture pages of the frame list.
  bool ReadBackFrames();
  void FreeTextures();

  // -------------------------------------------------------------------------
  // Run-time loading (image files, decoded pixels, screen and surface grabs).
  bool LoadFromFile(const SpriteLoadOptions& options);
  bool LoadGIF(const uint8_t* data, size_t size, const SpriteLoadOptions& options);
  bool LoadJPEG(const uint8_t* data, size_t size, const SpriteLoadOptions& options);
  bool LoadPNG(const uint8_t* data, size_t size, const SpriteLoadOptions& options);
  bool LoadFromPixels(const uint8_t* pixels, int width, int height, const SpriteLoadOptions& options);
  void LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t frameCount, bool keepAlpha);
  void LoadFrames(IBitmapLoader* loader, bool removeBackground, bool smooth);
  bool LoadVectorFile(const char* name, int32_t xOrigin, int32_t yOrigin);
  void CreateFromBitmap(IBitmap* image, bool precise, bool transparent, bool smooth, bool preload, int32_t xOrigin,
                        int32_t yOrigin, bool keepAlpha);
  void AddFrame(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha);
  void Merge(const CSprite* source);
  void Assign(const CSprite* source);
  void SetAlphaFromSprite(const CSprite* source);

  // -------------------------------------------------------------------------
  // Bounding box and masks (bounding radius included).
  void ComputeBoundingBox();
  // The bounding radius from the size and origin.
  void ComputeBoundingRadius();
  void BuildMasksFromBitmaps();
  void FreeMasks();
  // Unpacks the data file's packed masks on first use.
  void PrepareMasks();
  // Masks from run bytes (vector sprites): each byte b writes (b & 0x7F) + 1
  // pixels of value b >> 7; runs past the mask's end are cut off.
  void BuildMasksFromRuns(const uint8_t* const* runs, const int32_t* byteCounts, int32_t count);
  // One frame's mask by shape kind (0 alpha above tolerance, 1 rectangle,
  // 2 ellipse, 3 diamond) inside the bounding box, plus `previous`'s pixels.
  void BuildFrameMask(const SpriteMask* previous, SpriteMask* mask, const CBitmap32* frame, int32_t kind,
                      uint32_t tolerance) const;
  // sprite_collision_mask's worker (tolerance = alpha threshold << 24).
  void SetCollisionMask(bool separate, int32_t bboxMode, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t kind, uint32_t tolerance);
  // The precise tests: instance at integer (x, y), scales, angle in degrees.
  bool CollisionPoint(int32_t frame, const CollisionBox& box, int32_t x, int32_t y, float xscale, float yscale,
                      float angle, int32_t px, int32_t py);
  bool CollisionRectangle(int32_t frame, const CollisionBox& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const CollisionBox& rect);
  bool CollisionEllipse(int32_t frame, const CollisionBox& box, int32_t x, int32_t y, float xscale, float yscale,
                        float angle, const CollisionBox& rect);
  bool CollisionLine(int32_t frame, const CollisionBox& box, int32_t x, int32_t y, float xscale, float yscale,
                     float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  bool PreciseCollision(int32_t frame1, const CollisionBox& box1, int32_t x1, int32_t y1, float xscale1,
                        float yscale1, float angle1, CSprite* other, int32_t frame2, const CollisionBox& box2,
                        int32_t x2, int32_t y2, float xscale2, float yscale2, float angle2);
  // Vector shapes (kind 1).
  bool LoadVectorData(const uint8_t* data, uint64_t size, int32_t xOrigin, int32_t yOrigin);
  void FreeVectorData();
  void DrawVector(int32_t frame, int32_t xOrigin, int32_t yOrigin, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha);
  void DrawVectorTiled(int32_t frame, int32_t xOrigin, int32_t yOrigin, float x, float y, float xscale,
                       float yscale, bool tileAcross, bool tileDown, float areaLeft, float areaTop, float areaWidth,
                       float areaHeight, uint32_t colour, float alpha);
  // draw_shape's worker: command -1 saves the stencil states, -2 pops every
  // mask left and restores them; any other value draws the item with that id.
  void DrawShape(int32_t command, int32_t depth, int32_t clipDepth, float x, float y, float xscale, float yscale,
                 float angle, uint32_t colour, uint32_t colour2, float alpha);
  void DrawShapeString(int32_t, const char*, float, float, float, float, float, uint32_t, uint32_t, float) {}
  // The item with this id (null: none).
  VectorItem* FindVectorItem(int32_t id) const;
  const VectorData* Vector() const { return m_vector; }

  // -------------------------------------------------------------------------
  // Queries.
  // The frame's texture handle (its page entry's address, or its texture
  // slot); -1 for vector sprites and sprites without frames.
  intptr_t GetFrameTexture(int32_t frame) const;
  // A new copy of a frame image, or null.
  IBitmap* GetFrameBitmap(int32_t frame) const;
  // A new rectangle {left, top, right, bottom} of a frame (see the source).
  BitmapRect* GetFrameBounds(int32_t frame) const;
  // What the collision code reads, refreshed from the sprite's fields.
  const CollisionSprite* CollisionData();

  // -------------------------------------------------------------------------
  // Drawing. Coordinates and scales in room pixels, angles in degrees,
  // colours as the draw state keeps them, alpha 0..1.
  void DrawExt(float subimage, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
               float alpha);
  // The sprite for an instance: its image (truncated), position, scales,
  // angle, blend colour and alpha; the simple form only image and position.
  void DrawPose(const SpritePose& pose);
  void DrawSimple(int32_t frame, float x, float y);
  void DrawPoseSimple(const SpritePose& pose);
  // The same with the pose read from the instance (the instances' side,
  // Files/Instance/Instance_SpriteDraw.cpp); nothing without an instance.
  void DrawInstance(CInstance* instance);
  void DrawInstanceSimple(CInstance* instance);
  void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                   float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                   uint32_t colour4, float alpha);
  void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha);
  void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                 float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);

  bool HasFrameList() const { return !m_frameList.empty(); }
  int32_t FrameImageCount() const { return static_cast<int32_t>(m_frameImages.size()); }
  const CBitmap32* FrameImage(int32_t i) const { return m_frameImages[static_cast<size_t>(i)]; }

  // -------------------------------------------------------------------------
  // Masks (built by the collision-mask code).
  int32_t m_maskCount = 0;
  SpriteMask* m_masks = nullptr;
  // Frame images (run-time sprites and read-back frames), owned.
  std::vector<CBitmap32*> m_frameImages;
  // One texture slot per frame image; -1 none. m_textureTable is the slot
  // table's generation they were made in.
  std::vector<int32_t> m_textures;
  uint32_t m_textureTable = 0;
  // One entry per frame: the data file's (not owned) or built here (owned).
  std::vector<TPageEntry*> m_frameList;
  CSkeletonSprite* m_skeleton = nullptr;  // owned, kind 2 only
  VectorData* m_vector = nullptr;         // owned, kind 1 only
  const uint8_t* m_rawMasks = nullptr;    // packed masks inside the data file
  const char* m_name = nullptr;           // the table's text, not owned
  CSequence* m_sequence = nullptr;        // owned
  int32_t m_bboxMode = 0;                 // 0 automatic, 1 full image, 2 manual
  int32_t m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = 0, m_bboxBottom = 0;
  int32_t m_frameCount = 0;
  int32_t m_width = 1, m_height = 1;
  int32_t m_xOrigin = 0, m_yOrigin = 0;
  int32_t m_boundingRadius = 0;
  int32_t m_ownEntryCount = 0;
  int32_t m_index = -1;
  int32_t m_rawMaskCount = 0;
  float m_playbackSpeed = 30.0f;
  int32_t m_playbackSpeedType = 0;
  int32_t m_kind = SPRITE_KIND_BITMAP;
  bool m_vectorLoading = false;  // the vector block came from the data file
  bool m_precise = true;
  bool m_rotatedRectangle = false;
  bool m_masksBuilt = false;
  bool m_transparent = true;
  bool m_smooth = false;
  bool m_preload = true;
  bool m_separateMasks = true;
  bool m_ownsFrameList = false;

 private:
  void FreeOwnEntries();
  void FreeFrameImages();
  // Reads the parts of a record after its fixed words.
  bool ReadBitmapPart(const uint8_t* file, uint64_t size, uint64_t at, uint32_t index);
  bool ReadVectorPart(const uint8_t* file, uint64_t size, uint64_t at, uint32_t index);
  bool ReadSkeletonPart(const uint8_t* file, uint64_t size, uint64_t at, uint32_t index);
  // A frame (kind 0): its entry, or its slot; false when drawing it failed.
  bool DrawFrameQuad(int32_t frame, float x, float y, float xscale, float yscale, float angleDegrees,
                     uint32_t colour, float alpha);
  void ReportDrawError() const;
  void DrawVectorObject(const VectorObject& object, const Matrix& world, const Matrix& gradient,
                        const uint8_t colour[4], const uint8_t colourZero[4], bool fringe);

  CollisionSprite m_collision;
};
