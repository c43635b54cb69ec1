// The game controllers that are not XInput-class devices: eight slots of the
// device table, the device list, and the per-frame poll that presents each
// device in its raw layout or, when the mapping database knows it, in the
// standard layout.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Linux/Gamepad/GamepadDevices.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"

namespace {

// Keeps a list of attached controllers apart from the eight pads that show them to the game.
// Start-up and device changes list the hardware, drop XInput-class devices and hand free pads to
// new devices; the poll then reads the listed devices, converts their raw numbers and fills their
// pads. A pad becomes connected at a successful poll, not when it is handed out. Pads belong to
// this code until Gamepad_CreateDevices places them in the device table, and s_placed records
// which side must delete them.
constexpr int kSlots = 8;
constexpr int kMaxDevices = 64;

// A device may be listed with a null slot: it is still polled, but its state is shown on no pad.
struct DInputDevice {
  int32_t instanceId;
  uint8_t productGuid[16];
  std::string name;
  CGamepad* slot = nullptr;
  int buttons, axes, hats;
  PadRawState state;
};

CGamepad* s_slots[kSlots] = {};
bool s_placed[kSlots] = {};  // owned by the device table from then on
// Slots the table never took are freed when the process ends.
struct SlotOwner {
  // Placed pads are left to the device table, so it does not matter which of the two owners is
  // destroyed first.
  ~SlotOwner() {
    for (int i = 0; i < kSlots; i++)
      if (!s_placed[i]) delete s_slots[i];
  }
} s_slotOwner;
std::vector<CGamepad*> s_free;       // the top is the back
std::vector<DInputDevice> s_devices;  // the head of the list first
bool s_made = false;

const uint8_t kXInputGuids[3][16] = {
    {0x5E, 0x04, 0x8E, 0x02, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'},
    {0x5E, 0x04, 0xA1, 0x02, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'},
    {0xDE, 0x28, 0xFF, 0x11, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'},
};

// Either test is enough: a GUID match excludes the device even when the backend reports no XInput
// interface.
bool IsXInputDevice(const PadRawInfo& info) {
  for (const auto& guid : kXInputGuids)
    if (std::memcmp(guid, info.productGuid, 16) == 0) return true;
  return info.xinputInterface;
}

DInputDevice MakeDevice(const PadRawInfo& info) {
  DInputDevice d;
  d.instanceId = info.instanceId;
  std::memcpy(d.productGuid, info.productGuid, 16);
  d.name = info.name;
  // The clamped counts bound the loops over the raw state arrays in Gamepad_PollDirectInput.
  d.buttons = std::clamp(info.buttons, 0, PAD_RAW_BUTTONS);
  d.axes = std::clamp(info.axes, 0, PAD_RAW_AXES);
  d.hats = std::clamp(info.hats, 0, PAD_RAW_HATS);
  return d;
}

// Lists the attached devices that are not XInput-class; false when the
// enumeration failed.
bool ListDevices(std::vector<PadRawInfo>* out) {
  out->assign(kMaxDevices, PadRawInfo());
  const int n = Gamepad_Backend()->RawList(out->data(), kMaxDevices);
  if (n < 0) return false;
  // Guards against a reported count larger than the array handed over.
  out->resize(size_t(std::min(n, kMaxDevices)));
  out->erase(std::remove_if(out->begin(), out->end(), IsXInputDevice), out->end());
  return true;
}

void GiveSlot(DInputDevice* d) {
  if (s_free.empty()) return;
  d->slot = s_free.back();
  s_free.pop_back();
  // Comes before the description is set, because it looks up the mapping, whose name is preferred
  // to the device's own.
  d->slot->SetGUID(d->productGuid);
  const GamepadMapping* m = d->slot->Mapping();
  d->slot->description = (m ? m->name : d->name).substr(0, 511);
}

void ReturnSlot(DInputDevice* d) {
  if (!d->slot) return;
  // Must come before the pad goes back, so the loss is posted and the old values are zeroed before
  // another device takes it.
  d->slot->SetConnected(false);
  d->slot->description.clear();
  s_free.push_back(d->slot);
  d->slot = nullptr;
}

constexpr int32_t kHatBits[8] = {1, 3, 2, 6, 4, 12, 8, 9};

// Rounds an angle in hundredths of a degree to the nearest of eight directions: 4500 gives 6750 /
// 4500 = 1 and bits 3, while 35000 wraps to 1250, index 0 and bit 1. A low word of 0xFFFF means
// centred and gives no bits. The 64-bit sum cannot overflow.
int32_t HatBits(uint32_t pov) {
  if ((pov & 0xFFFF) == 0xFFFF) return 0;
  return kHatBits[((uint64_t(pov) + 2250) % 36000) / 4500];
}

// The value of a binding read from the raw arrays, as a button (asButton) or
// as an axis; a binding outside the device's arrays reads as unbound.
float BindingValue(const GamepadBinding& b, const std::vector<float>& buttons, const std::vector<float>& axes,
                   const std::vector<int32_t>& hats, bool asButton, std::vector<bool>* usedButtons,
                   std::vector<bool>* usedAxes) {
  if (b.index < 0) return 0.0f;
  const size_t i = size_t(b.index);
  switch (b.kind) {
    case BINDING_AXIS:
      if (i >= axes.size()) return 0.0f;
      // Maps -1..1 to 0..1, so a centred axis reads as 0.5. This use does not mark the axis, so
      // PresentMapped can still pass it on as an extra axis.
      if (asButton) return (axes[i] + 1.0f) / 2.0f;
      (*usedAxes)[i] = true;
      return axes[i];
    case BINDING_BUTTON:
      if (i >= buttons.size()) return 0.0f;
      if (asButton) (*usedButtons)[i] = true;
      return buttons[i];
    case BINDING_HAT:
      if (i >= hats.size()) return 0.0f;
      return (hats[i] & b.hatMask) != 0 ? 1.0f : 0.0f;
    default: return 0.0f;
  }
}

void PresentMapped(CGamepad* pad, const GamepadMapping& m, const std::vector<float>& buttons,
                   const std::vector<float>& axes, const std::vector<int32_t>& hats) {
  std::vector<bool> usedButtons(buttons.size(), false), usedAxes(axes.size(), false);
  std::vector<float> outButtons(17), outAxes(4);
  for (int r = 0; r < 16; r++)
    outButtons[size_t(r)] = BindingValue(m.bindings[r], buttons, axes, hats, true, &usedButtons, &usedAxes);
  outButtons[16] = BindingValue(m.bindings[GAMEPAD_ROLE_BACK], buttons, axes, hats, true, &usedButtons, &usedAxes);
  for (int a = 0; a < 4; a++)
    outAxes[size_t(a)] =
        BindingValue(m.bindings[GAMEPAD_ROLE_LEFTX + a], buttons, axes, hats, false, &usedButtons, &usedAxes);
  // Raw inputs left unmarked follow the standard ones: with 12 buttons, 10 of them bound to button
  // roles, the pad shows 17 + 2 = 19 buttons.
  for (size_t i = 0; i < buttons.size(); i++)
    if (!usedButtons[i]) outButtons.push_back(buttons[i]);
  for (size_t i = 0; i < axes.size(); i++)
    if (!usedAxes[i]) outAxes.push_back(axes[i]);
  // Must precede SetState, which copies by the pad's counts. Hats reach a mapped pad only through
  // bindings, so its hat count is 0.
  pad->Resize(int32_t(outButtons.size()), int32_t(outAxes.size()), 0);
  pad->SetState(outButtons.data(), outAxes.data(), nullptr);
}

}  // namespace

void Gamepad_CreateDirectInputSlots() {
  if (s_made) return;
  s_made = true;
  s_free.clear();
  for (CGamepad*& slot : s_slots) slot = new CGamepad(128, 40);
  // Pushed in reverse so that s_slots[0] is on top and is handed out first.
  for (int i = kSlots - 1; i >= 0; i--) s_free.push_back(s_slots[i]);
}

void Gamepad_CreateDevices(int32_t directInputSlots) {
  const int32_t n = g_EngineOptions.NoDirectInput ? 0 : std::clamp(directInputSlots, 0, kSlots);
  // The table is sized first, because creating or placing slots skips entries beyond its end.
  Gamepad_SetCount(4 + n);
  Gamepad_CreateXInputSlots();
  if (n > 0) {
    if (!s_made) Gamepad_CreateDirectInputSlots();
    for (int32_t i = 0; i < n; i++) {
      // Entries 4.. are the slots in the order they were made.
      Gamepad_PlaceSlot(4 + i, s_slots[i]);
      s_placed[i] = true;
    }
    int given = 0;
    // The last device enumerated is at the head, so with A then B listed, B gets entry 4 and A
    // entry 5. Stopping at n keeps to pads that were placed in the table.
    for (DInputDevice& d : s_devices) {
      if (given >= n) break;
      GiveSlot(&d);
      ++given;
    }
  }
  Gamepad_PollXInputConnections();
}

void Gamepad_InitDirectInput() {
  if (g_EngineOptions.NoDirectInput) {
    Gamepad_CreateDevices(0);
    return;
  }
  s_devices.clear();
  if (Gamepad_Backend()->RawAvailable()) {
    std::vector<PadRawInfo> list;
    if (!ListDevices(&list)) return;  // no device table at all
    for (const PadRawInfo& info : list) s_devices.insert(s_devices.begin(), MakeDevice(info));
  }
  Gamepad_CreateDevices(kSlots);
}

void Gamepad_EnumerateDevices() {
  if (g_EngineOptions.NoDirectInput || Gamepad_Count() <= 4 || !Gamepad_Backend()->RawAvailable()) return;
  std::vector<PadRawInfo> list;
  // A failed listing changes nothing, whereas a successful but empty one removes the known
  // devices.
  if (!ListDevices(&list)) return;
  for (auto it = s_devices.begin(); it != s_devices.end();) {
    const bool present = std::any_of(list.begin(), list.end(),
                                     [&](const PadRawInfo& info) { return info.instanceId == it->instanceId; });
    if (present) {
      ++it;
      continue;
    }
    // Departed devices are handled first, so their pads are free for the new ones below.
    ReturnSlot(&*it);
    it = s_devices.erase(it);
  }
  for (const PadRawInfo& info : list) {
    const bool listed = std::any_of(s_devices.begin(), s_devices.end(),
                                    [&](const DInputDevice& d) { return d.instanceId == info.instanceId; });
    if (listed) continue;
    s_devices.insert(s_devices.begin(), MakeDevice(info));
    GiveSlot(&s_devices.front());
  }
}

void Gamepad_PollDirectInput() {
  for (DInputDevice& d : s_devices) {
    PadRawState state;
    // A failed poll keeps the device and its pad, so a later success reconnects it; removal is
    // left to Gamepad_EnumerateDevices.
    if (!Gamepad_Backend()->RawPoll(d.instanceId, &state)) {
      d.state = PadRawState();
      if (d.slot) d.slot->SetConnected(false);
      g_DebugConsole->Output("Lost device -> %s - %08x\n", d.name.c_str(), 0x8007001Eu);
      continue;
    }
    d.state = state;
    if (!d.slot) continue;
    std::vector<float> buttons(size_t(d.buttons)), axes(size_t(d.axes));
    std::vector<int32_t> hats(size_t(d.hats));
    for (int i = 0; i < d.buttons; i++) buttons[size_t(i)] = (state.buttons[i] & 0x80) ? 1.0f : 0.0f;
    // A raw 1000 becomes 1.0 and -500 becomes -0.5.
    for (int i = 0; i < d.axes; i++) axes[size_t(i)] = float(int16_t(state.axes[i])) / 1000.0f;
    for (int i = 0; i < d.hats; i++) hats[size_t(i)] = HatBits(state.pov[i]);
    if (const GamepadMapping* m = d.slot->Mapping()) {
      PresentMapped(d.slot, *m, buttons, axes, hats);
    } else {
      // A fresh pad has 128 buttons and 40 axes, so it must be cut to the device's counts before
      // SetState reads these shorter arrays.
      d.slot->Resize(d.buttons, d.axes, d.hats);
      d.slot->SetState(buttons.data(), axes.data(), hats.data());
    }
    d.slot->SetConnected(true);
  }
}

// Placed pads are only forgotten here, since Gamepad_Shutdown deletes them through the table
// afterwards. Clearing s_made lets a later start make new ones.
void Gamepad_FreeDirectInput() {
  for (DInputDevice& d : s_devices) d.slot = nullptr;
  s_devices.clear();
  s_free.clear();
  for (int i = 0; i < kSlots; i++) {
    if (!s_placed[i]) delete s_slots[i];
    s_slots[i] = nullptr;
    s_placed[i] = false;
  }
  s_made = false;
  Gamepad_Backend()->Shutdown();
}
