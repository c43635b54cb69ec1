// Sequence playback in a running room: loop modes, the head's advance per
// game frame, parameter tracks on evaluation nodes, instance tracks driving
// object instances (a mirrored transform), broadcast messages with their
// ds maps, and sequences that contain themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Function.h"
#include "Files/Code/GC.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_ResourceRows.h"
#include "Files/Code/RefString.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Instance/Instance_Command.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Platform/TextUtils.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"

namespace {

// One row of the loop mode table. head is the position after the frame's advance, so it may lie
// outside 0..length; the want fields hold what Sequence_ApplyLoopMode must leave behind.
struct LoopCase {
  int32_t mode;
  float length, head, direction;
  float wantHead, wantDirection;
  bool finished;
};

// Mode 0 clamps to the edge and reports finished, but only when the head sits at or past the edge
// it is moving towards. Mode 1 wraps, so 10.25 becomes 0.25. Mode 2 reflects at each edge and
// flips the direction each time: 21 reflects at 10 to -1, then at 0 to 1, and two flips leave the
// direction at 1. With length 0, a head of -3 reflects once to 3 and stays there.
TEST(SequenceLoopModes, MoveTheHeadBackIntoTheSequence) {
  const LoopCase cases[] = {
      {0, 10, 10.3f, 1, 10, 1, true},      // once: 9.8 + 0.5 stops at the end
      {0, 10, -0.1f, -1, 0, -1, true},     // backwards to the start
      {0, 10, 0, 1, 0, 1, false},          // at the start moving forwards
      {0, 10, 10, -1, 10, -1, false},      // at the end moving backwards
      {1, 10, 10.25f, 1, 0.25f, 1, false},
      {1, 10, -0.25f, -1, 9.75f, -1, false},
      {2, 10, 10.5f, 1, 9.5f, -1, false},
      {2, 10, -0.5f, -1, 0.5f, 1, false},
      {2, 10, 21, 1, 1, 1, false},
      {2, 0, -3, -1, 3, 1, false},
      {2, 10, 5, -1, 5, -1, false},
  };
  CSequence s;
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " head " << c.head);
    s.loopMode = c.mode;
    // The one CSequence is reused, so each case has to write both the mode and the length before
    // the call.
    s.length = c.length;
    float head = c.head, direction = c.direction;
    bool finished = false;
    // Head, direction and finished are passed by pointer and changed in place, which is why the
    // loop works on copies of the constant row.
    Sequence_ApplyLoopMode(&s, &head, &direction, &finished);
    EXPECT_FLOAT_EQ(head, c.wantHead);
    EXPECT_EQ(direction, c.wantDirection);
    EXPECT_EQ(finished, c.finished);
  }
}

// Fixture for a room that plays sequences on one layer. Objects 0 and 1 exist, and only object 0
// listens for broadcast messages. Tests build sequences with the static helpers, start them with
// Play() and step them by calling g_SequenceManager.Update(m_room), one call per game frame.
class SequencePlay : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    g_LayerMode = true;
    Layers_ResetIds();
    g_SequenceManager.Clear();
    AddObject(0, "obj");
    AddObject(1, "alt");
    // The handler reads the text from the ds map that g_EventDataMap names while the event runs. A
    // missing map or missing "message" entry is recorded as "?", so it shows up as a mismatch in
    // the expected list.
    On(0, 7, 76, "broadcast", [this](CInstance*, CInstance*) {
      const CDS_Map* map = DsMap_Get(g_EventDataMap);
      RValue key;
      RValue_Init(&key);
      RValue_SetString(&key, "message");
      const DsMapEntry* e = map ? map->Find(&key) : nullptr;
      RValue_Free(&key);
      messages.push_back(e ? RValue_GetString(&e->value) : "?");
      if (spawnInHandler) {
        // The flag is cleared before the create call, so one test run spawns a single extra
        // instance rather than one more for each message received.
        spawnInHandler = false;
        Command_InstanceCreate(0, 0, 0);
      }
    });
    Link();
    // The rebuild comes after On() and Link(), so the broadcast handler is already registered when
    // the event lists are made.
    Object_RebuildEventLists();
    g_RunRoom = m_room;
    savedFps = g_FrameTimer.targetFps;
    // The expected head positions depend on this rate: a playback speed of 30 frames per second
    // advances 30 / 60 = 0.5 per game frame. The timer is global, so the old rate is saved above
    // and put back in TearDown.
    g_FrameTimer.targetFps = 60;
    layer = Layer_Create(m_room, 0, "seq");
  }
  void TearDown() override {
    g_FrameTimer.targetFps = savedFps;
    // Sequences and their instances go first, while the fixture's room and g_RunRoom are still
    // set.
    g_SequenceManager.Clear();
    InstanceFixture::TearDown();
    g_RunRoom = nullptr;
    g_LayerMode = false;
  }

  // A sequence element playing `s` at (x, y).
  CSequenceInstance* Play(CSequence* s, float x = 0, float y = 0) {
    // Element and sequence instance are joined by ids rather than pointers: the element stores the
    // sequence's index and the instance's id, and the room lists the element's id. The instance
    // must therefore be added before m_instanceId can be filled in.
    CLayerSequenceElement* e = Layer_NewSequenceElement();
    e->m_sequenceIndex = s->index;
    e->m_x = x;
    e->m_y = y;
    Layer_AddElement(m_room, layer, e, false);
    CSequenceInstance* inst = g_SequenceManager.AddInstance();
    inst->sequenceIndex = s->index;
    e->m_instanceId = inst->id;
    m_room->m_sequenceElements.push_back(e->m_id);
    // Holds just the element of the latest Play() call; a test that plays several sequences loses
    // the earlier ones here.
    element = e;
    return inst;
  }
  static CSequence* NewSequence(float length, int32_t loopMode = 0) {
    CSequence* s = g_SequenceManager.AddSequence();
    s->length = length;
    s->loopMode = loopMode;
    return s;
  }
  template <class K>
  static typename Keyframe<K>::ChannelMap* Keys(std::vector<K*> keys) {
    // Each key gets its position in the vector as its channel, overwriting any channel it had.
    // {Real(0), Real(3)} thus puts 0 on channel 0 and 3 on channel 1, which a position track reads
    // as x and y. The map and keys are handed on to a keyframe and are not deleted by the tests.
    auto* map = new typename Keyframe<K>::ChannelMap(1);
    for (size_t i = 0; i < keys.size(); ++i) {
      keys[i]->channel = int32_t(i);
      map->Insert(int32_t(i), keys[i]);
    }
    return map;
  }
  static CRealTrackKey* Real(float v) {
    auto* k = new CRealTrackKey();
    k->value = v;
    return k;
  }
  static CSequenceRealTrack* Parameter(CSequenceBaseTrack* parent, int32_t subType) {
    // The parent link is set by hand as well as through AddSubTrack, so the track can be followed
    // in both directions. The tests below use sub-type 14 for position, 15 for scale and 8 for
    // rotation.
    auto* t = new CSequenceRealTrack();
    t->subType = subType;
    t->parentTrack = parent;
    parent->AddSubTrack(t);
    return t;
  }
  static CSequenceInstanceTrack* InstanceTrack(CSequence* s, int32_t object, float from, float length) {
    auto* t = new CSequenceInstanceTrack();
    auto* k = new CInstanceTrackKey();
    k->objectIndex = object;
    // The instance is on show from `from` to `from + length`; the single key sits on channel 0 and
    // names the object to create.
    t->keyframeStore->AddKeyframe(from, length, false, false, Keys<CInstanceTrackKey>({k}));
    s->AddTrack(t);
    return t;
  }

  std::vector<std::string> messages;
  bool spawnInHandler = false;
  CLayer* layer = nullptr;
  CLayerSequenceElement* element = nullptr;
  double savedFps = 0;
};

TEST_F(SequencePlay, TheHeadAdvancesByTheSpeedPerGameFrame) {
  CSequence* fps = NewSequence(100);
  fps->playbackSpeed = 30;
  CSequence* perFrame = NewSequence(100);
  perFrame->playbackSpeed = 3;
  perFrame->playbackSpeedType = 1;
  CSequence* looped = NewSequence(10, 1);
  looped->playbackSpeed = 60;
  CSequenceInstance* a = Play(fps);
  CSequenceInstance* b = Play(perFrame);
  CSequenceInstance* back = Play(looped);
  // The step is speed times speedScale times headDirection. Here it is 60 / 60 * -1 = -1, so the
  // head goes from 0 to -1 and wraps to 9 in a sequence of length 10.
  back->speedScale = -1;
  g_SequenceManager.Update(m_room);
  EXPECT_FLOAT_EQ(a->headPosition, 0.5f);
  EXPECT_FLOAT_EQ(b->headPosition, 3.0f);
  EXPECT_FLOAT_EQ(back->headPosition, 9.0f);
  EXPECT_TRUE(a->started);
  back->headDirection = -1;  // both -1: forwards
  g_SequenceManager.Update(m_room);
  // Two negatives give a step of +1: 9 + 1 reaches the end at 10, and the looping mode turns that
  // into 0 rather than leaving the head on 10.
  EXPECT_FLOAT_EQ(back->headPosition, 0.0f);
  // The second frame moved b from 3 to 6, and previousHeadPosition keeps where that frame began.
  EXPECT_FLOAT_EQ(b->previousHeadPosition, 3.0f);
  // A paused instance that has started is not touched.
  b->paused = true;
  g_SequenceManager.Update(m_room);
  EXPECT_FLOAT_EQ(b->headPosition, 6.0f);
}

TEST_F(SequencePlay, StretchedRealKeysHoldTheirValueUntilTheNextKey) {
  CSequence* s = NewSequence(21);
  s->playbackSpeed = 1;
  s->playbackSpeedType = 1;
  auto* group = new CSequenceGroupTrack();
  s->AddTrack(group);
  CSequenceRealTrack* pos = Parameter(group, 14);
  // Both keys have length 0 and rely on the third argument, the stretch flag, to last until the
  // next key. At head 5 the values are still 0 and 3, not a blend towards 10 and 4; at head 10 the
  // second key takes over exactly.
  pos->keyframeStore->AddKeyframe(0, 0, true, false, Keys<CRealTrackKey>({Real(0), Real(3)}));
  pos->keyframeStore->AddKeyframe(10, 0, true, false, Keys<CRealTrackKey>({Real(10), Real(4)}));
  CSequenceInstance* inst = Play(s);
  for (float head : {5.0f, 10.0f}) {
    inst->headPosition = head;
    // Evaluating directly, without Update, keeps the head at the chosen position instead of
    // advancing it first.
    Sequence_EvaluateInstance(element, s, inst);
    TrackEvalNode* node = inst->firstEvalNode;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->track, group);
    EXPECT_FLOAT_EQ(node->posx, head == 5.0f ? 0.0f : 10.0f);
    EXPECT_FLOAT_EQ(node->posy, head == 5.0f ? 3.0f : 4.0f);
    // 0x4000 is 1 << 14, the bit for sub-type 14, so the mask records that a position was applied.
    // Element 12 of the matrix carries the x translation.
    EXPECT_TRUE(node->appliedMask & 0x4000);
    EXPECT_FLOAT_EQ(node->matrix[12], node->posx);
  }
}

TEST_F(SequencePlay, InstanceTracksDriveTheirInstances) {
  CSequence* s = NewSequence(20);
  s->playbackSpeed = 1;
  s->playbackSpeedType = 1;
  CSequenceInstanceTrack* t = InstanceTrack(s, 0, 0, 5);
  CSequenceRealTrack* pos = Parameter(t, 14);
  // The position key spans the whole sequence while the instance key ends at 5, so hiding the
  // instance later can come only from the instance key.
  pos->keyframeStore->AddKeyframe(0, 20, false, false, Keys<CRealTrackKey>({Real(7), Real(8)}));
  CSequenceInstance* inst = Play(s, 100, 50);
  g_SequenceManager.Update(m_room);
  ASSERT_EQ(inst->trackInstances->Count(), 1);
  // The slot is the cursor of the map walk and has to start at 0; the count was asserted first, so
  // GetNext has an entry to return.
  int slot = 0;
  TrackInstanceEntry* entry = inst->trackInstances->GetNext(slot);
  CInstance* n = Instance_Find(entry->instanceId);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(entry->createdBySequence, 1);
  EXPECT_TRUE(n->m_instFlags & INSTANCE_FLAG_IN_SEQUENCE);
  EXPECT_TRUE(n->m_instFlags & INSTANCE_FLAG_VISIBLE);
  EXPECT_EQ(n->m_layerId, layer->m_id);
  // The element's place is added to the track's position: 100 + 7 = 107 and 50 + 8 = 58.
  EXPECT_FLOAT_EQ(n->m_x, 107.0f);
  EXPECT_FLOAT_EQ(n->m_y, 58.0f);
  // Outside its keyframe it is hidden.
  inst->headPosition = 6;
  g_SequenceManager.Update(m_room);
  EXPECT_FALSE(n->m_instFlags & INSTANCE_FLAG_VISIBLE);
  // Freeing the sequence instance destroys what it made.
  g_SequenceManager.FreeInstance(inst);
  EXPECT_TRUE(n->m_instFlags & INSTANCE_FLAG_DELETED || !Instance_Find(n->m_id));
}

TEST_F(SequencePlay, AMirroredTransformFlipsTheXScale) {
  CSequence* s = NewSequence(20);
  CSequenceInstanceTrack* t = InstanceTrack(s, 0, 0, 20);
  Parameter(t, 15)->keyframeStore->AddKeyframe(0, 20, false, false, Keys<CRealTrackKey>({Real(1), Real(-1)}));
  Parameter(t, 8)->keyframeStore->AddKeyframe(0, 20, false, false, Keys<CRealTrackKey>({Real(360)}));
  CSequenceInstance* inst = Play(s);
  g_SequenceManager.Update(m_room);
  int slot = 0;
  CInstance* n = Instance_Find(inst->trackInstances->GetNext(slot)->instanceId);
  ASSERT_NE(n, nullptr);
  EXPECT_LT(n->m_imageXScale, 0.0f);
  EXPECT_NEAR(n->m_imageXScale, -1.0f, 1e-5);
  EXPECT_NEAR(n->m_imageYScale, 1.0f, 1e-5);
  // The track asks for scale (1, -1) and a full turn of 360, which changes nothing. The resulting
  // matrix is split again with the mirror on x: scale (-1, 1) turned by 180 degrees is the same as
  // (1, -1). A maintainer should compare the combined transform, since the single values differ
  // from the keys.
  EXPECT_NEAR(n->m_imageAngle, -180.0f, 1e-3);
}

TEST_F(SequencePlay, BroadcastMessagesReachInstancesOnceEach) {
  CSequence* s = NewSequence(20);
  s->playbackSpeed = 2;
  s->playbackSpeedType = 1;
  auto* key = new CMessageEventKey();
  key->messageCount = 3;
  key->messages = static_cast<char**>(MEM_ALLOC(sizeof(char*) * 3));
  key->messages[0] = String_Duplicate("one");
  key->messages[1] = String_Duplicate("two");
  key->messages[2] = String_Duplicate("three");
  // The key sits at 1 and the head moves by 2 per frame, so the first update jumps from 0 to 2 and
  // must fire keys it crosses, not just keys it lands on.
  s->messageEventKeyframes->AddKeyframe(1, 0, false, false, Keys<CMessageEventKey>({key}));
  Play(s);
  Command_InstanceCreate(0, 0, 0);
  spawnInHandler = true;  // the instance made during "one" misses "one" and gets the rest
  g_SequenceManager.Update(m_room);
  // One instance hears "one" and spawns another in its handler; both then hear "two" and "three",
  // giving 1 + 2 + 2 = 5 entries. The receivers are thus chosen anew for each message, and an
  // instance made during a message does not get that same message.
  EXPECT_EQ(messages, (std::vector<std::string>{"one", "two", "two", "three", "three"}));
  // The map id is valid only during the broadcast and is back at -1 afterwards.
  EXPECT_EQ(g_EventDataMap, -1);
  messages.clear();
  g_SequenceManager.Update(m_room);  // the key is behind the head now
  EXPECT_TRUE(messages.empty());
}

TEST_F(SequencePlay, ASequenceThatContainsItselfIsVisitedOnce) {
  CSequence* a = NewSequence(10, 1);
  CSequence* b = NewSequence(10, 1);
  // Nests target in owner for the full length of 10, so the nested sequence is active in every
  // frame the test runs.
  auto nest = [&](CSequence* owner, CSequence* target) {
    auto* t = new CSequenceSequenceTrack();
    auto* k = new CSequenceTrackKey();
    k->sequenceIndex = target->index;
    t->keyframeStore->AddKeyframe(0, 10, false, false, Keys<CSequenceTrackKey>({k}));
    owner->AddTrack(t);
  };
  nest(a, a);
  nest(a, b);
  nest(b, a);
  InstanceTrack(b, 0, 0, 10);
  InstanceTrack(a, 0, 0, 10);
  // Both instance tracks name object 0, and the result lists it once.
  EXPECT_EQ(Sequence_CollectInstanceObjects(a), (std::vector<int32_t>{0}));
  CSequenceInstance* inst = Play(a);
  for (int i = 0; i < 3; ++i) g_SequenceManager.Update(m_room);
  // a's own instance track and b's (reached through a): two instances, no endless walk.
  EXPECT_EQ(inst->trackInstances->Count(), 2);
  // An empty stack after the updates shows that each push made during the nested walk was matched
  // by a pop.
  EXPECT_EQ(SequenceEvalStack_Count(), 0);
}

std::vector<QBObjectBase*> g_calledWith;
void RecordCall(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  // A sequence instance is passed in the self slot although the signature says CInstance. The cast
  // recovers its address for comparison only.
  g_calledWith.push_back(reinterpret_cast<QBObjectBase*>(self));
}

TEST_F(SequencePlay, BoundEventScriptsRunForUnpausedInstances) {
  // The function table is global: it is emptied here so the test's function is added to a known
  // set, and again at the end so it does not leak into later tests.
  Function_Free();
  Function_Math_Register();
  Function_Add("seq_test_step", &RecordCall, 0);
  int32_t step = -1;
  ASSERT_TRUE(Code_Function_Find("seq_test_step", &step));
  CSequence* s = NewSequence(100);
  s->eventScripts->Insert(3, step);
  s->eventScripts->Insert(9, step);  // names no event
  auto* moment = new CMomentEventKey();
  moment->eventFunctionName = String_Duplicate("seq_test_step");
  s->momentKeyframes->AddKeyframe(0.25f, 0, false, false, Keys<CMomentEventKey>({moment}));
  // Binding succeeds even though key 9 names no event. It also resolves the moment's function
  // name, after which the name pointer is null.
  ASSERT_TRUE(Sequence_BindEventScripts());
  EXPECT_EQ(moment->eventFunctionName, nullptr);
  CSequenceInstance* playing = Play(s);
  CSequenceInstance* paused = Play(s);
  paused->paused = true;
  g_calledWith.clear();
  g_SequenceManager.PerformEvent(m_room, 3, 0);
  EXPECT_EQ(g_calledWith, (std::vector<QBObjectBase*>{playing}));
  g_calledWith.clear();
  g_SequenceManager.PerformEvent(m_room, 3, 5);  // no such event
  g_SequenceManager.PerformEvent(m_room, 3, 1);  // nothing bound
  EXPECT_TRUE(g_calledWith.empty());
  // The moment at 0.25 is crossed by the playing instance only (30 fps at 60: 0.5 per frame).
  g_SequenceManager.Update(m_room);
  EXPECT_EQ(g_calledWith, (std::vector<QBObjectBase*>{playing}));
  Function_Free();
}

// Calls sequence_instance_override_object; the error text it reports ("" when none).
std::string OverrideObject(RValue instance, double object, double replacement) {
  Function_Free();
  Resource_RegisterSequenceRows();
  BuiltinFunction* row = BuiltinRow("sequence_instance_override_object");
  std::string error;
  if (row) {
    RValue args[3] = {instance, RValue_MakeReal(object), RValue_MakeReal(replacement)};
    // The scope keeps the expected error from being reported as a real one, and g_ErrorRaised is
    // read before the scope ends.
    ErrorSuppressScope quiet;
    RValue result = CallBuiltinRow(row, args, 3);
    RValue_Clear(&result);
    if (g_ErrorRaised) error = Error_LastReportText();
  }
  Function_Free();
  return error;
}
RValue ObjectValue(QBObjectBase* o) {
  RValue v;
  RValue_Init(&v);
  Sequence_SetObject(&v, o);
  return v;
}

TEST_F(SequencePlay, OverrideObjectReplacesWhatTheSequenceSpawns) {
  CSequence* s = NewSequence(20);
  InstanceTrack(s, 0, 0, 10);
  // Before the first frame: the key's object 0 becomes object 1.
  CSequenceInstance* replaced = Play(s);
  // The override has to come before the first update, because that update creates the instance.
  // The replacement is still made by the sequence, so createdBySequence stays 1.
  EXPECT_EQ(OverrideObject(ObjectValue(replaced), 0, 1), "");
  g_SequenceManager.Update(m_room);
  ASSERT_EQ(replaced->trackInstances->Count(), 1);
  int slot = 0;
  TrackInstanceEntry* entry = replaced->trackInstances->GetNext(slot);
  CInstance* made = Instance_Find(entry->instanceId);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->m_objectIndex, 1);
  EXPECT_EQ(entry->createdBySequence, 1);

  // Any key (-3) given an existing instance: the sequence drives it but does not own it.
  CInstance* own = Command_InstanceCreate(0, 0, 0);
  ASSERT_NE(own, nullptr);
  CSequenceInstance* adopted = Play(s, 30, 40);
  EXPECT_EQ(OverrideObject(ObjectValue(adopted), -3, own->m_id), "");
  g_SequenceManager.Update(m_room);
  EXPECT_EQ(own->m_sequenceInstance, adopted);
  EXPECT_TRUE(own->m_instFlags & INSTANCE_FLAG_IN_SEQUENCE);
  g_SequenceManager.FreeInstance(adopted);
  // Freeing the sequence instance lets go of an adopted instance: it can still be found, is not
  // marked deleted and loses its in-sequence flag. Compare with an instance the sequence made,
  // which is destroyed.
  EXPECT_EQ(Instance_Find(own->m_id), own);
  EXPECT_FALSE(own->m_instFlags & INSTANCE_FLAG_DELETED);
  EXPECT_FALSE(own->m_instFlags & INSTANCE_FLAG_IN_SEQUENCE);

  EXPECT_EQ(OverrideObject(RValue_MakeReal(3), 0, 1),
            "sequence_instance_override_object() - specified sequence instance is not valid");
}

TEST_F(SequencePlay, ElementIdFindsTheElementThatPlaysTheInstance) {
  CSequence* s = NewSequence(20);
  Play(s);
  CSequenceInstance* second = Play(s);
  const int32_t id = element->m_id;
  // FindValue returns the property itself, not its value; Property_Get runs the getter, which
  // looks the element up and stores the id in elementId.
  RValue* p = second->FindValue("elementID");
  ASSERT_NE(p, nullptr);
  RValue r;
  RValue_SetUndefined(&r);
  Property_Get(&r, p, ARRAY_NO_INDEX);
  EXPECT_EQ(r.val, double(id));
  EXPECT_EQ(second->elementId, id);
  // Once its element is gone the answer is -1 and the cache is cleared.
  element->m_instanceId = -1;
  Property_Get(&r, p, ARRAY_NO_INDEX);
  EXPECT_EQ(r.val, -1.0);
  EXPECT_EQ(second->elementId, -1);
}

}  // namespace
