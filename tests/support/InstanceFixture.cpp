/*
 * Builds a compiled game whose 64 event functions are small trampolines into the running test, so
 * that engine events call test lambdas. SetUp attaches that game and resets the engine's room, id,
 * error and event-dispatch globals; the test then adds objects and events and calls Link last.
 * When event function N runs, RunBody finds body N through s_current, and that body logs its tag
 * before it calls the test's own function.
 */
#include "support/InstanceFixture.h"

#include <array>
#include <string>
#include <utility>

#include "Files/Code/CompiledGame.h"
#include "Files/Code/Error.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Instance/Instance_Deferred.h"
#include "Files/Object/EventDispatch.h"
#include "Files/Run/Run_With.h"
#include "support/AssetFixture.h"

InstanceFixture* InstanceFixture::s_current = nullptr;

namespace {

// The fixture's compiled game: event function N runs body N of the current test.
constexpr int kEventFunctions = 64;

template <int N>
void EventFunction(CInstance* self, CInstance* other, RValue*, int32_t, RValue**) {
  InstanceFixture::RunBody(N, self, other);
}

// The names sit in a static array because the entries keep bare c_str() pointers; each name is
// assigned before its pointer is taken. The extra last entry is all null.
template <int... N>
std::array<CompiledEventEntry, kEventFunctions + 1> MakeEvents(std::integer_sequence<int, N...>) {
  static std::array<std::string, kEventFunctions> names;
  std::array<CompiledEventEntry, kEventFunctions + 1> events{};
  ((names[N] = "tsl_Object_fixture_" + std::to_string(N), events[N] = {names[N].c_str(), &EventFunction<N>, nullptr}),
   ...);
  events[kEventFunctions] = {nullptr, nullptr, nullptr};
  return events;
}

std::array<CompiledEventEntry, kEventFunctions + 1> s_events = MakeEvents(std::make_integer_sequence<int, kEventFunctions>());
StackTraceRecord* s_stackHead = nullptr;
CompiledGameDescriptor s_game;

}  // namespace

void InstanceFixture::SetUp() {
  s_current = this;
  s_game = CompiledGameDescriptor{};
  s_game.eventCount = kEventFunctions;
  s_game.events = s_events.data();
  s_game.stackTraceHead = &s_stackHead;
  CompiledGame_Attach(&s_game);
  Run_InstallWithBlocks();
  ObjectRegistry_Init();
  InstanceTable_Init();
  m_room = new CRoom();
  g_RunRoom = m_room;
  g_NewRoom = -1;
  g_LastInstanceId = INSTANCE_ID_FIRST - 1;
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  g_EventDispatchDepth = 0;
  g_DeletedCount = 0;
  g_EventStepCounter = 0;
}

void InstanceFixture::TearDown() {
  // Cleared before the delete, so the global never points at a freed room.
  g_RunRoom = nullptr;
  delete m_room;
  m_room = nullptr;
  Instance_FreeDeferred();
  InstanceList_FreeSnapshots();
  InstanceTable_Free();
  ObjectRegistry_Free();
  SpriteFixture_Clear();
  CompiledGame_Detach();
  g_ErrorSuppress = false;
  g_ErrorRaised = false;
  s_current = nullptr;
}

CObject* InstanceFixture::AddObject(int32_t index, const char* name, int32_t parent) {
  auto* o = new CObject(index);
  o->SetName(name);
  o->m_parentIndex = parent;
  ObjectRegistry_Insert(o);
  return o;
}

void InstanceFixture::On(int32_t object, int32_t type, int32_t subtype, const std::string& tag, Body body) {
  const int32_t code = AddCode(tag, std::move(body));
  if (code >= 0) Object_Get(object)->AddEvent(type, subtype, new CEvent(code, object));
}

// The index is the count of bodies so far, which is also the number of the event function that
// will run this one: the first call gives 0, the 64th gives 63, and the next fails the test and
// gives -1.
int32_t InstanceFixture::AddCode(const std::string& tag, Body body) {
  const int32_t code = static_cast<int32_t>(m_bodies.size());
  if (code >= kEventFunctions) {
    ADD_FAILURE() << "the fixture game has " << kEventFunctions << " event functions";
    return -1;
  }
  m_bodies.push_back([this, tag, body](CInstance* self, CInstance* other) {
    m_log.push_back(tag);
    if (body) body(self, other);
  });
  return code;
}

void InstanceFixture::Link() { Object_LinkParents(); }

std::string InstanceFixture::Log() const {
  std::string s;
  for (const std::string& t : m_log) {
    if (t.empty()) continue;
    if (!s.empty()) s += ' ';
    s += t;
  }
  return s;
}

void InstanceFixture::RunBody(int code, CInstance* self, CInstance* other) {
  // The table also holds event functions that have no body yet, so a number past the bodies added
  // does nothing.
  if (!s_current || code < 0 || code >= static_cast<int>(s_current->m_bodies.size())) return;
  s_current->m_bodies[code](self, other);
}
