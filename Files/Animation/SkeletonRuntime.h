// The skeleton runtime behind skeleton sprites: texture atlases read from
// atlas text, skeleton data read from skeleton JSON, posed skeletons with
// bones and slots, animations with their timelines, an animation state with
// tracks and cross-fades, skeleton bounds and a triangle clipper.
//
// What it covers: bones with their transform inherit modes, slots with
// colour, dark colour and blend mode, skins, region, mesh (weighted or not),
// linked mesh, bounding-box, clipping, point and path attachments, IK
// constraints (one and two bones), transform and path constraints, and the
// rotate, translate, scale, shear (both axes or one), attachment, colour,
// alpha, two-colour, deform, IK, transform, path, draw-order and event
// timelines with linear, stepped and Bezier curves. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sk {

// Truncation to a 32-bit integer that saturates (NaN gives 0).
inline int32_t ToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

struct Colour {
  float r = 1, g = 1, b = 1, a = 1;
  void Clamp();
};

// ---------------------------------------------------------------------------
// Atlas.

struct AtlasPage {
  std::string name;
  int width = 0, height = 0;
  intptr_t rendererObject = 0;  // the texture slot of the page's image
};

struct AtlasRegion {
  std::string name;
  int page = 0;  // index into Atlas::pages
  int x = 0, y = 0, width = 0, height = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
  float offsetX = 0, offsetY = 0;
  int originalWidth = 0, originalHeight = 0;
  bool rotate = false;
};

struct Atlas {
  std::vector<AtlasPage> pages;
  std::vector<AtlasRegion> regions;
  // Called once per page as its header is complete (may set the size and the
  // renderer object); the path is the folder followed by the page name.
  using PageLoad = std::function<void(AtlasPage& page, const std::string& path)>;
  using PageFree = std::function<void(AtlasPage& page)>;
  PageFree onDispose;

  // Reads atlas text of `length` bytes; false (with `error`) when the text
  // holds no page.
  bool Read(const char* text, size_t length, const std::string& folder, const PageLoad& onPage,
            std::string* error);
  const AtlasRegion* FindRegion(const std::string& name) const;
  void Dispose();
  ~Atlas() { Dispose(); }
};

// ---------------------------------------------------------------------------
// Skeleton data.

enum class AttachmentType { Region, BoundingBox, Mesh, LinkedMesh, Path, Point, Clipping };
enum BlendMode : int { BLEND_NORMAL = 0, BLEND_ADDITIVE = 1, BLEND_MULTIPLY = 2, BLEND_SCREEN = 3 };

struct Attachment {
  AttachmentType type = AttachmentType::Region;
  std::string name;
  virtual ~Attachment() = default;
};

struct Skeleton;
struct Slot;
struct Bone;

// A named point in a bone's frame (read by queries, never drawn).
struct PointAttachment : Attachment {
  float x = 0, y = 0, rotation = 0;
  void ComputeWorldPosition(const Bone& bone, float* outX, float* outY) const;
  float ComputeWorldRotation(const Bone& bone) const;  // degrees
};

struct RegionAttachment : Attachment {
  std::string path;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
  Colour colour;
  float offset[8] = {};  // BL, UL, UR, BR corners in the bone's frame
  float uvs[8] = {};
  const AtlasRegion* region = nullptr;
  const Atlas* atlas = nullptr;  // the atlas the region belongs to
  void SetRegion(const Atlas* owner, const AtlasRegion* r);
  void UpdateOffset();
  void ComputeWorldVertices(const Bone& bone, float* out) const;  // 8 floats
};

// Bounding boxes, meshes and clipping polygons share the vertex form:
// unweighted (x, y pairs in the slot bone's frame) or weighted
// ({count, bone index, x, y, weight}... per vertex).
//
// A slot's deform (set by deform timelines) replaces the unweighted
// positions, or offsets each weighted (bone, position) pair, while it was
// made for the attachment whose deform keys this one follows.
struct VertexAttachment : Attachment {
  std::vector<int> bones;        // empty: unweighted
  std::vector<float> vertices;
  int worldVerticesLength = 0;   // 2 x vertex count
  // The attachment whose deform keys apply to this one (null: itself).
  const VertexAttachment* deformSource = nullptr;
  const VertexAttachment* DeformOwner() const { return deformSource ? deformSource : this; }
  // Floats of one deform key: the unweighted positions or two per weight.
  size_t DeformLength() const { return bones.empty() ? vertices.size() : vertices.size() / 3 * 2; }
  void ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, float* out) const;
};

struct BoundingBoxAttachment : VertexAttachment {};

// A chain of cubic Bezier curves: (in handle, point, out handle) per point;
// closed paths join the last point back to the first.
struct PathAttachment : VertexAttachment {
  bool closed = false;
};

struct ClippingAttachment : VertexAttachment {
  int endSlot = -1;
};

struct MeshAttachment : VertexAttachment {
  std::string path;
  Colour colour;
  std::vector<float> regionUVs, uvs;
  std::vector<uint16_t> triangles;
  const AtlasRegion* region = nullptr;
  const Atlas* atlas = nullptr;
  void UpdateUVs();
};

// What a bone takes of its parent's transform besides the position.
enum class Inherit : uint8_t { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };

struct BoneData {
  int index = 0;
  std::string name;
  int parent = -1;
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  Inherit inherit = Inherit::Normal;
};

// Turns one bone (or a parent and its direct child) so that the end of the
// chain reaches the target bone.
struct IkConstraintData {
  std::string name;
  int order = 0;
  std::vector<int> bones;  // 1 or 2; the second is a child of the first
  int target = 0;
  float mix = 1, softness = 0;
  int bendDirection = 1;
  bool compress = false, stretch = false, uniform = false;
};

// Moves bones' world transforms towards a target bone's (plus offsets).
struct TransformConstraintData {
  std::string name;
  int order = 0;
  std::vector<int> bones;
  int target = 0;
  float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
  float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
  bool local = false, relative = false;
};

// Places bones along the path attachment shown in a slot.
struct PathConstraintData {
  enum PositionMode : uint8_t { Fixed, Percent };
  enum SpacingMode : uint8_t { Length, FixedSpacing, PercentSpacing, Proportional };
  enum RotateMode : uint8_t { Tangent, Chain, ChainScale };
  std::string name;
  int order = 0;
  std::vector<int> bones;
  int targetSlot = 0;
  PositionMode positionMode = Percent;
  SpacingMode spacingMode = Length;
  RotateMode rotateMode = Tangent;
  float offsetRotation = 0, position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

struct SlotData {
  int index = 0;
  std::string name;
  int bone = 0;
  Colour colour;
  bool hasDark = false;
  Colour dark{0, 0, 0, 1};
  std::string attachmentName;  // empty: none in the setup pose
  int blendMode = BLEND_NORMAL;
};

struct Skin {
  std::string name;
  // (slot index, attachment name) -> attachment
  std::map<std::pair<int, std::string>, std::unique_ptr<Attachment>> attachments;
  Attachment* Get(int slot, const std::string& name) const;
};

struct EventData {
  std::string name;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

struct Event {
  const EventData* data = nullptr;
  float time = 0;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  bool hasString = false;
};

// One curve per key frame segment: linear, stepped, or a Bezier (cx1, cy1,
// cx2, cy2) over the segment.
struct Curve {
  enum Kind : uint8_t { Linear, Stepped, Bezier } kind = Linear;
  float c[4] = {};
  float Apply(float percent) const;
};

enum class TimelineType { Rotate, Translate, Scale, Shear, Attachment, Colour, DrawOrder, Event, TwoColour,
                          Deform, Ik, Transform, PathPosition, PathSpacing, PathMix, Alpha };

struct Timeline {
  TimelineType type = TimelineType::Rotate;
  int target = 0;  // bone, slot or constraint index
  std::vector<float> times;
  // Per key `stride` values: 1 (rotate, alpha), 2 (translate, scale, shear;
  // 1 for one axis), 4
  // (colour: r, g, b, a), 7 (two-colour: r, g, b, a, dark r, g, b), 5 (IK:
  // mix, softness, bend, compress, stretch), 6 (transform mixes), 1 (path
  // position, spacing), 3 (path mixes: rotate, x, y) or the deform length.
  int stride = 1;
  bool keepAlpha = false;  // colour keys that leave the slot's alpha alone
  uint8_t axis = 0;        // translate, scale, shear: 0 both (2 values), 1 x only, 2 y only (1 value)
  std::vector<float> values;
  const VertexAttachment* attachment = nullptr;  // deform: whose keys these are
  std::vector<Curve> curves;
  std::vector<std::string> names;            // attachment keys ("" none)
  std::vector<std::vector<int>> drawOrders;  // draw-order keys (empty: setup order)
  std::vector<Event> events;                 // event keys
};

struct Animation {
  std::string name;
  float duration = 0;
  std::vector<Timeline> timelines;
};

struct SkeletonData {
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<std::unique_ptr<Skin>> skins;
  Skin* defaultSkin = nullptr;
  std::vector<std::unique_ptr<EventData>> events;
  std::vector<std::unique_ptr<Animation>> animations;
  std::vector<IkConstraintData> ikConstraints;
  std::vector<TransformConstraintData> transformConstraints;
  std::vector<PathConstraintData> pathConstraints;
  enum ConstraintKind : int { IK = 0, TRANSFORM = 1, PATH = 2 };
  // Every constraint by its order: (kind, index).
  std::vector<std::pair<int, int>> constraintOrder;

  int FindBone(const std::string& name) const;
  int FindSlot(const std::string& name) const;
  Skin* FindSkin(const std::string& name) const;
  Animation* FindAnimation(const std::string& name) const;
  const EventData* FindEvent(const std::string& name) const;
};

// Reads skeleton JSON of `length` bytes over an atlas (whose regions the
// attachments take). Null with `error` set on failure.
std::unique_ptr<SkeletonData> ReadSkeletonJson(const char* text, size_t length, const Atlas* atlas,
                                               std::string* error);

// ---------------------------------------------------------------------------
// Posed skeletons.

struct Bone {
  const BoneData* data = nullptr;
  int parent = -1;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  // The local values the world transform was made from (constraints change
  // them from the animated ones).
  float ax = 0, ay = 0, appliedRotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
  void SetToSetupPose();
  float WorldRotationX() const;
  float WorldRotationY() const;
  float WorldScaleX() const;
  float WorldScaleY() const;
};

struct Slot {
  const SlotData* data = nullptr;
  Colour colour;
  bool hasDark = false;
  Colour dark;
  Attachment* attachment = nullptr;
  std::vector<float> deform;                    // see VertexAttachment
  const VertexAttachment* deformFor = nullptr;  // the attachment the deform is for
  void SetToSetupPose(const struct Skeleton& skeleton);
};

struct IkConstraint {
  const IkConstraintData* data = nullptr;
  float mix = 1, softness = 0;
  int bendDirection = 1;
  bool compress = false, stretch = false;
};

struct TransformConstraint {
  const TransformConstraintData* data = nullptr;
  float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
};

struct PathConstraint {
  const PathConstraintData* data = nullptr;
  float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

struct Skeleton {
  explicit Skeleton(const SkeletonData* data);
  const SkeletonData* data;
  std::vector<Bone> bones;
  std::vector<Slot> slots;
  std::vector<int> drawOrder;
  std::vector<IkConstraint> ikConstraints;
  std::vector<TransformConstraint> transformConstraints;
  std::vector<PathConstraint> pathConstraints;
  Skin* skin = nullptr;
  Colour colour;
  float x = 0, y = 0, scaleX = 1, scaleY = 1;

  // Bones from their local values, then the constraints by their order
  // (each followed by the bones below the ones it moved).
  void UpdateWorldTransform();
  void SetToSetupPose();
  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  // False when no skin has that name; switching skins keeps the attachments
  // of the old skin that the new one also names.
  bool SetSkinByName(const std::string& name);
  Attachment* GetAttachment(int slot, const std::string& name) const;
  int FindBone(const std::string& name) const { return data->FindBone(name); }
  int FindSlot(const std::string& name) const { return data->FindSlot(name); }
};

// Every drawn or tested skeleton is in y-down coordinates.
extern bool g_YDown;

// Applies an animation at `time` with a mix weight `alpha` (1 replaces the
// pose with the keyed values over the setup pose; below 1 fades from the
// current pose towards them). Events keyed in (lastTime, time] are appended
// to `events` when it is given (loops wrap the window).
void Animation_Apply(const Animation& a, Skeleton& s, float lastTime, float time, bool loop,
                     std::vector<Event>* events, float alpha);

// ---------------------------------------------------------------------------
// Animation state.

struct AnimationStateData {
  explicit AnimationStateData(const SkeletonData* d) : data(d) {}
  const SkeletonData* data;
  float defaultMix = 0;
  std::map<std::pair<const Animation*, const Animation*>, float> mixes;
  void SetMix(const Animation* from, const Animation* to, float duration);
  float GetMix(const Animation* from, const Animation* to) const;
};

struct TrackEntry {
  const Animation* animation = nullptr;
  int trackIndex = 0;
  bool loop = true;
  float trackTime = 0, lastTime = -1;
  float mixTime = 0, mixDuration = 0;
  std::unique_ptr<TrackEntry> mixingFrom;
};

enum EventType : int { EVENT_START = 0, EVENT_INTERRUPT = 1, EVENT_END = 2, EVENT_COMPLETE = 3, EVENT_DISPOSE = 4,
                       EVENT_USER = 5 };

struct AnimationState {
  explicit AnimationState(AnimationStateData* d) : data(d) {}
  AnimationStateData* data;
  std::vector<std::unique_ptr<TrackEntry>> tracks;
  void* rendererObject = nullptr;
  using Listener = void (*)(AnimationState* state, int type, TrackEntry* entry, const Event* event);
  Listener listener = nullptr;

  TrackEntry* SetAnimation(int track, const Animation* animation, bool loop);
  TrackEntry* GetCurrent(int track) const;
  void ClearTrack(int track);
  void Update(float delta);
  void Apply(Skeleton& skeleton);
};

// ---------------------------------------------------------------------------
// Bounds.

struct SkeletonBounds {
  std::vector<BoundingBoxAttachment*> boxes;
  std::vector<std::vector<float>> polygons;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  void Update(const Skeleton& skeleton, bool updateAabb);
  // Strict: a point on an edge is outside.
  bool ContainsPoint(float x, float y) const;
  bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
};

// Strict point-in-polygon and segment tests over one polygon (x, y pairs).
bool Polygon_ContainsPoint(const float* vertices, int count, float x, float y);
bool Polygon_IntersectsSegment(const float* vertices, int count, float x1, float y1, float x2, float y2);

// ---------------------------------------------------------------------------
// Clipping of triangles by a clipping attachment's polygon: a concave
// polygon clips as the convex pieces of its triangulation.

struct Clipper {
  const ClippingAttachment* clip = nullptr;
  std::vector<float> polygon;  // world, counter-clockwise
  std::vector<std::vector<float>> pieces;  // convex, counter-clockwise
  std::vector<float> clippedVertices, clippedUVs;
  std::vector<uint16_t> clippedTriangles;
  void Start(const Skeleton& skeleton, const Slot& slot, const ClippingAttachment* attachment);
  bool IsClipping() const { return clip != nullptr; }
  void ClipTriangles(const float* vertices, const uint16_t* triangles, int triangleCount, const float* uvs);
  void EndSlot(const Slot& slot);
  void End();
};

}  // namespace sk
