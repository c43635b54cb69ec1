/*
 * Sets up a room holding the controller and at most one button of its own, then drives it through
 * mouse input and direct variable writes.
 */
#include "tests/game/ButtonFixture.h"

#include "Files/Code/RValue.h"
#include "Files/Instance/Instance.h"
#include "support/InputMessages.h"

void ButtonTest::Begin(int32_t object, int32_t bx, int32_t by, gametest::RoomSetup setup) {
  setup.viewCamera = false;
  // Id 100002 is how Find gets the button back, so extra instances in setup need other ids; a
  // negative object places none.
  if (object >= 0) setup.instances.push_back(At(object, bx, by, 100002));
  Start(setup);
  line = Controller();
  button = object >= 0 ? Find(100002) : nullptr;
}

void ButtonTest::TearDown() {
  Release();
  GameTest::TearDown();
}

void ButtonTest::SetVar(CInstance* inst, int32_t id, double d) {
  RValue* v = inst->GetVarRef(id);
  // Releases whatever the slot held before the real overwrites it.
  RValue_Free(v);
  RValue_SetReal(v, d);
}

void ButtonTest::Hold(int32_t x, int32_t y) {
  input_messages::Move(x, y);
  input_messages::ButtonDown(1, x, y);
}

void ButtonTest::Release() { input_messages::ButtonUp(1); }

std::vector<CInstance*> ButtonTest::All(int32_t object) {
  std::vector<CInstance*> out;
  if (!g_RunRoom) return out;
  for (CInstance* i = g_RunRoom->m_Active.first; i; i = i->m_pNext)
    if (i->IsLive() && i->m_objectIndex == object) out.push_back(i);
  return out;
}
