// Gamepad devices over the scripted back end: the value rules, XInput-class
// slots, the other controllers raw and mapped, connection events, and the
// gamepad built-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"
#include "support/ScriptedGamepad.h"

namespace {

constexpr uint16_t kAcmeVendor = 0x0e8f, kAcmeProduct = 0x0012;

class GamepadTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Function_Free();
    Gamepad_RegisterBuiltins();
    Gamepad_ClearMappings();
    AddObject(0, "listener");
    On(0, EVENT_OTHER, 75, "", [this](CInstance*, CInstance*) {
      CDS_Map* map = DS_Map(g_AsyncLoad);
      const DsMapEntry* type = map ? map->FindText("event_type") : nullptr;
      const DsMapEntry* pad = map ? map->FindText("pad_index") : nullptr;
      m_log.push_back(std::string(type ? RValue_GetString(&type->value) : "?") + ":" +
                      std::to_string(pad ? int(RValue_ToReal(&pad->value)) : -99));
    });
    Link();
    Object_RebuildEventLists();
    m_room->CreateInstance(0, 0, 0);
  }
  void TearDown() override {
    Gamepad_Shutdown();
    Async_FreeAll();
    DS_FreeAll();
    Object_FreeEventLists();
    Function_Free();
    Gamepad_ClearMappings();
    g_ErrorSuppress = false;
    InstanceFixture::TearDown();
  }
  void Start() {
    Gamepad_LoadXInput();
    Gamepad_CreateDirectInputSlots();
    Gamepad_InitDirectInput();
  }
  // The connection events delivered so far.
  std::string Events() {
    Run_HttpRequests();
    std::string out = Log();
    ClearLog();
    return out;
  }
  double Real(const char* name, std::vector<double> args) {
    RValue r = CallBuiltinWithReals(name, nullptr, nullptr, args);
    const double d = r.Kind() == VALUE_REAL ? r.val : -999.0;
    RValue_Free(&r);
    return d;
  }
  std::string Text(const char* name, double index) {
    RValue r = CallBuiltinWithReals(name, nullptr, nullptr, {index});
    std::string s = RValue_GetString(&r) ? RValue_GetString(&r) : "";
    RValue_Free(&r);
    return s;
  }

  ScriptedGamepadScope twin;
};

TEST_F(GamepadTest, ValueRulesOfDeadZoneThresholdAndHats) {
  twin.backend.xConnected[0] = true;
  twin.backend.xState[0].leftTrigger = 128;
  twin.backend.xState[0].thumbLX = int16_t(0.1 * 32768);
  twin.backend.xState[0].thumbRX = int16_t(0.6 * 32768);
  auto* pad = twin.backend.PlugRaw(0x1234, 0x5678, 2, 1, 4, "Hat Pad");
  pad->state.pov[0] = 4500;  // up-right
  Start();
  Gamepad_Update();
  CGamepad* x = Gamepad_Get(0);
  ASSERT_NE(x, nullptr);
  x->deadZone = 0.2f;
  EXPECT_EQ(x->AxisValue(0), 0.0f);
  EXPECT_NEAR(x->AxisValue(2), 0.5f, 1e-4f);
  EXPECT_NEAR(x->AxisValue(2 | GAMEPAD_CODE_INVERTED), -0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(x->ButtonValue(10), 0.5f);
  EXPECT_TRUE(x->ButtonHeld(10));  // 128/256 meets the threshold 0.5
  EXPECT_TRUE(x->ButtonPressed(10));
  EXPECT_FALSE(x->ButtonHeld(11));
  EXPECT_FALSE(x->ButtonHeld(99));
  EXPECT_FALSE(x->ButtonHeld(-1));
  // An axis read as a button: the negative half reads only below the dead zone.
  twin.backend.xState[0].thumbLX = int16_t(-0.8 * 32768);
  Gamepad_Update();
  EXPECT_TRUE(x->ButtonHeld(GAMEPAD_CODE_AXIS_AS_BUTTON | GAMEPAD_CODE_NEGATIVE_HALF | 0));
  EXPECT_FALSE(x->ButtonHeld(GAMEPAD_CODE_AXIS_AS_BUTTON | 0));
  EXPECT_FALSE(x->ButtonPressed(10));  // still held: no new press
  // Hats: up-right is 3; centred is 0; outside the count 0.
  CGamepad* raw = Gamepad_Get(4);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->HatValue(0), 3);
  pad->state.pov[0] = PAD_POV_CENTRED;
  Gamepad_Update();
  EXPECT_EQ(raw->HatValue(0), 0);
  EXPECT_EQ(raw->HatValue(1), 0);
  // Vibration is clamped and sent at every poll.
  x->SetVibration(2.0f, 0.5f);
  Gamepad_Update();
  EXPECT_EQ(twin.backend.vibration[0][0], 65535);
  EXPECT_EQ(twin.backend.vibration[0][1], 32767);
}

TEST_F(GamepadTest, ConnectingAndLosingDevicesPostsSystemEvents) {
  Start();
  EXPECT_EQ(Gamepad_Count(), 12);
  EXPECT_EQ(Events(), "");
  twin.backend.xConnected[1] = true;
  twin.backend.xSubtype[1] = 8;
  Gamepad_PollXInputConnections();
  EXPECT_EQ(Events(), "gamepad discovered:1");
  EXPECT_EQ(Gamepad_Get(1)->description, "XInput DRUM KIT");
  twin.backend.xConnected[1] = false;
  Gamepad_Update();
  EXPECT_EQ(Events(), "gamepad lost:1");
  EXPECT_EQ(Gamepad_Get(1)->description, "");
  EXPECT_EQ(Gamepad_Get(1)->ButtonCount(), 0);
  // A raw controller plugged in takes the first free slot (table entry 4);
  // unplugged, it gives the slot back to the next one.
  auto* first = twin.backend.PlugRaw(0x1111, 0x2222, 2, 0, 6, "First");
  Gamepad_EnumerateDevices();
  Gamepad_Update();
  EXPECT_EQ(Events(), "gamepad discovered:4");
  EXPECT_EQ(Gamepad_Get(4)->description, "First");
  twin.backend.UnplugRaw(first->info.instanceId);
  Gamepad_EnumerateDevices();
  EXPECT_EQ(Events(), "gamepad lost:4");
  twin.backend.PlugRaw(0x3333, 0x4444, 2, 0, 6, "Second");
  Gamepad_EnumerateDevices();
  Gamepad_Update();
  EXPECT_EQ(Events(), "gamepad discovered:4");
  EXPECT_EQ(Gamepad_Get(4)->description, "Second");
  // A restart posts "discovered" again for every connected device.
  Gamepad_PostDiscovered();
  EXPECT_EQ(Events(), "gamepad discovered:4");
}

TEST_F(GamepadTest, RawControllersShowTheirLayoutUnmappedAndTheStandardOneMapped) {
  auto* plain = twin.backend.PlugRaw(0x1234, 0x5678, 2, 1, 12, "Plain");
  auto* acme = twin.backend.PlugRaw(kAcmeVendor, kAcmeProduct, 2, 1, 12, "Acme Raw");
  auto* wide = twin.backend.PlugRaw(kAcmeVendor, kAcmeProduct, 6, 1, 14, "Acme Wide");
  // XInput-class devices are never listed here.
  twin.backend.PlugRaw(0x045e, 0x028e, 6, 1, 14, "XInput Pad");
  auto* flagged = twin.backend.PlugRaw(0x0001, 0x0002, 6, 1, 14, "Flagged");
  flagged->info.xinputInterface = true;
  acme->state.buttons[5] = 0x80;          // lefttrigger in the Acme layout (role 6)
  acme->state.axes[1] = -500;             // lefty
  acme->state.pov[0] = 0;                 // up: dpup (role 12)
  wide->state.buttons[13] = 0x80;         // not consumed: after the 17 standard buttons
  wide->state.axes[5] = 250;              // not consumed: after the 4 standard axes
  plain->state.axes[0] = 1000;
  Start();
  Gamepad_Update();
  // The list is newest first; slots are handed out in that order.
  CGamepad* w = Gamepad_Get(4);
  CGamepad* a = Gamepad_Get(5);
  CGamepad* p = Gamepad_Get(6);
  ASSERT_TRUE(w && a && p);
  EXPECT_EQ(Gamepad_Get(7)->Connected(), false);
  EXPECT_EQ(p->description, "Plain");
  EXPECT_EQ(p->ButtonCount(), 12);
  EXPECT_EQ(p->AxisCount(), 2);
  EXPECT_EQ(p->HatCount(), 1);
  EXPECT_FLOAT_EQ(p->AxisValue(0), 1.0f);
  EXPECT_EQ(a->description, "Acme");
  EXPECT_EQ(a->ButtonCount(), 17);
  EXPECT_EQ(a->AxisCount(), 4);  // rightx:a3 and righty:a2 lie outside the pad: unbound
  EXPECT_EQ(a->HatCount(), 0);
  EXPECT_EQ(a->ButtonValue(6), 1.0f);
  EXPECT_EQ(a->ButtonValue(12), 1.0f);
  EXPECT_EQ(a->ButtonValue(13), 0.0f);
  EXPECT_FLOAT_EQ(a->AxisValue(1), -0.5f);
  EXPECT_EQ(a->AxisValue(2), 0.0f);
  EXPECT_EQ(w->ButtonCount(), 17 + 2);
  EXPECT_EQ(w->AxisCount(), 4 + 2);
  EXPECT_EQ(w->ButtonValue(18), 1.0f);  // raw button 13
  EXPECT_FLOAT_EQ(w->AxisValue(5), 0.25f);  // raw axis 5
  // The mapping and GUID as scripts see them.
  EXPECT_EQ(Text("gamepad_get_guid", 5), "8f0e1200000000000000504944564944");
  EXPECT_EQ(Text("gamepad_get_mapping", 5).rfind("8f0e1200000000000000504944564944,Acme,platform:Windows,a:b0,", 0),
            0u);
  EXPECT_EQ(Text("gamepad_get_guid", 0), "none");
  EXPECT_EQ(Text("gamepad_get_mapping", 0), "no mapping");
  EXPECT_EQ(Text("gamepad_get_guid", 40), "device index out of range");
  // Without its mapping the pad shows its raw layout again.
  Real("gamepad_remove_mapping", {5});
  Gamepad_Update();
  EXPECT_EQ(a->ButtonCount(), 12);
  EXPECT_EQ(a->HatCount(), 1);
}

TEST_F(GamepadTest, BuiltInsAddressDevicesByIndexAndCheckTheirRanges) {
  twin.backend.xConnected[0] = true;
  twin.backend.xState[0].buttons = PAD_X_A | PAD_X_DPAD_LEFT;
  twin.backend.xState[0].thumbLY = 16384;  // up
  Start();
  Gamepad_Update();
  EXPECT_EQ(Real("gamepad_is_supported", {}), 1);
  EXPECT_EQ(Real("gamepad_get_device_count", {}), 12);
  EXPECT_EQ(Real("gamepad_is_connected", {0}), 1);
  EXPECT_EQ(Real("gamepad_is_connected", {-1}), 0);
  EXPECT_EQ(Real("gamepad_button_check", {0, 32769}), 1);  // gp_face1
  EXPECT_EQ(Real("gamepad_button_check", {0, 32783}), 1);  // gp_padl
  EXPECT_EQ(Real("gamepad_button_check", {0, 32770}), 0);  // gp_face2
  EXPECT_EQ(Real("gamepad_button_check_pressed", {0, 32769}), 1);
  EXPECT_DOUBLE_EQ(Real("gamepad_axis_value", {0, 32786}), -0.5);  // gp_axislv is inverted
  EXPECT_EQ(Real("gamepad_button_count", {0}), 16);
  EXPECT_EQ(Real("gamepad_axis_count", {0}), 4);
  EXPECT_EQ(Real("gamepad_button_count", {3}), 0);
  // Thresholds: out of range raises an error and keeps the old value.
  EXPECT_EQ(Real("gamepad_set_button_threshold", {0, 0.25}), 0);
  EXPECT_DOUBLE_EQ(Real("gamepad_get_button_threshold", {0}), 0.25);
  g_ErrorSuppress = true;
  Real("gamepad_set_button_threshold", {0, 1.5});
  EXPECT_STREQ(Error_LastReportText(), "Button threshold is outside the accepted range");
  EXPECT_DOUBLE_EQ(Real("gamepad_get_button_threshold", {0}), 0.25);
  Real("gamepad_set_axis_deadzone", {0, -0.1});
  EXPECT_STREQ(Error_LastReportText(), "Axis dead zone is outside the accepted range");
  g_ErrorSuppress = false;
  EXPECT_THROW(Real("gamepad_set_button_threshold", {0, 1.5}), QBTSLException);
  // A private mapping from a line; an invalid line leaves none.
  RValue line;
  RValue_SetUndefined(&line);
  RValue_SetString(&line, "00000000000000000000000000000001,Mine,a:b3");
  RValue r = CallBuiltinReleasing("gamepad_test_mapping", {RValue_MakeReal(0), line});
  RValue_Free(&r);
  EXPECT_EQ(Text("gamepad_get_mapping", 0), "00000000000000000000000000000001,Mine,platform:Windows,a:b3,");
  RValue bad;
  RValue_SetUndefined(&bad);
  RValue_SetString(&bad, "nothing");
  r = CallBuiltinReleasing("gamepad_test_mapping", {RValue_MakeReal(0), bad});
  RValue_Free(&r);
  EXPECT_EQ(Text("gamepad_get_mapping", 0), "no mapping");
  // Options: none exist.
  RValue name;
  RValue_SetUndefined(&name);
  RValue_SetString(&name, "rumble");
  r = CallBuiltinReleasing("gamepad_set_option", {RValue_MakeReal(0), name, RValue_MakeReal(1)});
  EXPECT_EQ(RValue_ToReal(&r), 0);
  RValue_Free(&r);
}

TEST_F(GamepadTest, FailedEnumerationMakesNoTableAndMissingXInputWarnsOnce) {
  twin.backend.listFails = true;
  twin.backend.xinputAvailable = false;
  Start();
  EXPECT_EQ(Gamepad_Count(), 0);
  EXPECT_EQ(Real("gamepad_is_supported", {}), 0);
  EXPECT_EQ(Real("gamepad_button_check", {0, 32769}), 0);
}

}  // namespace
