/*
 * Simulates two families of gamepads from plain fields: four fixed XInput slots, and a list of raw
 * devices found by instance id. Tests change the fields or plug devices, and the polling methods
 * copy the current state out, returning failure for anything absent.
 */
#include "support/ScriptedGamepad.h"

#include <cstdio>

bool ScriptedGamepadBackend::XInputGetState(int slot, PadXState* out) {
  if (!xinputAvailable || slot < 0 || slot > 3 || !xConnected[slot]) return false;
  *out = xState[slot];
  return true;
}

int ScriptedGamepadBackend::XInputSubtype(int slot) {
  if (slot < 0 || slot > 3 || !xConnected[slot]) return -1;
  return xSubtype[slot];
}

void ScriptedGamepadBackend::XInputSetVibration(int slot, uint16_t left, uint16_t right) {
  // Vibration is recorded for a slot even when no pad is connected there.
  if (slot < 0 || slot > 3) return;
  vibration[slot][0] = left;
  vibration[slot][1] = right;
}

int ScriptedGamepadBackend::RawList(PadRawInfo* out, int max) {
  // An unavailable or failing list gives -1, which differs from 0 for no devices.
  if (!rawAvailable || listFails) return -1;
  int n = 0;
  for (const RawDevice& d : raw) {
    if (n >= max) break;
    out[n++] = d.info;
  }
  return n;
}

bool ScriptedGamepadBackend::RawPoll(int32_t instanceId, PadRawState* out) {
  RawDevice* d = Raw(instanceId);
  if (!d || !d->readable) return false;
  *out = d->state;
  return true;
}

ScriptedGamepadBackend::RawDevice* ScriptedGamepadBackend::PlugRaw(uint16_t vendor, uint16_t product, int axes,
                                                                   int hats, int buttons, const char* name) {
  RawDevice d;
  // Ids only count up, so a device plugged in again gets a new one.
  d.info.instanceId = m_nextId++;
  Gamepad_MakeProductGuid(vendor, product, d.info.productGuid);
  d.info.axes = axes;
  d.info.hats = hats;
  d.info.buttons = buttons;
  std::snprintf(d.info.name, sizeof d.info.name, "%s", name ? name : "");
  raw.push_back(d);
  return &raw.back();
}

void ScriptedGamepadBackend::UnplugRaw(int32_t instanceId) {
  for (auto it = raw.begin(); it != raw.end(); ++it)
    if (it->info.instanceId == instanceId) {
      // Erasing from a deque can invalidate pointers to the other devices, so look them up again
      // with Raw afterwards.
      raw.erase(it);
      return;
    }
}

ScriptedGamepadBackend::RawDevice* ScriptedGamepadBackend::Raw(int32_t instanceId) {
  for (RawDevice& d : raw)
    if (d.info.instanceId == instanceId) return &d;
  return nullptr;
}
