// The game's palette: navy ink on chart paper, green and red for the line's
// moves, gold for money and upgrades.
#pragma once

#include "tools/gamedata/Canvas.h"

namespace gamedata::palette {

inline Colour Ink() { return Hex(0x1F2A44); }
inline Colour InkSoft() { return Hex(0x3A4A6B); }
inline Colour Paper() { return Hex(0xF4F1E8); }
inline Colour GridMinor() { return Hex(0xDCE4EC); }
inline Colour GridMajor() { return Hex(0xBCCADB); }
inline Colour Cream() { return Hex(0xFFF8E7); }
inline Colour CreamShade() { return Hex(0xEFE2C4); }
inline Colour Green() { return Hex(0x2E9E5B); }
inline Colour Red() { return Hex(0xD64541); }
inline Colour Gold() { return Hex(0xE8B23A); }
inline Colour GoldDark() { return Hex(0xB07F16); }
inline Colour Teal() { return Hex(0x2A7F9E); }
inline Colour Coffee() { return Hex(0x6F4E37); }
inline Colour Skin() { return Hex(0xF2C9A0); }
inline Colour White() { return Hex(0xFFFFFF); }
inline Colour Shadow() { return Hex(0x1F2A44, 0.28f); }

}  // namespace gamedata::palette
