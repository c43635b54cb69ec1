// Saved games: the snapshot writer, the load queue and the queued load.
//
// A queued load works on a private copy of the snapshot taken when it is
// queued, so a script that frees or rewrites its buffer afterwards cannot make
// the load read freed memory. Every section is read and checked before the
// game changes: the cameras are applied with a backup that is put back when a
// later section fails, and the globals and rooms are read aside and put in
// place only when all of them loaded.
#include "Files/Buffer/Buffer_TypedRecord.h"
#include "Files/Run/Run_GameSave.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_ValueSerialise.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"
#include "Files/Collision/CollisionTree.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/IO/FileAccess.h"
#include "Files/IO/IO_VirtualKey.h"
#include "Files/Instance/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Run/Run_Main.h"
#include "Platform/GameData.h"
#include "Files/Variable/Variable.h"
#include "Files/Variable/Variable_Globals.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kSnapshotFormat = 852;

IBuffer* s_queued = nullptr;  // private copy of the snapshot to load
bool s_fromFile = false;      // the queued load came from a file

struct Header {
  int32_t gameId, room, newRoom, transition, score;
  bool showScore, captionsSet;
  std::string captionScore;
  int32_t lives;
  bool showLives;
  std::string captionLives;
  double health;
  bool showHealth;
  std::string captionHealth;
  int32_t cursorSprite, cursorFrame;
  bool drawEvent;
};

void SaveHeader(IBuffer* b) {
  BufferRecordWriter w{b};
  w.S32(kSnapshotFormat);
  w.S32(static_cast<int32_t>(g_GameId));
  w.S32(g_RoomIndex);
  w.S32(g_NewRoom);
  w.S32(g_TransitionKind);
  w.S32(g_Score);
  w.S32(g_ShowScore ? 1 : 0);
  w.S32(g_CaptionsSet ? 1 : 0);
  w.Str(g_CaptionScore);
  w.S32(g_Lives);
  w.S32(g_ShowLives ? 1 : 0);
  w.Str(g_CaptionLives);
  w.F64(g_Health);
  w.S32(g_ShowHealth ? 1 : 0);
  w.Str(g_CaptionHealth);
  w.S32(g_CursorSprite);
  w.S32(0);  // the cursor animation restarts from its first frame
  w.S32(g_DrawEventEnabled ? 1 : 0);
}

bool ReadHeader(IBuffer* b, Header* h) {
  BufferRecordReader r{b};
  if (r.S32() != kSnapshotFormat || !r.ok) return false;
  h->gameId = r.S32();
  h->room = r.S32();
  h->newRoom = r.S32();
  h->transition = r.S32();
  h->score = r.S32();
  h->showScore = r.Bool();
  h->captionsSet = r.Bool();
  h->captionScore = r.Str();
  h->lives = r.S32();
  h->showLives = r.Bool();
  h->captionLives = r.Str();
  h->health = r.Get(BUFFER_F64);
  h->showHealth = r.Bool();
  h->captionHealth = r.Str();
  h->cursorSprite = r.S32();
  h->cursorFrame = r.S32();
  h->drawEvent = r.Bool();
  return r.ok;
}

void SetCaption(RefString** slot, const std::string& text) {
  if (*slot) RefString_Release(*slot);
  *slot = RefString_Make(text.c_str(), static_cast<int32_t>(text.size()));
}

void ApplyHeader(const Header& h) {
  g_RoomIndex = h.room;
  g_NewRoom = h.newRoom;
  g_TransitionKind = h.transition;
  g_Score = h.score;
  g_ShowScore = h.showScore;
  g_CaptionsSet = h.captionsSet;
  SetCaption(&g_CaptionScore, h.captionScore);
  g_Lives = h.lives;
  g_ShowLives = h.showLives;
  SetCaption(&g_CaptionLives, h.captionLives);
  g_Health = h.health;
  g_ShowHealth = h.showHealth;
  SetCaption(&g_CaptionHealth, h.captionHealth);
  g_CursorSprite = h.cursorSprite;
  g_DrawEventEnabled = h.drawEvent;
}

void SaveRooms(IBuffer* b) {
  BufferRecordWriter w{b};
  w.S32(static_cast<int32_t>(g_RunTimeRooms.size()));
  w.S32(g_LastInstanceId);
  w.S32(g_LastTileId);
  for (CRoom* room : g_RunTimeRooms) {
    w.S32(room ? 1 : 0);
    if (room) room->SaveState(b);
  }
}

struct StagedRooms {
  std::vector<CRoom*> rooms;
  int32_t lastInstanceId = 0;
  int32_t lastTileId = 0;
  // Rooms that never entered the game: their instances go quietly (no
  // clean-up events run for instances that never existed in the game).
  void Drop() {
    for (CRoom* r : rooms) {
      if (!r) continue;
      for (RoomInstanceList* list : {&r->m_Active, &r->m_Deactive}) {
        for (CInstance* inst = list->first; inst;) {
          CInstance* next = inst->m_pNext;
          inst->m_pNext = inst->m_pPrev = nullptr;
          Room_FreeInstance(inst);
          inst = next;
        }
        list->Reset();
      }
      delete r;
    }
    rooms.clear();
  }
};

// Builds every room of the section aside; false (nothing kept) on a fault.
bool StageRooms(IBuffer* b, StagedRooms* out) {
  BufferRecordReader r{b};
  const int32_t length = r.S32();
  out->lastInstanceId = r.S32();
  out->lastTileId = r.S32();
  // Each slot takes at least its 4-byte flag.
  if (!r.ok || length < 0 || static_cast<int64_t>(length) * 4 > b->BytesLeft()) return false;
  const int32_t tileIdBefore = g_LastTileId;
  out->rooms.assign(static_cast<size_t>(length), nullptr);
  bool ok = true;
  for (int32_t i = 0; i < length && ok; ++i) {
    const int32_t present = r.S32();
    if (!r.ok) ok = false;
    if (!ok || present == 0) continue;
    auto* room = new CRoom();
    out->rooms[static_cast<size_t>(i)] = room;
    ok = room->LoadState(b, false);
  }
  g_LastTileId = tileIdBefore;
  if (!ok) out->Drop();
  return ok;
}

// Replaces the game's rooms and instances by the staged ones.
void ApplyRooms(StagedRooms* staged, int32_t currentIndex) {
  g_RunRoom = nullptr;
  for (CRoom*& room : g_RunTimeRooms) {
    delete room;
    room = nullptr;
  }
  Object_ClearAllInstanceLists();
  Instance_DeleteAll();
  g_RunTimeRooms = staged->rooms;
  staged->rooms.clear();
  g_LastInstanceId = staged->lastInstanceId;
  g_LastTileId = staged->lastTileId;
  if (currentIndex >= 0 && static_cast<size_t>(currentIndex) < g_RunTimeRooms.size())
    g_RunRoom = g_RunTimeRooms[static_cast<size_t>(currentIndex)];
  if (!g_RunRoom) return;
  for (CInstance* inst = g_RunRoom->m_Active.first; inst; inst = inst->m_pNext) {
    if (Instance_Find(inst->m_id)) continue;
    inst->SetObjectIndex(inst->m_objectIndex, true);
    Instance_Register(inst);
    CollisionTree_AddInstance(inst);
    Layer_AddInstance(g_RunRoom, inst);
  }
  CollisionTree_Rebuild(true);
  Room_SetWindowSizeFromViews();
}

IBuffer* CopyOf(const uint8_t* data, int32_t size) {
  auto* copy = new Buffer_Standard(size > 0 ? size : 1, BUFFER_GROW, 1);
  if (size > 0) copy->WriteBlockAt(data, size, 0, -1, 0);
  copy->m_Position = 0;
  return copy;
}

void Queue(IBuffer* copy, bool fromFile) {
  delete s_queued;
  s_queued = copy;
  s_fromFile = fromFile;
}

// Saving and loading reach an attached debugger in layer mode when the game
// is not a debug build.
void TellDebugger(const char* what) {
  if (g_LayerMode && !g_DebugMode) Debug_QueueMessage(2, "%s", what);
}

}  // namespace

bool Game_SaveToBuffer(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (!b) return false;
  // One struct held by several variables is written once.
  RValueSerialiseScope structs;
  SaveHeader(b);
  Variable_Global_Save(b);
  g_CameraManager.SaveState(b);
  SaveRooms(b);
  IO_SaveState(b);
  TellDebugger("Save game");
  return true;
}

void Game_Save(const char* name) {
  const int32_t index = Buffer_Create(131072, BUFFER_GROW, 1);
  if (index < 0) return;
  if (Game_SaveToBuffer(index) && name) {
    IBuffer* b = Buffer_Get(index);
    File_WriteSaveFile(name, b->m_pData, static_cast<size_t>(b->m_Position > 0 ? b->m_Position : 0));
  }
  Buffer_Free(index);
}

bool Game_QueueLoad(int32_t index) {
  if (s_fromFile) {
    g_ReleaseConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  IBuffer* b = Buffer_Get(index);
  if (!b) {
    g_ReleaseConsole->Output("WARNING: No buffer available for %d\n", index);
    return false;
  }
  Queue(CopyOf(b->m_pData, b->m_Size), false);
  TellDebugger("Load game");
  return true;
}

void Game_Load(const char* name) {
  if (!name) {
    g_ReleaseConsole->Output("WARNING: Game load failed, null filename passed\n");
    return;
  }
  size_t size = 0;
  char* data = nullptr;
  if (File_SaveExists(name))
    data = File_ReadSaveFile(name, &size);
  else if (File_BundleExists(name))
    data = File_ReadBundleFile(name, &size);
  if (!data || size > static_cast<size_t>(INT32_MAX)) {
    char path[FILE_PATH_MAX] = "";
    if (File_SaveExists(name)) File_SavePath(path, sizeof path, name);
    else if (File_BundleExists(name)) File_BundlePath(path, sizeof path, name);
    g_ReleaseConsole->Output("WARNING: Game load failed, %s not found\n", path);
    MEM_FREE(data);
    return;
  }
  if (s_fromFile) {
    g_ReleaseConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
  } else {
    Queue(CopyOf(reinterpret_cast<const uint8_t*>(data), static_cast<int32_t>(size)), true);
    TellDebugger("Load game");
  }
  MEM_FREE(data);
}

bool Game_IsLoadQueued() { return s_queued != nullptr; }

void Game_ForgetQueuedLoad() { Queue(nullptr, false); }

void Game_PerformQueuedLoad() {
  if (!s_queued) return;
  IBuffer* b = s_queued;
  s_queued = nullptr;
  s_fromFile = false;
  b->Seek(BUFFER_SEEK_START, 0);
  Header h;
  // The cameras as they stand, put back when a later section fails; the
  // globals and rooms are read aside and put in place once all is read.
  Buffer_Standard backup(1024, BUFFER_GROW, 1);
  StagedGlobals globals;
  StagedRooms staged;
  bool applied = false;
  auto restore = [&]() {
    staged.Drop();
    if (!applied && backup.m_Position > 0) {
      backup.Seek(BUFFER_SEEK_START, 0);
      g_CameraManager.LoadState(&backup);
    }
    delete b;
  };
  try {
    if (ReadHeader(b, &h)) {
      g_CameraManager.SaveState(&backup);
      // The structs of the globals and of the instances are numbered in one sequence.
      RValueSerialiseScope structs;
      if (Variable_Global_Read(b, &globals) && g_CameraManager.LoadState(b) && StageRooms(b, &staged) &&
          IO_LoadState(b)) {
        ApplyHeader(h);
        Variable_Global_Apply(&globals);
        ApplyRooms(&staged, h.room);
        applied = true;
      }
    }
  } catch (const std::bad_alloc&) {
    // A size read from the save that no memory holds: the game stays as it was.
    g_ReleaseConsole->Output("WARNING: Game load failed, out of memory\n");
  } catch (...) {
    // A section that reports its fault as a script error: the game stays as it was.
    restore();
    throw;
  }
  restore();
}
