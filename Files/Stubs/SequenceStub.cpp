// Stand-in for sequences: the SEQN and ACRV chunks and the sequences that
// sprite records embed are not read, so no sequence exists and no sequence
// instance can be made; the player has nothing to play. Tests make sequences exist through SequenceStub.h.
#include <map>
#include <memory>

#include "Files/Stubs/SequenceStub.h"
#include "Files/Stubs/StandIn.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_SpriteRecord.h"

// A sequence a test made exist has nothing in it.
class CSequence {};

CSequenceManager g_SequenceManager;

namespace {

constinit StandIn s_standIn("Sequences");

struct Played {
  std::unique_ptr<CSequenceInstance> instance;
  std::map<int32_t, int32_t> eventsRun;  // by event type
};

int32_t s_sequenceCount = 0;
int32_t s_nextId = 0;
bool s_refuse = false;

std::map<int32_t, Played>& Instances() {
  static std::map<int32_t, Played> instances;
  return instances;
}

CSequence s_anySequence;

}  // namespace

CSequenceInstance* CSequenceManager::AddInstance() {
  s_standIn.Missing();
  if (s_sequenceCount <= 0 || s_refuse) return nullptr;
  auto inst = std::make_unique<CSequenceInstance>();
  inst->id = s_nextId++;
  CSequenceInstance* raw = inst.get();
  Instances()[raw->id].instance = std::move(inst);
  return raw;
}

void CSequenceManager::FreeInstance(CSequenceInstance* instance) {
  if (instance) Instances().erase(instance->id);
}

CSequenceInstance* CSequenceManager::GetInstance(int32_t id) {
  auto it = Instances().find(id);
  return it == Instances().end() ? nullptr : it->second.instance.get();
}

CSequence* CSequenceManager::GetSequence(int32_t index) {
  s_standIn.Missing();
  if (index < 0 || index >= s_sequenceCount) return nullptr;
  return &s_anySequence;
}

void CSequenceManager::PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t) {
  if (!instance) return;
  auto it = Instances().find(instance->id);
  if (it != Instances().end()) it->second.eventsRun[type]++;
}

void CSequenceManager::PerformEvent(CRoom*, int32_t, int32_t) { s_standIn.Missing(); }
void CSequenceManager::Update(CRoom*) { s_standIn.Missing(); }

bool Sequence_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("SEQN"); }
bool AnimCurve_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("ACRV"); }
// No sequence was read, so none has event scripts to bind.
bool Sequence_BindEventScripts() { return true; }
void Sequence_Shutdown() { s_standIn.Missing(); }

// No sequence record is read, so a sprite that embeds one keeps its record's
// origin.
CSequence* Sequence_ReadRecord(uint32_t) {
  s_standIn.Missing();
  return nullptr;
}
void Sequence_GetOrigin(const CSequence*, float* x, float* y) { *x = *y = 0.0f; }
void Sequence_FreeEmbedded(CSequence*) {}

void SequenceStub_SetCount(int32_t count) { s_sequenceCount = count; }
void SequenceStub_RefuseInstances(bool refuse) { s_refuse = refuse; }
int32_t SequenceStub_LiveInstances() { return static_cast<int32_t>(Instances().size()); }
int32_t SequenceStub_EventsRun(int32_t instanceId, int32_t type) {
  auto it = Instances().find(instanceId);
  if (it == Instances().end()) return 0;
  auto e = it->second.eventsRun.find(type);
  return e == it->second.eventsRun.end() ? 0 : e->second;
}
void SequenceStub_Reset() {
  Instances().clear();
  s_nextId = 0;
  s_refuse = false;
  s_sequenceCount = 0;
}
