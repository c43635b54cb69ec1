// A run-time room's block in a saved game: settings, legacy backgrounds,
// views and tiles, the layers with their saved elements, then the active and
// inactive instances.
#include <cmath>

#include "Files/Code/CompiledCode.h"
#include "Files/Code/Error.h"
#include "Files/Code/QBObject.h"
#include "Files/Instance/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_StateIO.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

namespace {

using roomstate::Reader;
using roomstate::Writer;

// The smallest number of bytes a tile, a layer and an instance block take.
constexpr int64_t kTileBytes = 14 * 4;
constexpr int64_t kLayerBytes = 12 * 4;
constexpr int64_t kInstanceBytes = 8;

int32_t TruncView(float v) {
  // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
  // Values from 2^31 up in size have no int32 result when cast, so they give 0 too; 100.9 gives
  // 100.
  if (!(std::fabs(v) < 2147483648.0f)) return 0;
  return static_cast<int32_t>(v);
}

void SaveBackground(Writer& w, const RoomBackground& b) {
  w.S32(b.visible);
  w.S32(b.foreground);
  w.S32(b.index);
  w.F32(b.x);
  w.F32(b.y);
  w.S32(b.tileX);
  w.S32(b.tileY);
  w.F32(b.hspeed);
  w.F32(b.vspeed);
  w.F32(b.xscale);
  w.F32(b.yscale);
  w.S32(b.blend);
  w.F32(b.alpha);
}

// The fields carry no tags, so they must be read in exactly the order SaveBackground writes them.
void LoadBackground(Reader& r, RoomBackground* b) {
  b->visible = r.Flag();
  b->foreground = r.Flag();
  b->index = r.S32();
  b->x = r.F32();
  b->y = r.F32();
  b->tileX = r.Flag();
  b->tileY = r.Flag();
  b->hspeed = r.F32();
  b->vspeed = r.F32();
  b->xscale = r.F32();
  b->yscale = r.F32();
  b->blend = r.S32();
  b->alpha = r.F32();
}

// Position and size are saved as whole numbers, so a view at x 10.75 comes back at 10. LoadView
// must follow the same field order.
void SaveView(Writer& w, const RoomView& v) {
  w.S32(v.visible);
  w.S32(TruncView(v.viewX));
  w.S32(TruncView(v.viewY));
  w.S32(TruncView(v.viewW));
  w.S32(TruncView(v.viewH));
  w.S32(v.portX);
  w.S32(v.portY);
  w.S32(v.portW);
  w.S32(v.portH);
  w.F32(v.angle);
  w.S32(v.hborder);
  w.S32(v.vborder);
  w.S32(v.hspeed);
  w.S32(v.vspeed);
  w.S32(v.followObject);
  w.S32(v.surfaceId);
  w.S32(v.cameraId);
}

void LoadView(Reader& r, RoomView* v) {
  v->visible = r.Flag();
  v->viewX = static_cast<float>(r.S32());
  v->viewY = static_cast<float>(r.S32());
  v->viewW = static_cast<float>(r.S32());
  v->viewH = static_cast<float>(r.S32());
  v->portX = r.S32();
  v->portY = r.S32();
  v->portW = r.S32();
  v->portH = r.S32();
  v->angle = r.F32();
  v->hborder = r.S32();
  v->vborder = r.S32();
  v->hspeed = r.S32();
  v->vspeed = r.S32();
  v->followObject = r.S32();
  v->surfaceId = r.S32();
  v->cameraId = r.S32();
}

// Writes 14 four-byte fields, the size kTileBytes stands for; a field added here must also go into
// LoadTile and that constant.
void SaveTile(Writer& w, const RoomTile& t) {
  w.F32(t.x);
  w.F32(t.y);
  w.S32(t.background);
  w.S32(t.srcLeft);
  w.S32(t.srcTop);
  w.S32(t.width);
  w.S32(t.height);
  w.F32(t.depth);
  w.S32(t.id);
  w.F32(t.xscale);
  w.F32(t.yscale);
  w.S32(t.blend);
  w.F32(t.alpha);
  w.S32(t.visible);
}

RoomTile LoadTile(Reader& r) {
  RoomTile t;
  t.x = r.F32();
  t.y = r.F32();
  t.background = r.S32();
  t.srcLeft = r.S32();
  t.srcTop = r.S32();
  t.width = r.S32();
  t.height = r.S32();
  t.depth = r.F32();
  t.id = r.S32();
  t.xscale = r.F32();
  t.yscale = r.F32();
  t.blend = r.S32();
  t.alpha = r.F32();
  t.visible = r.Flag();
  return t;
}

void SaveInstances(Writer& w, const RoomInstanceList& list, IBuffer* buffer) {
  // The loader reads exactly this many instances, so the count has to match the links followed
  // below.
  w.S32(list.count);
  for (CInstance* i = list.first; i; i = i->m_pNext) i->Serialise(buffer);
}

void ReplaceText(char** slot, const std::string& text) {
  if (*slot) MEM_FREE(*slot);
  *slot = String_Duplicate(text.c_str());
}

}  // namespace

bool CRoom::SaveState(IBuffer* buffer) {
  // Checked before anything is written, so a refused save leaves the buffer as it was.
  if (m_physicsWorld || m_pPhysicsWorld) {
    Error_Report("ERROR: game_save unavailable for rooms using physics");
    return false;
  }
  Writer w{buffer};
  w.Text(m_caption);
  w.S32(m_width);
  w.S32(m_height);
  w.S32(m_speed);
  w.S32(m_persistent);
  w.U32(static_cast<uint32_t>(m_colour));
  w.S32(m_showColour);
  w.Text(m_creationCodeText);
  // A null slot is written as a default background, so the block has the same length either way.
  for (const RoomBackground* b : m_backgrounds) SaveBackground(w, b ? *b : RoomBackground());
  w.S32(m_viewsEnabled);
  for (const RoomView* v : m_views) SaveView(w, v ? *v : RoomView());
  w.S32(static_cast<int32_t>(m_tiles.size()));
  for (const RoomTile& t : m_tiles) SaveTile(w, t);
  w.S32(m_layers.count);
  for (CLayer* l = m_layers.head; l; l = l->m_next) Layer_SaveState(l, buffer);
  // LoadState relies on this order: its first pass fills the active list, its second the inactive
  // one.
  SaveInstances(w, m_Active, buffer);
  SaveInstances(w, m_Deactive, buffer);
  return true;
}

// Reads the block in the order SaveState writes it. A failure leaves in the room whatever was read
// up to that point, so false means a partly loaded room.
bool CRoom::LoadState(IBuffer* buffer, bool registerInstances) {
  Reader r{buffer};
  // Held in a local, like the creation code below, so the room's own strings are replaced only
  // once the settings have been read without error.
  const std::string caption = r.Text();
  m_width = r.S32();
  m_height = r.S32();
  m_speed = r.S32();
  m_persistent = r.Flag();
  m_colour = static_cast<int32_t>(r.U32());
  m_showColour = r.Flag();
  const std::string code = r.Text();
  if (!r.ok) return false;
  ReplaceText(&m_caption, caption);
  ReplaceText(&m_creationCodeText, code);
  for (RoomBackground* b : m_backgrounds)
    if (b) LoadBackground(r, b);
  m_viewsEnabled = r.Flag();
  for (RoomView* v : m_views)
    if (v) LoadView(r, v);

  const int32_t tiles = r.Count(kTileBytes);
  m_tiles.reserve(static_cast<size_t>(tiles));
  for (int32_t i = 0; i < tiles && r.ok; ++i) {
    const RoomTile t = LoadTile(r);
    if (!r.ok) break;
    // The tile keeps its saved id; the id counter ends where it was.
    const int32_t at = AddTile(t);
    m_tiles[static_cast<size_t>(at)].id = t.id;
    --g_LastTileId;
  }

  // Layers come before instances because Layer_AddInstance places each loaded instance on them.
  // The layer loader reads from the buffer itself, so its failure is carried into r.ok by hand.
  const int32_t layers = r.Count(kLayerBytes);
  for (int32_t i = 0; i < layers && r.ok; ++i)
    if (!Layers_LoadLayerState(this, buffer)) r.ok = false;

  // Pass 0 reads the active instances and pass 1 the inactive ones. A deactivated instance in pass
  // 0, or one in pass 1 that is not deactivated, was waiting to change lists when the game was
  // saved.
  for (int pass = 0; pass < 2 && r.ok; ++pass) {
    const int32_t count = r.Count(kInstanceBytes);
    for (int32_t i = 0; i < count && r.ok; ++i) {
      // A blank instance with id 0 and object -1, which Deserialise fills in.
      auto* inst = new CInstance(0, 0, 0, -1, false);
      if (!inst->Deserialise(buffer, registerInstances)) {
        // At this point no list, registry or layer holds the instance, so deleting it is enough.
        delete inst;
        r.ok = false;
        break;
      }
      GCObjectContainer_Add(inst);
      if (pass == 0) {
        InstanceList_InsertSorted(&m_Active, inst);
      } else {
        inst->m_instFlags |= INSTANCE_FLAG_IN_INACTIVE_LIST;
        InstanceList_Append(&m_Deactive, inst);
        inst->m_pNext = nullptr;
      }
      // Without this the instances stand in the room's lists alone, unknown to the id registry and
      // to the layers.
      if (registerInstances) {
        Instance_Register(inst);
        Layer_AddInstance(this, inst);
      }
      // A change of activation pending when the game was saved is on no
      // record now: the next update finds it by walking the lists.
      if ((pass == 0) == ((inst->m_instFlags & INSTANCE_FLAG_DEACTIVATED) != 0)) m_activationUnrecorded = true;
    }
  }
  return r.ok;
}
