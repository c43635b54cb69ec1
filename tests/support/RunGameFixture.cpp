/*
 * Provides a compiled game with a fixed table of event functions and builds the data file that
 * goes with it. Attach resets the slots and the log, Code then gives a label and body to the next
 * slot, and the event function of that slot logs the label and runs the body. Code must follow
 * Attach, which would otherwise wipe it. The state is global, so one fixture game exists at a
 * time.
 */
#include "support/RunGameFixture.h"

#include <memory>
#include <utility>

#include "Files/Instance/Instance.h"
#include "tools/datafile/DataFileWriter.h"

namespace rungame {

std::vector<std::string> g_Log;

namespace {

std::string s_labels[kSlots];
Body s_bodies[kSlots];
int s_used = 0;
StackTraceRecord* s_stackHead = nullptr;

// Logs before running the body, so events the body triggers appear after it. Label "step" on
// instance 100001 gives "step@100001"; a null self gives "step@-1".
template <int N>
void Event(CInstance* self, CInstance* other, RValue*, int32_t, RValue**) {
  g_Log.push_back(s_labels[N] + "@" + std::to_string(self ? self->m_id : -1));
  if (s_bodies[N]) s_bodies[N](self, other);
}

template <int... N>
struct Table {
  // Each name is printed before the id and event entries that point to it. These pointers stay
  // good because all three arrays are static.
  static void Fill(CompiledEventEntry* events, CompiledCodeId* ids, char (*names)[24]) {
    ((std::snprintf(names[N], sizeof names[N], "tsl_Fixture_%d", N), ids[N] = {names[N], 100000 + N},
      events[N] = {names[N], &Event<N>, &ids[N]}),
     ...);
  }
};

template <int... N>
void FillAll(std::integer_sequence<int, N...>, CompiledEventEntry* events, CompiledCodeId* ids, char (*names)[24]) {
  Table<N...>::Fill(events, ids, names);
}

CompiledEventEntry s_events[kSlots + 1];
CompiledCodeId s_ids[kSlots];
char s_names[kSlots][24];
CompiledGameDescriptor s_descriptor;

}  // namespace

int Code(const std::string& label, Body body) {
  const int slot = s_used++;
  s_labels[slot] = label;
  s_bodies[slot] = std::move(body);
  return slot;
}

void Attach() {
  FillAll(std::make_integer_sequence<int, kSlots>{}, s_events, s_ids, s_names);
  s_events[kSlots] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < kSlots; i++) {
    s_labels[i].clear();
    s_bodies[i] = nullptr;
  }
  s_used = 0;
  g_Log.clear();
  s_descriptor = CompiledGameDescriptor{};
  s_descriptor.eventCount = kSlots;
  s_descriptor.events = s_events;
  s_descriptor.stackTraceHead = &s_stackHead;
  CompiledGame_Attach(&s_descriptor);
}

// Dropping the bodies frees what they captured; labels and log stay readable until the next
// Attach.
void Detach() {
  CompiledGame_Detach();
  for (auto& b : s_bodies) b = nullptr;
}

std::vector<uint8_t> Build(const Game& game) {
  datafile::DataFileWriter w;
  datafile::HeaderInfo h;
  h.major = game.major;
  h.gameSpeed = game.gameSpeed;
  h.lastInstanceId = game.lastInstanceId;
  h.optionFlags = game.optionFlags;
  h.displayName = std::string("Fixture");
  for (size_t i = 0; i < game.rooms.size(); i++) h.roomOrder.push_back(static_cast<uint32_t>(i));
  // A given order replaces the default 0, 1, 2 and so on.
  if (!game.roomOrder.empty()) h.roomOrder = game.roomOrder;
  w.Header(h);
  // The fixture game's own data file: one code entry per event of its table,
  // under the table's name, so that the table stays attached to it.
  for (int i = 0; i < kSlots; i++) w.Code().Add("tsl_Fixture_" + std::to_string(i), {});
  auto& objects = w.AddChunk(std::make_unique<datafile::ObjectChunkWriter>());
  for (const auto& o : game.objects) objects.Add(o);
  auto& rooms = w.AddChunk(std::make_unique<datafile::RoomChunkWriter>());
  for (const auto& r : game.rooms) rooms.Add(r);
  return w.Build();
}

// An empty prefix keeps all entries. The match is on leading characters, so "step" also picks
// "step2@5".
std::string Joined(const std::string& prefix) {
  std::string out;
  for (const std::string& e : g_Log) {
    if (!prefix.empty() && e.compare(0, prefix.size(), prefix) != 0) continue;
    if (!out.empty()) out += ' ';
    out += e;
  }
  return out;
}

}  // namespace rungame
