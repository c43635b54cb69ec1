// The seeds of the saved-globals fuzz target, written from the engine's own
// save: byte 0 is the game's global count (bit 3: a flag table exists), the
// rest the saved data (set TESSARO_UPDATE_CORPUS=1 to rewrite them).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/RefString.h"
#include "Files/Code/QBObject.h"
#include "Files/Code/VariableNames.h"
#include "Files/Javascript/Javascript_Object.h"
#include "Files/Variable/Variable.h"
#include "Platform/GameData.h"
#include "support/SeedCorpus.h"
#include "support/TestBuffers.h"

namespace {

// Saves `count` globals set by `fill`; the flag table only when `flags`.
// The game of the fuzz target: `count` globals with the ids the loader gives
// the variable chunk's names (100000 + i).
void MakeGame(int count) {
  Code_Variable_ResetForTests();
  for (int i = 0; i < count; ++i) Code_Variable_Add(("global_" + std::to_string(i)).c_str(), VARIABLE_KIND_GLOBAL, i);
  g_GameData.globalVariableCount = count;
  g_GlobalObject = QBObjectBase_Alloc(count, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
}

std::vector<uint8_t> SavedGlobals(int count, bool flags, void (*fill)()) {
  MakeGame(count);
  fill();
  GrowBuffer out;
  Variable_Global_Save(&out);
  GC_FreeObject(g_GlobalObject, false);
  g_GlobalObject = nullptr;
  GC_CollectAll();
  Variable_Global_FreeFlags();
  Code_Variable_Free();
  std::vector<uint8_t> bytes = out.Bytes();
  bytes.insert(bytes.begin(), static_cast<uint8_t>(count | (flags ? 8 : 0)));
  return bytes;
}

void PutS32(std::vector<uint8_t>& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(uint32_t(v) >> (8 * i)));
}

}  // namespace

TEST(GlobalSaveSeeds, SeedCorpus) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  seeds.emplace_back("real_and_string", SavedGlobals(2, false, [] {
    RValue v = RValue_MakeReal(3);
    Variable_Global_SetByIndex(100000, VARIABLE_NO_INDEX, &v);
    RValue_SetString(&v, "hello");
    Variable_Global_SetByIndex(100001, VARIABLE_NO_INDEX, &v);
    RValue_Free(&v);
  }));
  seeds.emplace_back("array_and_unset", SavedGlobals(3, true, [] {
    RValue v = RValue_MakeReal(7);
    Variable_Global_SetByIndex(100001, 2, &v);  // an array of three, the last set
    RValue_SetString(&v, "x");
    Variable_Global_SetByIndex(100001, 0, &v);
    RValue_Free(&v);
  }));
  seeds.emplace_back("shared_struct", SavedGlobals(2, false, [] {
    // { a: 1, me: <itself> }, held by both globals: written once, then referred to.
    QBObjectBase* s = JS_NewPlainObjectRaw();
    RValue v;
    v.v64 = 0;
    v.pObj = s;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    Variable_Global_SetByIndex(100000, VARIABLE_NO_INDEX, &v);
    Variable_Global_SetByIndex(100001, VARIABLE_NO_INDEX, &v);
    RValue_SetReal(s->GetSlot(Code_Variable_FindAlloc("a")), 1);
    JS_StoreSlot(s, s->GetSlot(Code_Variable_FindAlloc("me")), &v, PROPERTY_ASSIGNED);
  }));
  {
    // No globals and a flag table of three entries.
    std::vector<uint8_t> b = SavedGlobals(0, true, [] {});
    b.resize(b.size() - 4);  // the saved flag count (0)
    PutS32(b, 3);
    PutS32(b, 1);
    PutS32(b, 0);
    PutS32(b, 5);
    seeds.emplace_back("three_flags", std::move(b));
  }
  {
    // Saved with two globals, loaded by a game with three.
    std::vector<uint8_t> b = seeds[0].second;
    b[0] = 3;
    seeds.emplace_back("count_differs", std::move(b));
  }
  // Each seed loads in the engine (but the one whose count differs).
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    MakeGame(bytes[0] & 7);
    ReadBuffer in(bytes.data() + 1, bytes.size() - 1);
    bool loaded = false;
    try {
      loaded = Variable_Global_Load(&in);
    } catch (const QBTSLException&) {
    }
    EXPECT_EQ(loaded, name != "count_differs");
    GC_FreeObject(g_GlobalObject, false);
    g_GlobalObject = nullptr;
    GC_CollectAll();  // the arrays the load made
    Variable_Global_FreeFlags();
    Code_Variable_Free();
  }
  g_GameData.globalVariableCount = 0;
  CheckSeedCorpus("fuzz_global_vars", seeds);
}
