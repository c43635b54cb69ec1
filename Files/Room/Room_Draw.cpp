// The room drawing frame: the application surface, the pre-draw pass, each
// visible view (draw begin, the content, draw end), the post-draw pass, the
// copy of the application surface into the window and the GUI pass.
#include "Files/Room/Room_Draw.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/QBObject.h"
#include "Platform/Profiler.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Display.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Room/ViewPorts.h"
#include "Files/Instance/Instance.h"
#include "Files/Javascript/Javascript.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Object/Object.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/RunState.h"
#include "Files/Script/Script.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_Globals.h"
#include "Platform/EngineSettings.h"

namespace {

// Draws one frame of the running room. Room_DrawFrame settles the application surface, performs
// the pre-draw event on the window, moves the views or cameras, draws the room once per visible
// view or once as a whole, and then copies the surface to the window under the GUI and cursor.
// PerformDrawEvent is the common path for draw events, in layer order or, without layers, from the
// end of the active list. The statics carry the visible area, current view, surface size and
// forced depth between these steps and to the accessors below.
VisibleArea s_area;
int32_t s_viewCurrent = 0;
// True while this frame's room is drawn to the application surface; it falls back to false if the
// surface cannot become the target.
bool s_appSurfaceInUse = false;
// Remembers the setting from the frame before, so PrepareAppSurface can tell when the surface has
// just been switched on.
bool s_appSurfaceWasInUse = false;
// The size of what the room is drawn to: the application surface, or the window when that surface
// is disabled.
int s_appW = 0, s_appH = 0;
bool s_depthForced = false;
float s_forcedDepth = 0;


int WindowW() { return GR_GetBackBufferWidth(); }
int WindowH() { return GR_GetBackBufferHeight(); }

bool Drawable(const CInstance* i) { return (i->m_instFlags & INSTANCE_FLAG_VISIBLE) != 0 && i->IsLive(); }
bool HasEvent(const CInstance* i, int32_t type, int32_t subtype) {
  return i->m_pObject && i->m_pObject->HasEvent(type, subtype);
}
// The shortcut of the layer-mode event walk: when no object with the event
// has a live first instance there is nothing to do, and when exactly one
// object has the event and exactly one instance, only that instance's layer
// is visited. False when the whole walk is needed.
template <class Perform>
bool SingleInstanceWalk(CRoom* room, int32_t type, int32_t subtype, Perform& perform) {
  const int32_t n = EventList_Count(type, subtype);
  const int32_t* objects = EventList_Objects(type, subtype);
  bool anyLive = false;
  for (int32_t k = 0; k < n && !anyLive; ++k) {
    const CObject* o = Object_Get(objects[k]);
    const ObjectInstanceNode* head = o ? o->m_instances.head : nullptr;
    // Only the first instance of each object is looked at, and one marked deleted counts as not
    // live.
    anyLive = head && head->instance && !(head->instance->m_instFlags & INSTANCE_FLAG_DELETED);
  }
  // True means the event is dealt with, so the caller skips its walk and no layer script runs for
  // this event.
  if (!anyLive) return true;
  if (n != 1) return false;
  const CObject* o = Object_Get(objects[0]);
  if (!o || o->m_instances.count != 1) return false;
  // With one object and a live head found above, this pointer cannot be null.
  CInstance* i = o->m_instances.head->instance;
  CLayer* layer = Layer_FindById(room, i->m_layerId);
  // An instance on a hidden layer, or on no layer found, draws nothing, and there is no other
  // instance to visit.
  if (!layer || !layer->m_visible) return true;
  Layer_SetShader(layer->m_shader);
  Layer_RunScript(layer->m_id, &layer->m_beginScript, type, subtype);
  // The layer's scripts and shader surround the event as in the full walk, and they run even when
  // the instance itself may not draw.
  if (!(i->m_instFlags & INSTANCE_FLAG_DEACTIVATED) && Drawable(i) && HasEvent(i, type, subtype)) {
    GR_SetDepth(Layer_VertexDepth(layer));
    perform(i);
  }
  Layer_RunScript(layer->m_id, &layer->m_endScript, type, subtype);
  Layer_ResetShader(layer->m_shader);
  return true;
}

// Performs a draw-type event on the room's instances in drawing order; with
// `clear` the target is cleared with the window colour just before the first
// instance's event. True when it cleared.
bool PerformDrawEvent(const VisibleArea& area, int32_t type, int32_t subtype, bool clear) {
  s_area = area;
  GR_InvalidateCullRect();
  CRoom* room = g_RunRoom;
  if (!room) return false;
  bool cleared = false;
  auto perform = [&](CInstance* i) {
    // The clear waits for the first instance that really performs the event. If there is none, the
    // result is false and Room_DrawFrame clears later instead.
    if (clear && !cleared) {
      Draw_Clear(Window_GetColour());
      cleared = true;
    }
    Perform_Event(i, i, type, subtype);
  };
  if (room->m_layers.count == 0) {
    for (CInstance* i = room->m_Active.last; i;) {
      // The previous link is read before the event, which may take the instance out of the list.
      CInstance* prev = i->m_pPrev;
      if (Drawable(i) && HasEvent(i, type, subtype)) perform(i);
      i = prev;
    }
    return cleared;
  }
  // Once a layer script instance exists the shortcut is not used, so the begin and end scripts of
  // every visible layer get their turn.
  if (!g_LayerScriptInstance && SingleInstanceWalk(room, type, subtype, perform)) return cleared;
  for (CLayer* layer = room->m_layers.tail; layer; layer = layer->m_prev) {
    if (!layer->m_visible) continue;
    Layer_SetShader(layer->m_shader);
    Layer_RunScript(layer->m_id, &layer->m_beginScript, type, subtype);
    GR_SetDepth(Layer_VertexDepth(layer));
    for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next) {
      // The walk relies on instance elements standing at the front of the list and stops at the
      // first element of another kind.
      if (e->m_kind != LAYER_ELEMENT_INSTANCE) break;
      CInstance* i = static_cast<CLayerInstanceElement*>(e)->m_instance;
      if (!i) continue;
      // Deactivated instances are expected behind the active ones, so the first one found ends
      // this layer.
      if (i->m_instFlags & INSTANCE_FLAG_DEACTIVATED) break;
      if (Drawable(i) && HasEvent(i, type, subtype)) perform(i);
    }
    Layer_RunScript(layer->m_id, &layer->m_endScript, type, subtype);
    Layer_ResetShader(layer->m_shader);
  }
  return cleared;
}

void DrawTheRoom(const VisibleArea& area) {
  ProfilerScope section(PROFILE_ENGINE, PROF_DrawTheRoom);
  s_area = area;
  GR_InvalidateCullRect();
  CRoom* room = g_RunRoom;
  // Bit 1 is added when the room shows its colour. Once either bit is set, the call below adds 2
  // and 4, so a room that shows its colour clears those as well even with m_clearDisplayBuffer
  // off.
  uint32_t flags = (GR_Get3DMode() || room->m_clearDisplayBuffer) ? 2u : 0u;
  if (room->m_showColour) flags |= 1u;
  // The top byte is forced to full: colour 0xC0C0C0 is cleared as 0xFFC0C0C0.
  if (flags) GR_Clear(0xFF000000u | (static_cast<uint32_t>(room->m_colour) & 0xFFFFFFu), 1.0f, 0, flags | 2u | 4u);
  PerformDrawEvent(area, EVENT_DRAW, 72, false);
  if (room->m_layers.count > 0)
    Layers_Draw(area);
  else
    Room_DrawLegacy(area);
  PerformDrawEvent(area, EVENT_DRAW, 73, false);
}

// The view area as the culling sees it after a view is set up.
VisibleArea AreaOf(float x, float y, float w, float h) {
  // Edges are rounded outwards so a partly covered pixel still counts: x 10.5 with width 100 gives
  // 10 to 111.
  return {static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y)),
          static_cast<int32_t>(std::ceil(x + w)), static_cast<int32_t>(std::ceil(y + h))};
}

void SetupView(float x, float y, float w, float h, float angle, CCamera* camera) {
  if (!camera) {
    GR_SetViewArea(x, y, w, h, angle);
    return;
  }
  Room_SetupView(x, y, w, h, angle, camera);
}

void ViewForRect(float x, float y, float w, float h) {
  if (g_LayerMode) {
    // In layer mode the default camera is set up for the rectangle and also made active, so camera
    // queries during the drawing agree with the view.
    SetupView(x, y, w, h, 0, g_CameraManager.GetCamera(g_DefaultCameraId));
    g_CameraManager.SetActiveCamera(g_DefaultCameraId);
  } else {
    GR_SetViewArea(x, y, w, h, 0);
  }
}

// The application surface for this frame: made or resized when enabled,
// freed when disabled.
void PrepareAppSurface() {
  if (g_ApplicationSurfaceEnabled) {
    // A size is chosen when the surface was off in the last frame or the kept size is unusable;
    // otherwise the size read back last time stays in force.
    if (!s_appSurfaceWasInUse || s_appW <= 0 || s_appH <= 0) {
      const bool sized = g_RoomDisplay.appSurfaceUseWidth > 0 && g_RoomDisplay.appSurfaceUseHeight > 0;
      s_appW = sized ? g_RoomDisplay.appSurfaceUseWidth : WindowW();
      s_appH = sized ? g_RoomDisplay.appSurfaceUseHeight : WindowH();
    }
    int32_t requestW = 0, requestH = 0;
    // A requested size overrides the one chosen above and is applied before the creation check, so
    // a surface made below also gets it.
    if (Surface_TakeApplicationSizeRequest(&requestW, &requestH)) {
      s_appW = requestW;
      s_appH = requestH;
      if (Surface_Exists(g_ApplicationSurface)) Surface_Resize(g_ApplicationSurface, requestW, requestH);
    }
    // The surface can vanish between frames, so it is made again at the remembered size.
    if (g_ApplicationSurface < 0 || !Surface_Exists(g_ApplicationSurface)) {
      const int32_t id = Surface_Create(s_appW, s_appH, -1);
      if (id >= 0) {
        Surface_SetApplicationSurface(id);
        g_GR.cachedWidth = s_appW;
        g_GR.cachedHeight = s_appH;
      }
    }
    if (Surface_Exists(g_ApplicationSurface)) {
      // The real size is read back, since it may differ from what was asked for.
      s_appW = Surface_GetWidth(g_ApplicationSurface);
      s_appH = Surface_GetHeight(g_ApplicationSurface);
    }
  } else {
    s_appW = WindowW();
    s_appH = WindowH();
    if (g_ApplicationSurface != SURFACE_NONE && Surface_Exists(g_ApplicationSurface)) {
      Surface_Free(g_ApplicationSurface, true);
      g_ApplicationSurface = SURFACE_NONE;
    }
  }
  s_appSurfaceInUse = g_ApplicationSurfaceEnabled && Surface_Exists(g_ApplicationSurface);
  s_appSurfaceWasInUse = g_ApplicationSurfaceEnabled;
}

// The instance a legacy view follows: an instance id above 99999, else the
// first live instance of that object.
CInstance* Followed(int32_t follow) {
  if (follow < 0) return nullptr;
  // Ids from 100000 up are instances; lower numbers are objects, searched in list order for the
  // first live instance.
  if (follow > 99999) {
    CInstance* i = Instance_Find(follow);
    return i && i->IsLive() ? i : nullptr;
  }
  CObject* object = Object_Get(follow);
  if (!object) return nullptr;
  for (ObjectInstanceNode* n = object->m_instances.head; n; n = n->next)
    if (n->instance && n->instance->IsLive()) return n->instance;
  return nullptr;
}

// View following (legacy), camera updates (layer mode), port registration
// and the port scales.
void UpdateViews(CRoom* room) {
  if (!room->m_viewsEnabled) {
    for (int s = 0; s < VIEW_PORT_SLOTS; ++s) View_Deactivate(s);
    return;
  }
  // Two passes are needed: views and cameras move first, and the second pass then registers the
  // ports with their final positions.
  for (int i = 0; i < ROOM_VIEW_COUNT; ++i) {
    RoomView* v = room->m_views[i];
    if (!v || !v->visible) continue;
    if (g_LayerMode) {
      // Set while the camera updates, so its script can ask which view it belongs to; hidden views
      // do not update their cameras.
      s_viewCurrent = i;
      if (CCamera* c = g_CameraManager.GetCamera(v->cameraId)) c->Update();
      s_viewCurrent = 0;
    } else if (CInstance* target = Followed(v->followObject)) {
      if (target->m_instFlags & INSTANCE_FLAG_BBOX_DIRTY) target->ComputeBoundingBox(true);
      Room_FollowView(v, target->m_x, target->m_y, room->m_width, room->m_height);
    }
  }
  for (int i = 0; i < ROOM_VIEW_COUNT; ++i) {
    View_Deactivate(i);
    const RoomView* v = room->m_views[i];
    if (!v || !v->visible) continue;
    View_SetPort(i, static_cast<float>(v->portX), static_cast<float>(v->portY), static_cast<float>(v->portW),
                 static_cast<float>(v->portH), v->viewX, v->viewY, v->viewW, v->viewH, v->angle, v->surfaceId,
                 v->cameraId);
  }
  // This needs s_appW and s_appH, so PrepareAppSurface must have run earlier in the frame.
  Room_ComputePortScale(room, s_appW, s_appH, &g_RoomDisplay.portScaleX, &g_RoomDisplay.portScaleY);
}

void DrawViews(CRoom* room) {
  if (room->m_clearBeforeViews) Draw_Clear(Window_GetColour());
  for (int i = 0; i < ROOM_VIEW_COUNT; ++i) {
    s_viewCurrent = i;
    const RoomView* v = room->m_views[i];
    if (!v || !v->visible) continue;
    // Drawing may change the shared port scales, so they are saved here and put back after each
    // view.
    const float sx = g_RoomDisplay.portScaleX, sy = g_RoomDisplay.portScaleY;
    bool onSurface = false;
    if (v->surfaceId != -1 && Surface_Exists(v->surfaceId)) {
      // Anything still batched belongs to the old target and must be drawn before the target
      // changes.
      GR_FlushBatch();
      if (g_LayerMode) g_CameraManager.SetActiveCamera(v->cameraId);
      onSurface = Surface_SetTarget(0, v->surfaceId);
      if (onSurface) GR_SetViewPort(0, 0, Surface_GetWidth(v->surfaceId), Surface_GetHeight(v->surfaceId));
    }
    // A view without a usable surface draws to its port, scaled to the current target: portW 640
    // at scale 1.5 covers 960 pixels.
    if (!onSurface)
      GR_SetViewPort(static_cast<int>(static_cast<float>(v->portX) * sx),
                     static_cast<int>(static_cast<float>(v->portY) * sy),
                     static_cast<int>(static_cast<float>(v->portW) * sx),
                     static_cast<int>(static_cast<float>(v->portH) * sy));
    VisibleArea area = AreaOf(v->viewX, v->viewY, v->viewW, v->viewH);
    CCamera* camera = nullptr;
    if (g_LayerMode) {
      camera = g_CameraManager.SetActiveCamera(v->cameraId);
      if (camera) {
        // The begin script runs before the camera is applied and its area read, so changes it
        // makes count in this same frame.
        camera->RunBeginScript();
        camera->Apply();
        area = AreaOf(camera->GetViewX(), camera->GetViewY(), camera->GetViewWidth(), camera->GetViewHeight());
      }
    } else {
      GR_SetViewArea(v->viewX, v->viewY, v->viewW, v->viewH, v->angle);
    }
    DrawTheRoom(area);
    // The view's surface is released before the end script runs, so that script no longer draws to
    // it.
    if (onSurface) Surface_ResetTarget();
    g_RoomDisplay.portScaleX = sx;
    g_RoomDisplay.portScaleY = sy;
    if (g_LayerMode) {
      if (camera) camera->RunEndScript();
      g_CameraManager.SetActiveCamera(-1);
    }
  }
  GR_FlushBatch();
}

// Draws the surface stretched into the window, keeping its proportions
// (centred, with bars) when asked.
void AppSurfaceToWindow(int32_t surface, int w, int h, bool keepAspect) {
  GR_FlushBatch();
  if (Surface_GetTexture(surface) < 0) return;
  // Whatever the game left set must not change the copy: culling, depth
  // test, lighting, fog, blending, alpha test and stencil off in the backend.
  static constexpr int kReset[] = {GPURS_CULLMODE, GPURS_ZENABLE, GPURS_LIGHTING, GPURS_FOGENABLE,
                                   GPURS_ALPHABLENDENABLE, GPURS_ALPHATESTENABLE, GPURS_STENCILENABLE};
  // These go straight to the backend and leave the recorded game states alone, which is why the
  // flush at the end can restore them.
  for (int state : kReset) GR_D3D_SetRenderState(state, 0);
  float x = 0, y = 0, dw = static_cast<float>(w), dh = static_cast<float>(h);
  const float sw = static_cast<float>(Surface_GetWidth(surface)), sh = static_cast<float>(Surface_GetHeight(surface));
  // A 640 by 480 surface in a 1920 by 1080 window has aspect 1.33 against 1.78, so it is drawn
  // 1440 wide at x 240, with bars left and right. A narrower window gets them above and below.
  if (keepAspect && sw > 0 && sh > 0) {
    const float aspect = sw / sh;
    if (dw / dh > aspect) {
      dw = dh * aspect;
      x = (static_cast<float>(w) - dw) / 2;
    } else {
      dh = dw / aspect;
      y = (static_cast<float>(h) - dh) / 2;
    }
  }
  Surface_DrawStretched(surface, x, y, dw, dh, 0xFFFFFF, 1.0f);
  GR_FlushBatch();
  // The game's own states come back with its next draw.
  GPUState_Flush();
}

// The cursor sprite at the mouse, in window pixels, never culled.
void DrawCursor(int ww, int wh) {
  CSprite* sprite = Sprite_Data(g_CursorSprite);
  if (!sprite) return;
  Matrix view;
  // The origin moves by half the window, so sprite position 0, 0 lands in the top left corner and
  // mouse pixels can be used unchanged.
  Matrix_BuildTranslation(&view, -static_cast<float>(ww) / 2, -static_cast<float>(wh) / 2, 16000.0f);
  GR_SetMatrix(GR_MATRIX_VIEW, view);
  int cull[4];
  std::copy(std::begin(g_GRView.cullRect), std::end(g_GRView.cullRect), cull);
  // Halving the limits keeps the width representable: INT_MAX / 2 minus INT_MIN / 2 is exactly
  // INT_MAX.
  g_GRView.cullRect[0] = g_GRView.cullRect[1] = INT_MIN / 2;
  g_GRView.cullRect[2] = g_GRView.cullRect[3] = INT_MAX / 2;
  GR_InvalidateCullRect();
  sprite->DrawExt(static_cast<float>(g_FrameCounter), static_cast<float>(Window_GetMouseX()),
                  static_cast<float>(Window_GetMouseY()), 1, 1, 0, 0xFFFFFF, 1);
  // The sprite must leave the batch while the wide rectangle and this view are still in force.
  GR_FlushBatch();
  std::copy(cull, cull + 4, g_GRView.cullRect);
  GR_InvalidateCullRect();
}

}  // namespace

// The view moves when the target nears its border, then is held in the room and limited in speed.
// With view 300, size 320, target 310, border 32 and speed 5, the wanted position is 278, but the
// 22 pixel move is cut to 5 and gives 295. A negative speed means no limit.
void Room_FollowView(RoomView* v, float px, float py, int32_t roomW, int32_t roomH) {
  auto axis = [](float view, float size, float p, int32_t border, int32_t roomSize, int32_t speed) {
    const float ip = std::floor(p), b = static_cast<float>(border);
    float x = view;
    if (size <= 2 * b) x = ip - size / 2;
    else if (view > ip - b) x = ip - b;
    else if (ip + b > view + size) x = ip + b - size;
    x = std::max(0.0f, x);
    if (x + size > static_cast<float>(roomSize)) x = static_cast<float>(roomSize) - size;
    if (speed >= 0 && std::fabs(x - view) > static_cast<float>(speed))
      x = view + (x > view ? static_cast<float>(speed) : -static_cast<float>(speed));
    return x;
  };
  v->viewX = axis(v->viewX, v->viewW, px, v->hborder, roomW, v->hspeed);
  v->viewY = axis(v->viewY, v->viewH, py, v->vborder, roomH, v->vspeed);
}

const VisibleArea& Room_GetVisibleArea() { return s_area; }
int32_t Room_ViewCurrent() { return s_viewCurrent; }

void Layer_ForceDrawDepth(bool force, float depth) {
  s_depthForced = force;
  s_forcedDepth = depth;
}
bool Layer_IsDepthForced() { return s_depthForced; }
float Layer_GetForcedDepth() { return s_forcedDepth; }
// A forced depth overrides the depth of every layer asked about until Layer_ForceDrawDepth turns
// it off.
float Layer_VertexDepth(const CLayer* layer) {
  return s_depthForced ? s_forcedDepth : static_cast<float>(layer->m_depth);
}

// A shader of -1 means the layer has none, and whatever is set stays in use.
void Layer_SetShader(int32_t shader) {
  if (shader != -1) Shader_SetByIndex(shader);
}

void Layer_ResetShader(int32_t shader) {
  if (shader == -1) return;
  // Vertices queued under the layer's shader must be drawn before that shader is taken away.
  GR_FlushBatch();
  Shader_SetRequested(nullptr);
  if (Shader_Changed()) Shader_Apply();
}

void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype) {
  if (!script) return;
  RValue result;
  RValue_Init(&result);
  // A callable object goes through JS_Call and returns here, so it runs without the event context
  // that a script number gets below.
  if (script->Kind() == VALUE_OBJECT) {
    if (!script->pObj) return;
    if (!g_ScriptObjectLibrary && !g_LayerScriptInstance) Layer_CreateScriptInstance();
    JS_Call(g_ScriptObjectLibrary ? g_GlobalObject : g_LayerScriptInstance, &result, script, 0, nullptr);
    RValue_Free(&result);
    return;
  }
  const int32_t index = RValue_ToInt32(script);
  if (index < 0) return;
  // While this scope lives, the script sees the draw event and the layer it runs for.
  EventContextScope context(type, subtype, layerId);
  ScriptArgs args{0, nullptr};
  if (g_ScriptObjectLibrary) {
    auto* self = reinterpret_cast<CInstance*>(g_GlobalObject);
    if (self) Script_Perform(index, self, self, 0, &result, &args);
  } else {
    if (!g_LayerScriptInstance) Layer_CreateScriptInstance();
    CInstance* self = g_LayerScriptInstance;
    // One instance serves the scripts of many layers, so it is placed on this layer for the call
    // and moved back after it.
    const int32_t keptLayer = self->m_layerId;
    self->m_instFlags |= INSTANCE_FLAG_ON_LAYER;
    self->m_layerId = layerId;
    Script_Perform(index, self, self, 0, &result, &args);
    // The script may have ended the game and with it the instance.
    if (g_LayerScriptInstance == self) self->m_layerId = keptLayer;
  }
  RValue_Free(&result);
}

void Room_WindowSizeFromViews(const CRoom* room, int* width, int* height) {
  if (!room->m_viewsEnabled) {
    *width = room->m_width;
    *height = room->m_height;
    return;
  }
  int w = 0, h = 0;
  for (int i = 0; i < ROOM_VIEW_COUNT; ++i) {
    const RoomView* v = room->m_views[i];
    if (!v || !v->visible) continue;
    // The window must reach the furthest right and bottom port edges: ports ending at 640 and 960
    // ask for a width of 960. With no visible view the result is the minimum of 8 by 8.
    w = std::max(w, v->portX + v->portW);
    h = std::max(h, v->portY + v->portH);
  }
  *width = std::max(w, 8);
  *height = std::max(h, 8);
}

void Room_SetWindowSizeFromViews() {
  const CRoom* room = g_RunRoom;
  if (!room) return;
  int w = 0, h = 0;
  Room_WindowSizeFromViews(room, &w, &h);
  // A maximum of 0 or less sets no limit.
  if (const int most = GR_GetMaxTextureSize(); most > 0) {
    w = std::min(w, most);
    h = std::min(h, most);
  }
  // A usable application surface size chosen earlier is kept; the size from the views only fills a
  // gap.
  if (g_RoomDisplay.appSurfaceUseWidth <= 0 || g_RoomDisplay.appSurfaceUseHeight <= 0) {
    g_RoomDisplay.appSurfaceUseWidth = w;
    g_RoomDisplay.appSurfaceUseHeight = h;
  }
  if (w != Window_GetCachedWidth() || h != Window_GetCachedHeight()) GR_SetDefaultView(w, h);
}

void Room_ComputePortScale(const CRoom* room, int surfaceWidth, int surfaceHeight, float* scaleX, float* scaleY) {
  // The starting values are reversed on purpose: with no visible view the right edge stays below
  // the left and the scale is 1. Ports from 0 to 640 on a 1280 wide surface give 2.
  int minX = 999999, minY = 999999, maxR = -999999, maxB = -999999;
  for (int i = 0; i < ROOM_VIEW_COUNT; ++i) {
    const RoomView* v = room->m_views[i];
    if (!v || !v->visible) continue;
    minX = std::min(minX, v->portX);
    minY = std::min(minY, v->portY);
    maxR = std::max(maxR, v->portX + v->portW);
    maxB = std::max(maxB, v->portY + v->portH);
  }
  *scaleX = maxR > minX ? static_cast<float>(surfaceWidth) / static_cast<float>(maxR - minX) : 1.0f;
  *scaleY = maxB > minY ? static_cast<float>(surfaceHeight) / static_cast<float>(maxB - minY) : 1.0f;
}

GUITransform GUI_ComputeTransform(int windowW, int windowH, int shownW, int shownH, int guiW, int guiH, int surfaceW,
                                  int surfaceH) {
  GUITransform t;
  const RoomDisplayDefaults& d = g_RoomDisplay;
  if (d.guiMaximised) {
    t.scaleX = d.guiMaximiseScaleX;
    t.scaleY = d.guiMaximiseScaleY;
    // Positions count from the window's centre, so an offset of minus half the window puts GUI 0,
    // 0 in the top left corner.
    t.offsetX = -std::floor(static_cast<float>(windowW) / 2);
    t.offsetY = -std::floor(static_cast<float>(windowH) / 2);
    if (d.guiMaximiseOffsetX != 2147483648.0f) t.offsetX += d.guiMaximiseOffsetX;
    if (d.guiMaximiseOffsetY != 2147483648.0f) t.offsetY += d.guiMaximiseOffsetY;
    return t;
  }
  // A negative GUI size means the surface size. A GUI 640 wide shown over 1920 pixels gets scale 3
  // and offset -960, so 0 to 640 covers -960 to 960.
  const int gw = guiW < 0 ? surfaceW : guiW, gh = guiH < 0 ? surfaceH : guiH;
  t.scaleX = gw > 0 ? static_cast<float>(shownW) / static_cast<float>(gw) : 1.0f;
  t.scaleY = gh > 0 ? static_cast<float>(shownH) / static_cast<float>(gh) : 1.0f;
  t.offsetX = -std::floor(static_cast<float>(shownW) / 2);
  t.offsetY = -std::floor(static_cast<float>(shownH) / 2);
  return t;
}

void Draw_SetGUITransform() {
  const int ww = WindowW(), wh = WindowH();
  GR_SetViewPort(0, 0, ww, wh);
  Matrix proj;
  // The negative height turns the vertical axis so that y grows downwards.
  Matrix_BuildOrtho(&proj, static_cast<float>(ww), static_cast<float>(-wh), 1.0f, 32000.0f);
  GR_SetMatrix(GR_MATRIX_PROJECTION, proj);
  int left = 0, top = 0, right = 0, bottom = 0;
  GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
  // Without an application surface the GUI falls back to the window size as its default.
  const int sw = s_appSurfaceInUse ? s_appW : ww, sh = s_appSurfaceInUse ? s_appH : wh;
  const GUITransform t =
      GUI_ComputeTransform(ww, wh, right - left, bottom - top, g_RoomDisplay.guiWidth, g_RoomDisplay.guiHeight, sw, sh);
  Matrix scale, move, view;
  Matrix_BuildScaling(&scale, t.scaleX, t.scaleY, 1.0f);
  Matrix_BuildTranslation(&move, t.offsetX, t.offsetY, 16000.0f);
  // Scaling comes before the move, so the offset stays in window pixels; the area worked out below
  // undoes the steps in reverse order.
  Matrix_Multiply(&view, scale, move);
  GR_SetMatrix(GR_MATRIX_VIEW, view);
  const float hw = static_cast<float>(ww) / 2, hh = static_cast<float>(wh) / 2;
  // A GUI scale of 0 (or no number) gives no area to speak of: its edges are
  // held to the integers, with 0 for no number.
  const auto edge = [](float v) {
    // Converting a float that is no number, or lies outside the integer range, is undefined in
    // C++, so these cases are caught before the cast.
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483647.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
  };
  // The window edges are carried back into GUI units: with half width 960, offset -960 and scale
  // 3, left is 0 and right is 640.
  s_area = {edge(std::floor((-hw - t.offsetX) / t.scaleX)), edge(std::floor((-hh - t.offsetY) / t.scaleY)),
            edge(std::ceil((hw - t.offsetX) / t.scaleX)), edge(std::ceil((hh - t.offsetY) / t.scaleY))};
  GR_InvalidateCullRect();
}

void Room_DrawFrame() {
  ProfilerScope section(PROFILE_ENGINE, PROF_DrawRoom);
  // What the drawing itself reports (between and after the draw events)
  // comes from the draw phase, not from whichever event last ran.
  EventContextScope phase(EVENT_DRAW, 0, -1);
  CRoom* room = g_RunRoom;
  if (!room) return;
  PrepareAppSurface();
  const int ww = WindowW(), wh = WindowH();
  // The mode is saved because the passes after the room run with 3D off, and both ways out after
  // that must restore it.
  const bool keep3D = GR_Get3DMode();
  GR_SetViewPort(0, 0, ww, wh);
  ViewForRect(0, 0, static_cast<float>(ww), static_cast<float>(wh));
  g_RoomDisplay.portScaleX = g_RoomDisplay.portScaleY = 1.0f;
  // The window needs this clear only when the room goes to the surface; otherwise DrawTheRoom
  // clears the window itself.
  const bool clear = room->m_clearDisplayBuffer && s_appSurfaceInUse;
  // Event 76 is performed before the surface becomes the target, so it draws on the window.
  const bool cleared = PerformDrawEvent({0, 0, ww, wh}, EVENT_DRAW, 76, clear);
  const bool deferredClear = clear && !cleared;
  // Without a device the surface cannot become the target: the room then draws to the window.
  if (s_appSurfaceInUse && !Surface_SetTarget(0, g_ApplicationSurface)) s_appSurfaceInUse = false;
  UpdateViews(room);
  // Rooms with layers skip this, as their content comes from Layers_Draw.
  if (room->m_layers.count == 0) room->SortTiles();

  if (room->m_viewsEnabled) {
    DrawViews(room);
  } else {
    s_viewCurrent = 0;
    GR_FlushBatch();
    // Without views the whole room is stretched over the target, whatever its size.
    GR_SetViewPort(0, 0, s_appSurfaceInUse ? s_appW : ww, s_appSurfaceInUse ? s_appH : wh);
    ViewForRect(0, 0, static_cast<float>(room->m_width), static_cast<float>(room->m_height));
    DrawTheRoom({0, 0, room->m_width, room->m_height});
  }
  if (s_appSurfaceInUse) Surface_ResetTarget();

  GR_Set3DMode(false);
  GR_SetViewPort(0, 0, ww, wh);
  GR_SetViewArea(0, 0, static_cast<float>(ww), static_cast<float>(wh), 0);
  const float keepSX = g_RoomDisplay.portScaleX, keepSY = g_RoomDisplay.portScaleY;
  g_RoomDisplay.portScaleX = g_RoomDisplay.portScaleY = 1.0f;
  // If no instance performed event 76, the window has not been cleared yet, and it must be before
  // event 77 draws on it.
  if (deferredClear) Draw_Clear(Window_GetColour());
  PerformDrawEvent({0, 0, ww, wh}, EVENT_DRAW, 77, false);
  // A target left set by the game would receive the copy and the GUI, so the frame ends here with
  // the error.
  if (Surface_StackDepth() != 0) {
    s_viewCurrent = 0;
    GR_Set3DMode(keep3D);
    Error_Report("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    return;
  }
  g_RoomDisplay.portScaleX = keepSX;
  g_RoomDisplay.portScaleY = keepSY;
  GR_SetDepth(0);
  // The surface can be in use without being copied, when the game has turned off its automatic
  // drawing.
  if (s_appSurfaceInUse && g_ApplicationSurfaceDrawEnabled) AppSurfaceToWindow(g_ApplicationSurface, ww, wh, g_GR.keepAspectRatio);
  g_RoomDisplay.guiFlag = true;
  // Registers the function for the length of the GUI pass, so the surface code can set the GUI
  // transform up again; it is cleared once the pass ends.
  Surface_SetGUIPass(&Draw_SetGUITransform);
  Draw_SetGUITransform();
  // A copy is taken because s_area is rewritten as drawing goes on, and the three GUI events must
  // start from the same area.
  const VisibleArea gui = s_area;
  PerformDrawEvent(gui, EVENT_DRAW, 74, false);
  PerformDrawEvent(gui, EVENT_DRAW, 64, false);
  PerformDrawEvent(gui, EVENT_DRAW, 75, false);
  g_RoomDisplay.guiFlag = false;
  Surface_SetGUIPass(nullptr);
  GR_FlushBatch();
  // Drawing the cursor and restoring the 3D mode may change this flag, so it is put back as the
  // last step.
  const bool perspective = g_GRView.perspective;
  // The cursor comes after the GUI events so that it lies on top of them.
  DrawCursor(ww, wh);
  GR_Set3DMode(keep3D);
  s_viewCurrent = 0;
  g_GRView.perspective = perspective;
}
