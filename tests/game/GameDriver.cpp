/*
 * Builds a small game data file in memory, starts the engine on it and steps it frame by frame,
 * with spy routines standing in front of chosen built-ins. BuildGameData returns the bytes and the
 * caller writes them to disk. StartGame registers the spies before it starts the engine, RunFrames
 * drives the main loop, and FinishGame shuts everything down. The spies share namespace-level
 * globals with the tests: they append to the call record and answer from the sound set and the
 * full-screen flag. StartGame does not attach the compiled game, so AttachGame is a separate call.
 */
#include "tests/game/GameDriver.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "Files/Code/CompiledGame.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Entry.h"
#include "Files/Runner/GameLoader.h"
#include "Platform/EngineOptions.h"
#include "Platform/Random.h"
#include "game/GameLinkage.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/FontChunk.h"
#include "tools/datafile/ObjectChunk.h"
#include "tools/datafile/SpriteChunk.h"

namespace gametest {

std::vector<Call> g_Calls;
bool g_RecordCalls = true;
std::set<int> g_Playing;
bool g_Fullscreen = false;
std::set<std::string> g_Hidden;

std::vector<Call> CallsOf(const std::string& name) {
  std::vector<Call> out;
  for (const Call& c : g_Calls)
    if (c.name == name) out.push_back(c);
  return out;
}

namespace {

// The order carries meaning: RegisterSpies takes everything from kAudioPlay to kAudioGain as
// audio, so a new audio kind belongs between those two and any other kind outside them.
enum SpyKind { kForward, kAudioPlay, kAudioIsPlaying, kAudioGain, kWindowSet, kWindowGet };

struct Spy {
  const char* name;
  SpyKind kind;
};

// A row's position is the template argument of SpyRoutine, so each name gets its own function and
// its own cached engine routine.
constexpr Spy kSpies[] = {
    {"draw_text", kForward},         {"draw_line", kForward},           {"draw_text_ext", kForward},
    {"draw_get_alpha", kForward},    {"draw_get_valign", kForward},     {"window_set_fullscreen", kWindowSet},
    {"window_get_fullscreen", kWindowGet}, {"audio_play_sound", kAudioPlay}, {"audio_is_playing", kAudioIsPlaying},
    {"audio_sound_gain", kAudioGain},
};
constexpr int kSpyCount = sizeof kSpies / sizeof kSpies[0];

// The engine's own row of the name: the second row that bears it (the spy is the first).
BuiltinRoutine EngineRow(const char* name) {
  // Relies on the spy having been added before the engine's row. A name with a single row gives
  // null, and the spy then forwards nothing.
  bool seenSpy = false;
  for (int32_t i = 0; i < Function_GetCount(); ++i) {
    BuiltinFunction* row = Function_GetRow(i);
    if (std::strcmp(row->name, name) != 0) continue;
    if (seenSpy) return row->routine;
    seenSpy = true;
  }
  return nullptr;
}

// Handle the next faked play returns, counting up from 400001. RegisterWatchedBuiltins resets it,
// so every start hands out the same numbers.
int s_nextVoice = 400001;

// A draw_text or draw_text_ext call whose text is hidden.
bool Hidden(const Spy& spy, int32_t argc, const RValue* args) {
  // The text is the third argument, after x and y, so shorter calls and non-string values there
  // can't match.
  if (g_Hidden.empty() || spy.kind != kForward || argc < 3 || args[2].Kind() != VALUE_STRING) return false;
  if (std::strcmp(spy.name, "draw_text") != 0 && std::strcmp(spy.name, "draw_text_ext") != 0) return false;
  const char* text = args[2].pRefString && args[2].pRefString->m_pString ? args[2].pRefString->m_pString : "";
  return g_Hidden.count(text) != 0;
}

template <int K>
void SpyRoutine(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  const Spy& spy = kSpies[K];
  // The engine's routine of the name is the same function every time the engine starts.
  static const BuiltinRoutine engine = EngineRow(spy.name);
  const bool hidden = Hidden(spy, argc, args);
  // With recording off, forwarded calls leave before a Call is built, which spares the benchmarks
  // the copying. The other kinds go on, because their answers are worked out from the converted
  // arguments.
  if (!g_RecordCalls && spy.kind == kForward) {
    if (engine && !hidden) engine(result, self, other, argc, args);
    return;
  }
  Call call{spy.name, {}, {}};
  // The draw state is read before the engine's routine runs, so the record shows what the call was
  // made under.
  call.colour = g_DrawState.colour & 0xFFFFFFu;
  call.font = g_DrawState.font;
  call.halign = g_DrawState.halign;
  call.alpha = g_DrawState.alpha;
  // Both vectors grow by one entry per argument, so an index means the same argument in each. A
  // call with 10, 20 and "Hi" gives reals {10, 20, NaN} and texts {"", "", "Hi"}.
  for (int32_t i = 0; i < argc; ++i) {
    if (args[i].Kind() == VALUE_STRING) {
      call.reals.push_back(NAN);
      call.texts.push_back(args[i].pRefString && args[i].pRefString->m_pString ? args[i].pRefString->m_pString : "");
    } else {
      call.reals.push_back(RValue_ToReal(&args[i]));
      call.texts.emplace_back();
    }
  }
  if (g_RecordCalls) g_Calls.push_back(call);
  switch (spy.kind) {
    case kForward:
      if (engine && !hidden) engine(result, self, other, argc, args);
      break;
    case kAudioPlay:
      // The set holds the first argument, not the returned handle: playing 4 inserts 4 and may
      // return 400001, after which asking about 4 answers 1 and asking about 400001 answers 0.
      g_Playing.insert(int(call.reals.at(0)));
      RValue_SetReal(result, s_nextVoice++);
      break;
    case kAudioIsPlaying:
      RValue_SetReal(result, g_Playing.count(int(call.reals.at(0))) ? 1.0 : 0.0);
      break;
    case kAudioGain:
      break;
    case kWindowSet:
      g_Fullscreen = call.reals.at(0) > 0.5;
      break;
    case kWindowGet:
      RValue_SetReal(result, g_Fullscreen ? 1.0 : 0.0);
      break;
  }
}

// The fold adds the rows in table order. Without fakeAudio the three audio rows are skipped, so
// those names reach the engine directly and seven of the ten spies remain.
template <int... K>
void RegisterSpies(std::integer_sequence<int, K...>, bool fakeAudio) {
  ((fakeAudio || kSpies[K].kind < kAudioPlay || kSpies[K].kind > kAudioGain
        ? Function_Add(kSpies[K].name, &SpyRoutine<K>, -1)
        : void()),
   ...);
}

// The position here is the object's index in the data file, so the order has to agree with the
// game's OBJ_ constants.
const char* const kObjectNames[] = {"obj_textdisplay",     "obj_line",     "obj_sellstock", "obj_mute",
                                    "obj_upgradebutton",   "obj_marketexperiment", "obj_overtime",
                                    "obj_sacrifice",       "obj_sticker",  "obj_hireworkers", "obj_buystock",
                                    "obj_button"};

// (type, subtype) of an event name's suffix ("Step_2", "KeyPress_27", ...).
std::pair<int32_t, int32_t> EventKind(const std::string& suffix) {
  // Splits at the last underscore: "KeyPress_27" becomes kind "KeyPress" and number 27, giving {9,
  // 27}. A suffix that has no number there makes std::stoi throw.
  const size_t cut = suffix.rfind('_');
  const std::string kind = suffix.substr(0, cut);
  const int32_t number = std::stoi(suffix.substr(cut + 1));
  if (kind == "Create") return {0, number};
  if (kind == "PreCreate") return {14, number};
  if (kind == "Step") return {3, number};
  if (kind == "Draw") return {8, number};
  if (kind == "Mouse") return {6, number};
  if (kind == "KeyPress") return {9, number};
  if (kind == "Other") return {7, number};
  return {-1, -1};
}

}  // namespace

datafile::RoomInstanceDef InstanceAt(int32_t object, int32_t x, int32_t y, int32_t id) {
  datafile::RoomInstanceDef i;
  i.objectIndex = object;
  i.x = x, i.y = y;
  i.id = id;
  return i;
}

// Code entries are added in event table order, so a code index in this file equals the event's
// index in g_EventTable. The object events and the room's creation code both depend on that.
std::vector<uint8_t> BuildGameData(const RoomSetup& setup) {
  datafile::DataFileWriter w;
  datafile::HeaderInfo h;
  h.major = 2;
  h.gameSpeed = 60.0f;
  h.lastInstanceId = 100100;
  h.windowWidth = 640;
  h.windowHeight = 360;
  h.displayName = std::string("Line");
  h.roomOrder = {0};
  w.Header(h);
  // The compiled game's own file: one code entry per event of its table, under
  // the table's name (the table is attached to no other file).
  for (int32_t code = 0; code < game::kEventCount; ++code) w.Code().Add(game::g_EventTable[code].name, {});

  // Sprites 0..14 with one frame and no texture page entry.
  auto& sprites = w.AddChunk(std::make_unique<datafile::SpriteChunkWriter>());
  for (int i = 0; i < 15; ++i) {
    datafile::SpriteRecord s;
    s.name = "spr_" + std::to_string(i);
    s.width = 32, s.height = 32, s.bboxRight = 31, s.bboxBottom = 31;
    s.frames = {-1};
    sprites.Add(s);
  }
  // Fonts 0..2 without glyphs or texture page entry.
  auto& fonts = w.AddChunk(std::make_unique<datafile::FontChunkWriter>());
  for (int i = 0; i < 3; ++i) {
    datafile::FontRecord font;
    font.name = "fnt_" + std::to_string(i);
    font.fontName = std::string("Sans");
    fonts.Add(font);
  }

  // The objects, with the events the game's event table names for them.
  auto& objects = w.AddChunk(std::make_unique<datafile::ObjectChunkWriter>());
  for (int32_t index = 0; index < 12; ++index) {
    datafile::ObjectDef o;
    o.name = std::string(kObjectNames[index]);
    const bool button = index == game::OBJ_sellstock || index == game::OBJ_upgradebutton ||
                        index == game::OBJ_marketexperiment || index == game::OBJ_overtime ||
                        index == game::OBJ_sacrifice || index == game::OBJ_hireworkers ||
                        index == game::OBJ_buystock;
    if (button) o.parent = game::OBJ_button;
    if (index == game::OBJ_mute) o.sprite = 0;  // the toggle draws itself
    const std::string prefix = std::string("tsl_Object_") + kObjectNames[index] + "_";
    for (int32_t code = 0; code < game::kEventCount; ++code) {
      const std::string name = game::g_EventTable[code].name;
      // For obj_line, "tsl_Object_obj_line_Create_0" leaves the suffix "Create_0", which is stored
      // as type 0, subtype 0 and the code index of that table row.
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string suffix = name.substr(prefix.size());
      if (suffix.find('_') != suffix.rfind('_')) continue;  // a longer object name with this prefix
      const auto kind = EventKind(suffix);
      o.events.push_back({kind.first, kind.second, code});
    }
    // Event type 1 is destroy. The index range leaves out the text display, the controller and the
    // parent button.
    if (setup.destroyEventCode >= 0 && index >= game::OBJ_sellstock && index <= game::OBJ_buystock)
      o.events.push_back({1, 0, setup.destroyEventCode});
    objects.Add(o);
  }

  datafile::RoomDef room;
  room.name = "Room1";
  room.width = 640, room.height = 360;
  room.speed = 60;
  room.creationCode = game::E_tsl_Room_Room1_Create;
  room.format = 2;
  room.viewsEnabled = setup.viewCamera;
  if (setup.viewCamera) {
    datafile::RoomViewDef v;
    v.visible = true;
    v.viewW = 640, v.viewH = 360, v.portW = 640, v.portH = 360;
    room.views.push_back(v);
  }
  datafile::RoomLayerDef instances;
  instances.name = "Instances";
  instances.id = 1;
  instances.depth = 0;
  // An instance is entered twice, as a full record in the room and as an id in its layer. The
  // controller goes in ahead of the test's own instances.
  if (setup.withController) {
    room.instances.push_back(InstanceAt(game::OBJ_line, 0, 0, 100001));
    instances.instances.push_back(100001);
  }
  for (const datafile::RoomInstanceDef& i : setup.instances) {
    room.instances.push_back(i);
    instances.instances.push_back(i.id);
  }
  datafile::RoomLayerDef stickers;
  stickers.name = "Stickers";
  stickers.id = 2;
  stickers.depth = 100;
  // This copies the layer, so its list of ids has to be complete by now.
  room.layers = {instances};
  if (setup.stickersLayer) room.layers.push_back(stickers);
  auto& rooms = w.AddChunk(std::make_unique<datafile::RoomChunkWriter>());
  rooms.Add(room);
  return w.Build();
}

void RegisterWatchedBuiltins(bool fakeAudio) {
  s_nextVoice = 400001;
  RegisterSpies(std::make_integer_sequence<int, kSpyCount>{}, fakeAudio);
}

void AttachGame() {
  // Static, so the pointer handed to the attach call stays valid after this function returns.
  static CompiledGameDescriptor descriptor;
  CompiledGame_Describe(&descriptor);
  CompiledGame_Attach(&descriptor);
}

// The seed is set before the start-up sequence, so whatever that runs draws from a repeatable
// generator. False means either that initialisation failed or that the sequence left the game not
// running.
bool StartGame(const std::string& path, bool fakeAudio) {
  g_EngineOptions.GameFilePath = path;
  RegisterWatchedBuiltins(fakeAudio);
  Runner_InstallLoader();
  if (!Startup_InitEngine()) return false;
  Random_SetSeed(12345);
  Startup_Sequence();
  g_TimingByWait = false;  // frames as fast as they run
  return g_Running == 1;
}

// Counts the frame in which the game stops: if it ends during the third of ten, the result is 3.
int RunFrames(int n) {
  int ran = 0;
  for (; ran < n && g_Running == 1; ran++) Run_MainLoopIteration();
  return ran;
}

// Also restores frame pacing and clears the file path, so the next start in this process doesn't
// inherit them.
void FinishGame() {
  g_Running = 0;
  Run_GameEnd();
  Run_StopServices();
  Engine_Shutdown();
  Run_ResetGlobals();
  g_TimingByWait = true;
  g_EngineOptions.GameFilePath.clear();
}

}  // namespace gametest
