// The scripted twin of the gamepad back end: tests plug devices in and out,
// set their states and read the vibration that was asked for.
#pragma once

#include <cstdint>
#include <string>
#include <deque>

#include "Linux/Gamepad/GamepadDevices.h"

class ScriptedGamepadBackend final : public GamepadBackend {
 public:
  struct RawDevice {
    PadRawInfo info;
    PadRawState state;
    bool readable = true;
  };

  bool XInputAvailable() override { return xinputAvailable; }
  bool XInputGetState(int slot, PadXState* out) override;
  int XInputSubtype(int slot) override;
  void XInputSetVibration(int slot, uint16_t left, uint16_t right) override;
  bool RawAvailable() override { return rawAvailable; }
  int RawList(PadRawInfo* out, int max) override;
  bool RawPoll(int32_t instanceId, PadRawState* out) override;
  void Shutdown() override { shutdowns++; }

  // Adds a raw device (the next instance id) and answers it.
  RawDevice* PlugRaw(uint16_t vendor, uint16_t product, int axes, int hats, int buttons, const char* name);
  void UnplugRaw(int32_t instanceId);
  RawDevice* Raw(int32_t instanceId);

  bool xinputAvailable = true;
  bool rawAvailable = true;
  bool listFails = false;
  bool xConnected[4] = {};
  int xSubtype[4] = {1, 1, 1, 1};
  PadXState xState[4];
  uint16_t vibration[4][2] = {};
  std::deque<RawDevice> raw;  // stable addresses while devices are added
  int shutdowns = 0;

 private:
  int32_t m_nextId = 100;
};

// Installs a scripted back end for a scope and puts the previous one back.
class ScriptedGamepadScope {
 public:
  ScriptedGamepadScope() : m_saved(Gamepad_Backend()) { Gamepad_SetBackend(&backend); }
  ~ScriptedGamepadScope() { Gamepad_SetBackend(m_saved); }
  ScriptedGamepadScope(const ScriptedGamepadScope&) = delete;
  ScriptedGamepadScope& operator=(const ScriptedGamepadScope&) = delete;

  ScriptedGamepadBackend backend;

 private:
  GamepadBackend* m_saved;
};
