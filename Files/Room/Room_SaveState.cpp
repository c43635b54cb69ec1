// A room's block of a saved game: caption, size, backgrounds, views, tiles,
// layers and both instance lists.
#include <cstdint>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Code/RValue.h"
#include "Files/Instance/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/MemoryManager.h"

namespace {

struct Writer {
  IBuffer* b;
  void Put(int32_t type, double d) {
    RValue v = RValue_MakeReal(d);
    b->Write(type, &v);
  }
  void S32(int32_t i) { Put(BUFFER_S32, i); }
  void U32(uint32_t u) { Put(BUFFER_U32, u); }
  void F32(float f) { Put(BUFFER_F32, f); }
  void Bool(bool x) { S32(x ? 1 : 0); }
  void Str(const char* s) { b->WriteString(s ? s : ""); }
};

// A read past the end gives 0 and clears `ok`.
struct Reader {
  IBuffer* b;
  bool ok = true;
  double Get(int32_t type) {
    RValue v;
    RValue_Init(&v);
    if (b->Read(type, &v) != 0) ok = false;
    const double d = ok ? RValue_ToReal(&v) : 0.0;
    RValue_Free(&v);
    return d;
  }
  int32_t S32() { return static_cast<int32_t>(Get(BUFFER_S32)); }
  uint32_t U32() { return static_cast<uint32_t>(Get(BUFFER_U32)); }
  float F32() { return static_cast<float>(Get(BUFFER_F32)); }
  bool Bool() { return Get(BUFFER_S32) > 0.5; }
  // A new text, or null (ok cleared) when no string could be read.
  char* Str() {
    char* s = ok ? b->ReadString() : nullptr;
    if (!s) ok = false;
    return s;
  }
  // A count read from the data that the remaining bytes can hold, each item
  // taking at least `minBytes`.
  int32_t Count(int64_t minBytes) {
    const int32_t n = S32();
    if (!ok || n < 0 || static_cast<int64_t>(n) * minBytes > b->BytesLeft()) ok = false;
    return ok ? n : 0;
  }
};

void SaveBackground(Writer& w, const RoomBackground& g) {
  w.Bool(g.visible);
  w.Bool(g.foreground);
  w.S32(g.index);
  w.F32(g.x);
  w.F32(g.y);
  w.Bool(g.tileX);
  w.Bool(g.tileY);
  w.F32(g.hspeed);
  w.F32(g.vspeed);
  w.F32(g.xscale);
  w.F32(g.yscale);
  w.S32(g.blend);
  w.F32(g.alpha);
}

void LoadBackground(Reader& r, RoomBackground& g) {
  g.visible = r.Bool();
  g.foreground = r.Bool();
  g.index = r.S32();
  g.x = r.F32();
  g.y = r.F32();
  g.tileX = r.Bool();
  g.tileY = r.Bool();
  g.hspeed = r.F32();
  g.vspeed = r.F32();
  g.xscale = r.F32();
  g.yscale = r.F32();
  g.blend = r.S32();
  g.alpha = r.F32();
}

void SaveView(Writer& w, const RoomView& v) {
  w.Bool(v.visible);
  w.S32(static_cast<int32_t>(v.viewX));
  w.S32(static_cast<int32_t>(v.viewY));
  w.S32(static_cast<int32_t>(v.viewW));
  w.S32(static_cast<int32_t>(v.viewH));
  w.S32(v.portX);
  w.S32(v.portY);
  w.S32(v.portW);
  w.S32(v.portH);
  w.F32(v.angle);
  for (int32_t i : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.followObject, v.surfaceId, v.cameraId}) w.S32(i);
}

void LoadView(Reader& r, RoomView& v) {
  v.visible = r.Bool();
  v.viewX = static_cast<float>(r.S32());
  v.viewY = static_cast<float>(r.S32());
  v.viewW = static_cast<float>(r.S32());
  v.viewH = static_cast<float>(r.S32());
  v.portX = r.S32();
  v.portY = r.S32();
  v.portW = r.S32();
  v.portH = r.S32();
  v.angle = r.F32();
  for (int32_t* i : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.followObject, &v.surfaceId, &v.cameraId})
    *i = r.S32();
}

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
  w.Bool(t.visible);
}

void LoadTile(Reader& r, RoomTile& t) {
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
  t.visible = r.Bool();
}

void SaveInstances(Writer& w, const RoomInstanceList& list) {
  w.S32(list.count);
  for (CInstance* inst = list.first; inst; inst = inst->m_pNext) inst->Serialise(w.b);
}

}  // namespace

bool CRoom::SaveState(IBuffer* buffer) {
  if (m_pPhysicsWorld || m_physicsWorld) {
    Error_Report("ERROR: game_save unavailable for rooms using physics");
    return false;
  }
  Writer w{buffer};
  w.Str(m_caption);
  w.S32(m_width);
  w.S32(m_height);
  w.S32(m_speed);
  w.Bool(m_persistent);
  w.U32(static_cast<uint32_t>(m_colour));
  w.Bool(m_showColour);
  w.Str(m_creationCodeText);
  const RoomBackground none;
  for (RoomBackground* g : m_backgrounds) SaveBackground(w, g ? *g : none);
  w.Bool(m_viewsEnabled);
  RoomView defaultView;
  for (RoomView* v : m_views) SaveView(w, v ? *v : defaultView);
  w.S32(TileCount());
  for (const RoomTile& t : m_tiles) SaveTile(w, t);
  w.S32(m_layers.count);
  for (CLayer* layer = m_layers.head; layer; layer = layer->m_next) Layer_SaveState(layer, buffer);
  SaveInstances(w, m_Active);
  SaveInstances(w, m_Deactive);
  return true;
}

bool CRoom::LoadState(IBuffer* buffer, bool enter) {
  Reader r{buffer};
  char* caption = r.Str();
  if (m_caption) MEM_FREE(m_caption);
  m_caption = caption;
  m_width = r.S32();
  m_height = r.S32();
  m_speed = r.S32();
  m_persistent = r.Bool();
  m_colour = static_cast<int32_t>(r.U32());
  m_showColour = r.Bool();
  char* code = r.Str();
  if (m_creationCodeText) MEM_FREE(m_creationCodeText);
  m_creationCodeText = code;
  for (RoomBackground*& g : m_backgrounds) {
    if (!g) g = new RoomBackground();
    LoadBackground(r, *g);
  }
  m_viewsEnabled = r.Bool();
  for (RoomView*& v : m_views) {
    if (!v) v = new RoomView();
    LoadView(r, *v);
  }
  // 14 values of at least 4 bytes per tile.
  const int32_t tiles = r.Count(14 * 4);
  if (!r.ok) return false;
  m_tiles.clear();
  m_tiles.reserve(static_cast<size_t>(tiles));
  for (int32_t i = 0; i < tiles && r.ok; ++i) {
    RoomTile t;
    LoadTile(r, t);
    const int32_t index = AddTile(t);
    m_tiles[static_cast<size_t>(index)].id = t.id;
    --g_LastTileId;
  }
  const int32_t layers = r.Count(4);
  for (int32_t i = 0; i < layers && r.ok; ++i)
    if (!Layers_LoadLayerState(this, buffer)) r.ok = false;
  for (int list = 0; list < 2 && r.ok; ++list) {
    const int32_t count = r.Count(4);
    for (int32_t i = 0; i < count && r.ok; ++i) {
      auto* inst = new CInstance(0, 0, 0, -1, false);
      if (!inst->Deserialise(buffer, enter && list == 0)) {
        inst->m_pNext = inst->m_pPrev = nullptr;
        Room_FreeInstance(inst);
        r.ok = false;
        break;
      }
      if (list == 0) {
        InstanceList_InsertSorted(&m_Active, inst);
        if (enter) {
          Instance_Register(inst);
          Layer_AddInstance(this, inst);
        }
      } else {
        inst->m_instFlags |= INSTANCE_FLAG_IN_INACTIVE_LIST;
        InstanceList_Append(&m_Deactive, inst);
        inst->m_pNext = nullptr;
      }
    }
  }
  return r.ok;
}
