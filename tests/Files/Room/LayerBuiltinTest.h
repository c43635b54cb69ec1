// A running layer-mode room with the layer family registered in an empty
// table: built-ins are called by name as compiled code calls them, with the
// release console captured. Target room, forced depth, masks and assets are
// put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Room/Layer_Functions.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Support/DsTestUtil.h"
#include "support/AssetFixture.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/InstanceFixture.h"

inline Value N(double d) { return Value(d); }
inline Value S(const char* text) { return Value(text); }

class LayerBuiltinTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Layers_ResetIds();
    LayerFunctions_Reset();
    g_LayerMode = true;
    g_RoomIndex = 0;
    Function_Free();
    Layer_RegisterFunctions();
  }
  void TearDown() override {
    Function_Free();
    for (CRoom* r : m_otherRooms) delete r;
    g_RunTimeRooms.clear();
    InstanceFixture::TearDown();
    BackgroundFixture_Clear();
    LayerFunctions_Reset();
    g_LayerMode = false;
  }

  // Calls the row by name with the values (which stay the caller's).
  static Value Call(const char* name, const std::vector<Value>& args = {}, CInstance* self = nullptr) {
    Value result;
    std::vector<RValue*> pointers;
    for (const Value& a : args) pointers.push_back(const_cast<RValue*>(&a.v));
    CallBuiltinByPointers(name, self, nullptr, &result.v, pointers);
    return result;
  }
  static double Num(const Value& v) {
    EXPECT_TRUE(v.v.Kind() == VALUE_REAL || v.v.Kind() == VALUE_BOOL) << "kind " << v.v.Kind();
    return v.v.val;
  }
  static std::string CallText(const char* name, const std::vector<Value>& args = {}) {
    const Value v = Call(name, args);
    EXPECT_EQ(v.v.Kind(), static_cast<uint32_t>(VALUE_STRING)) << name;
    return TextOf(&v.v);
  }
  static double CallNum(const char* name, const std::vector<Value>& args = {}) { return Num(Call(name, args)); }
  // The text the call reports through Error_Report ("" when none).
  static std::string Report(const char* name, const std::vector<Value>& args = {}) {
    return ReportOf([&] { Call(name, args); });
  }
  // What the call prints on the release console.
  static std::string Printed(const char* name, const std::vector<Value>& args = {}) {
    CaptureConsole capture(&g_ReleaseConsole);
    Call(name, args);
    return capture.text;
  }
  static std::vector<double> Reals(const Value& v) {
    std::vector<double> out;
    EXPECT_EQ(v.v.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    if (v.v.Kind() != VALUE_ARRAY || !v.v.pArray) return out;
    for (int32_t i = 0; i < v.v.pArray->m_length; ++i) out.push_back(v.v.pArray->m_items[i].val);
    return out;
  }
  static std::vector<int32_t> ElementIds(const CLayer* layer) {
    std::vector<int32_t> ids;
    for (CLayerElementBase* e = layer->m_elementsHead; e; e = e->m_next) ids.push_back(e->m_id);
    return ids;
  }
  // A room of the room table other than the current one (index 1).
  CRoom* OtherRoom() {
    auto* r = new CRoom();
    m_otherRooms.push_back(r);
    g_RunTimeRooms.resize(2, nullptr);
    g_RunTimeRooms[1] = r;
    return r;
  }
  // A tile set at `index` with tiles of (w, h) and `count` tiles of one frame.
  CBackground* TileSet(int32_t index, int32_t w, int32_t h, int32_t count) {
    BackgroundFixture_Set(index, w * 4, h * 4);
    CBackground* b = Background_Data(index);
    b->m_tileWidth = w;
    b->m_tileHeight = h;
    b->m_tileCount = count;
    b->m_framesPerTile = 1;
    b->m_tileColumns = 4;
    return b;
  }

  std::vector<CRoom*> m_otherRooms;
};
