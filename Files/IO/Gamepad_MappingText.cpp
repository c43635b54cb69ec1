// The compiled-in part of the gamepad mapping database: DirectInput
// controllers of the Windows platform.
#include <string>

#include "Files/IO/Gamepad_Mapping.h"

namespace {

// The common layout of generic pads, and the layout of the Sony pads.
constexpr const char* kGeneric =
    "a:b0,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,"
    "leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b2,y:b3,"
    "platform:Windows,";
// The triggers are axes 3 and 4 here, which pushes the vertical right stick to axis 5. The face
// buttons begin at x, with x on button 0 and a on button 1, and a guide button is bound as well.
constexpr const char* kPlayStation =
    "a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,"
    "lefttrigger:a3,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:a4,rightx:a2,righty:a5,start:b9,"
    "x:b0,y:b3,platform:Windows,";
// The triggers are buttons 6 and 7 as in the generic layout, but the right stick is swapped,
// horizontal on axis 3 and vertical on axis 2. The face buttons run the other way round: y is 0, b
// is 1, a is 2 and x is 3.
constexpr const char* kPs3 =
    "a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,"
    "lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a3,righty:a2,start:b9,"
    "x:b3,y:b0,platform:Windows,";
// This is the generic layout except for three face buttons: x moves to button 0, a to 1 and b to
// 2, while y stays on 3.
constexpr const char* kLogitech =
    "a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,"
    "leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b0,y:b3,"
    "platform:Windows,";

// One row of the table, holding pointers to literals that last for the whole run. A layout shared
// by several controllers is stored once and pointed to by each row.
struct Line {
  const char* guid;
  const char* name;
  const char* bindings;  // null: the whole line is in name
};

// A GUID must be the 32 hex digits that Gamepad_GuidText makes for the device, or the row is never
// matched. A plain name must not contain a comma, because the parser would end the name there and
// read the rest as bindings. When a GUID stands in two rows the lower one is found first, since
// entries are added at the head; the GUID starting with ff113133 does so, and as both rows use the
// generic layout only the name differs.
constexpr Line kLines[] = {
    {"8f0e1200000000000000504944564944",
     "Acme,platform:Windows,x:b2,a:b0,b:b1,y:b3,back:b8,start:b9,dpleft:h0.8,dpdown:h0.4,dpright:h0.2,dpup:h0.1,"
     "leftshoulder:b4,lefttrigger:b5,rightshoulder:b6,righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,"
     "rightx:a3,righty:a2,",
     nullptr},
    {"341a3608000000000000504944564944", "Afterglow PS3 Controller", kPs3},
    {"ffff0000000000000000504944564944",
     "GameStop Gamepad,a:b0,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:,leftshoulder:b4,"
     "leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,"
     "righty:a3,start:b9,x:b2,y:b3,platform:Windows,",
     nullptr},
    {"6d0416c2000000000000504944564944", "Generic DirectInput Controller", kLogitech},
    {"0d0f6e00000000000000504944564944", "HORIPAD 4", kPlayStation},
    {"6d0419c2000000000000504944564944", "Logitech F710 Gamepad", kLogitech},
    {"88880803000000000000504944564944", "PS3 Controller", kPs3},
    {"4c056802000000000000504944564944", "PS3 Controller", kPs3},
    {"25090500000000000000504944564944", "PS3 DualShock", kPs3},
    {"4c05c405000000000000504944564944", "Sony DualShock 4", kPlayStation},
    {"4c05cc09000000000000504944564944", "Sony DualShock 4", kPlayStation},
    {"4c05a00b000000000000504944564944", "Sony DualShock 4 Wireless Adaptor", kPlayStation},
    {"6d0418c2000000000000504944564944", "Logitech RumblePad 2 USB", kLogitech},
    {"36280100000000000000504944564944", "OUYA Controller", kGeneric},
    {"4f0400b3000000000000504944564944", "Thrustmaster Firestorm Dual Power", kGeneric},
    {"00f00300000000000000504944564944", "USB Retro Pad", kGeneric},
    {"00f0f100000000000000504944564944", "USB Retro Port", kGeneric},
    {"28040140000000000000504944564944", "GamePad Pro USB", kGeneric},
    {"ff113133000000000000504944564944", "SVEN X-PAD", kGeneric},
    {"8f0e0300000000000000504944564944", "Piranha xtreme", kPs3},
    {"8f0e0d31000000000000504944564944", "Multilaser JS071 USB", kGeneric},
    {"10080300000000000000504944564944", "PS2 USB", kPs3},
    {"79000600000000000000504944564944", "G-Shark GS-GP702", kGeneric},
    {"4b12014d000000000000504944564944", "NYKO AIRFLO", kGeneric},
    {"d6206dca000000000000504944564944", "PowerA Pro Ex", kGeneric},
    {"a3060cff000000000000504944564944", "Saitek P2500", kGeneric},
    {"4f0415b3000000000000504944564944", "Thrustmaster Dual Analog 3.2", kGeneric},
    {"6f0e1e01000000000000504944564944", "Rock Candy Gamepad for PS3", kPs3},
    {"83056020000000000000504944564944", "iBuffalo USB 2-axis 8-button Gamepad", kGeneric},
    {"10080100000000000000504944564944", "PS1 USB", kPs3},
    {"49190204000000000000504944564944", "Ipega PG-9023", kGeneric},
    {"4f0423b3000000000000504944564944", "Dual Trigger 3-in-1", kGeneric},
    {"0d0f4900000000000000504944564944", "HORI Gamepad", kGeneric},
    {"79004318000000000000504944564944", "Mayflash GameCube Controller Adapter", kGeneric},
    {"79000018000000000000504944564944", "Mayflash WiiU Pro Game Controller Adapter (DInput)", kGeneric},
    {"2509e803000000000000504944564944", "Mayflash Wii Classic Controller", kGeneric},
    {"300f1001000000000000504944564944", "Saitek P480 Rumble Pad", kGeneric},
    {"10280900000000000000504944564944", "8Bitdo SFC30 GamePad", kGeneric},
    {"63252305000000000000504944564944", "USB Vibration Joystick (BM)", kGeneric},
    {"20380900000000000000504944564944", "8Bitdo NES30 PRO Wireless", kGeneric},
    {"02200090000000000000504944564944", "8Bitdo NES30 PRO USB", kGeneric},
    {"ff113133000000000000504944564944", "Gembird JPD-DualForce", kGeneric},
    {"341a0108000000000000504944564944", "EXEQ RF USB Gamepad 8206", kGeneric},
    {"c0111352000000000000504944564944", "Battalife Joystick", kGeneric},
    {"100801e5000000000000504944564944",
     "NEXT Classic USB Game Controller,a:b0,b:b1,back:b8,start:b9,rightx:a2,righty:a3,leftx:a0,lefty:a1,"
     "platform:Windows,",
     nullptr},
    {"79000600000000000000504944564944", "NGS Phantom", kGeneric},
    {"7e050920000000000000504944564944", "Nintendo Switch Pro Controller", kGeneric},
};

std::string Build() {
  // The text opens with a '#' line, which Gamepad_ParseMappings skips, so it adds no entry.
  std::string text = "# Windows - DINPUT";
  for (const Line& line : kLines) {
    // The break goes in front of each row, which parts the first one from the comment line.
    // Without it that row would become part of the comment and be lost.
    text += '\n';
    text += line.guid;
    text += ',';
    text += line.name;
    // With a layout, the three parts are joined as GUID, name and bindings. A null layout means
    // that the name field already carries its bindings, so another comma and pointer would be
    // wrong here.
    if (line.bindings) {
      text += ',';
      text += line.bindings;
    }
  }
  // The last row has no line break after it; the parser also ends a line at the end of the text.
  return text;
}

}  // namespace

// The text is built on the first call and the same string is returned afterwards, so the reference
// stays valid until the program ends. As a local static it is initialised once, even if two
// threads arrive together, and it does not depend on the start-up order of other source files.
const std::string& Gamepad_BuiltinMappingText() {
  static const std::string s_text = Build();
  return s_text;
}
