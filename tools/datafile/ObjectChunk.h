// "OBJT": u32 count, count u32 offsets of object records (0: no object at that
// index). A record: name, sprite, visible, solid, depth, persistent, parent,
// mask; from V 6 the physics settings (from V 9 with friction, awake,
// kinematic and the points); then the event table: u32 T, T offsets of event
// lists {u32 m, m offsets of event records {subtype, action count, offset of
// the first action record}}; the code id sits at +32 of the action record.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

struct ObjectEventDef {
  int32_t type = 0;
  int32_t subtype = 0;
  int32_t codeId = -1;  // -1 writes an event without actions
};

struct ObjectDef {
  std::optional<std::string> name;  // none writes a name offset of 0
  int32_t sprite = -1;
  bool visible = true;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -1;
  int32_t mask = -1;
  bool usesPhysics = false;
  bool sensor = false;
  int32_t shape = 1;
  float density = 0.5f;
  float restitution = 0.1f;
  int32_t group = 0;
  float linearDamping = 0.1f;
  float angularDamping = 0.1f;
  float friction = 0.2f;
  bool awake = true;
  bool kinematic = false;
  std::vector<std::pair<float, float>> points;
  std::vector<ObjectEventDef> events;
};

class ObjectChunkWriter final : public ChunkWriter {
 public:
  // Appends an object at the next index; gives that index.
  int Add(const ObjectDef& object) {
    objects.push_back(object);
    return static_cast<int>(objects.size()) - 1;
  }
  // Leaves the next index without an object.
  int AddEmpty() {
    objects.push_back(std::nullopt);
    return static_cast<int>(objects.size()) - 1;
  }
  std::vector<std::optional<ObjectDef>> objects;
  // The number of event types each table lists (more when an event needs it).
  int32_t eventTypeCount = 15;
  std::string Tag() const override { return "OBJT"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
