// The tables that hand the compiled game to the loader.
#include "game/GameLinkage.h"

// Builds the tables of variables, built-ins and events, and CompiledGame_Describe hands the loader
// pointers to them. Built-in variable ids start at -1 and function indices at 0; the Frame methods
// read both at each use, so the real numbers must be in place before event code runs.
StackTraceRecord* g_StackTraceHead = nullptr;

namespace game {

CompiledVarRef g_VarRefs[kVarRefCount] = {
#define TSL_X(n) {#n, V_##n},
    TSL_GAME_VARIABLES(TSL_X)
#undef TSL_X
#define TSL_X(n) {#n, -1},
    TSL_GAME_BUILTIN_VARIABLES(TSL_X)
#undef TSL_X
};

CompiledBuiltinRef g_BuiltinRefs[kBuiltinRefCount] = {
#define TSL_X(id, name) {name, 0},
    TSL_GAME_BUILTINS(TSL_X)
#undef TSL_X
};

namespace {

CompiledCodeId s_codeIds[kEventCount] = {
#define TSL_X(n) {#n, 100000 + E_##n},
    TSL_GAME_EVENTS(TSL_X)
#undef TSL_X
};

CompiledVarRef* s_varRefList[kVarRefCount + 1];
CompiledBuiltinRef* s_builtinRefList[kBuiltinRefCount + 1];

}  // namespace

// Each event takes its code id by E_ value: one whose value is 3 gets 100003.
CompiledEventEntry g_EventTable[kEventCount + 1] = {
#define TSL_X(n) {#n, &n, &s_codeIds[E_##n]},
    TSL_GAME_EVENTS(TSL_X)
#undef TSL_X
    {nullptr, nullptr, nullptr},
};

static_assert(kGameVariableCount == 58 && kVarRefCount == 67 && kBuiltinRefCount == 24 && kEventCount == 60);

}  // namespace game

void CompiledGame_Describe(CompiledGameDescriptor* out) {
  using namespace game;
  for (int i = 0; i < kVarRefCount; ++i) s_varRefList[i] = &g_VarRefs[i];
  // The extra last slot holds a null that ends the list; all tables are static, so the pointers
  // outlive this call.
  s_varRefList[kVarRefCount] = nullptr;
  for (int i = 0; i < kBuiltinRefCount; ++i) s_builtinRefList[i] = &g_BuiltinRefs[i];
  s_builtinRefList[kBuiltinRefCount] = nullptr;
  out->embeddedData = nullptr;
  out->embeddedSize = 43789460;  // read only with embedded data
  out->instanceVarNameCount = kGameVariableCount;
  out->variableCount = kGameVariableCount;
  out->eventCount = kEventCount;
  out->varRefs = s_varRefList;
  out->builtinRefs = s_builtinRefList;
  out->events = g_EventTable;
  out->stackTraceHead = &g_StackTraceHead;
}
