/*
 * Turns variable names into numeric ids and ids back into names, for loading a game's variable
 * records and for lookups while code runs. One registry holds the state: a map from name to id,
 * and lists in which a name's position is its id minus VARIABLE_ID_BASE. Code_Variable_Init has to
 * come before the records are added, because it empties the map and the instance and global names.
 * Names met later get ids from Code_Variable_FindAlloc. Code_Variable_Name goes the other way and
 * picks its list by code format and kind.
 */
#include "Files/Code/VariableNames.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Code/BuiltinVariables.h"
#include "Files/Code/VM.h"
#include "Platform/GameData.h"
#include "Files/Script/Script.h"

int32_t g_InstanceVariableCount = 0;
// Goes up whenever the map is changed or emptied, so an id remembered from an earlier lookup can
// be checked for staleness.
uint32_t g_VariableMapGeneration = 0;

namespace {

using Name = std::unique_ptr<std::string>;

struct LocalNameTable {
  std::string codeName;
  std::vector<std::string> names;
};

struct Registry {
  std::unordered_map<std::string, int> map;
  // The map's entries in the order they were set, for the search by id.
  std::vector<std::pair<std::string, int>> mapOrder;
  // Entries can be null, where a higher slot was filled before a lower one.
  std::vector<Name> instanceNames;
  std::vector<Name> globalNames;
  std::vector<Name> legacyGlobals;  // kept across Init
  std::vector<LocalNameTable> locals;  // kept across Init
};

// Built on first use, so it is ready even for a call made while other static objects are being
// constructed.
Registry& R() {
  static Registry r;
  return r;
}

constexpr const char* kUnknown = "<unknown variable>";

int BuiltinIndex(const char* name) { return Variable_BuiltIn_Find(name); }

// Setting a name again replaces its id in the map, but the order list keeps both entries. After
// ids 5 and then 9, only the entry with 9 still agrees with the map, which is what
// Code_Variable_Name checks.
void MapSet(const char* name, int id) {
  ++g_VariableMapGeneration;
  R().map[name] = id;
  R().mapOrder.emplace_back(name, id);
}

int MapGet(const char* name) {
  auto it = R().map.find(name);
  return it == R().map.end() ? -1 : it->second;
}

// Growing leaves null gaps: storing at slot 5 of an empty list makes slots 0 to 4 null. Storing
// over a name frees the old string, and with it any pointer Code_Variable_Name gave out for it.
void StoreAt(int slot, const char* name) {
  auto& names = R().instanceNames;
  if (static_cast<size_t>(slot) >= names.size()) names.resize(static_cast<size_t>(slot) + 1);
  names[slot] = std::make_unique<std::string>(name);
}

}  // namespace

void Code_Variable_Init(int globalCount, int instanceCount, int localCount) {
  Registry& r = R();
  // The counts come from the file: room is made as names arrive, not up front.
  r.globalNames.clear();
  r.instanceNames.clear();
  r.map = std::unordered_map<std::string, int>(128);
  r.mapOrder.clear();
  ++g_VariableMapGeneration;
}

int Code_Variable_Add(const char* name, int kind, int index) {
  if (!name) return -1;
  switch (kind) {
    case VARIABLE_KIND_SELF:
    case VARIABLE_KIND_GLOBAL:
    case VARIABLE_KIND_STATIC:
      // Tested before the range check, which would refuse this index.
      if (index == VARIABLE_ARGUMENTS_INDEX) {
        // Far beyond the array: kept in the map alone, so id and name agree.
        MapSet(name, VARIABLE_ARGUMENTS_ID);
        return VARIABLE_ARGUMENTS_ID;
      }
      // The index sets the size of the list in StoreAt, so a bad one must be refused before it can
      // ask for a huge allocation.
      if (index < 0 || index >= VARIABLE_MAX_INDEX) return -1;
      StoreAt(index, name);
      MapSet(name, index + VARIABLE_ID_BASE);
      return index + VARIABLE_ID_BASE;
    case VARIABLE_KIND_BUILTIN: {
      auto& globals = R().globalNames;
      // The first match decides: a listed global name gives its bare position as the id, then
      // comes an id already in the map, then the built-in table. Only a name unknown to all three
      // gets a new id.
      for (size_t i = 0; i < globals.size(); ++i)
        if (globals[i] && *globals[i] == name) return static_cast<int>(i);
      const int mapped = MapGet(name);
      if (mapped >= 0) return mapped;
      const int builtin = BuiltinIndex(name);
      if (builtin >= 0) return builtin;
      // The lower bound keeps the new id at 1 or more, so it cannot be confused with the -1 of a
      // failure.
      if (index <= -VARIABLE_ID_UNKNOWN_BUILTIN_BASE || index >= VARIABLE_MAX_INDEX) return -1;
      // A negative index (records marked built-in carry -6) has no slot: the map alone names it.
      if (index >= 0) StoreAt(index, name);
      MapSet(name, index + VARIABLE_ID_UNKNOWN_BUILTIN_BASE);
      return index + VARIABLE_ID_UNKNOWN_BUILTIN_BASE;
    }
    default:
      // Other kinds get an id by position alone; the name is not recorded and the map does not
      // change.
      if (index < 0 || index >= VARIABLE_MAX_INDEX) return -1;
      return index + VARIABLE_ID_BASE;
  }
}

// Gives the same id each time a name is added. New names go to the end and Init leaves the list
// alone, so ids already handed out stay right; the third new name gets VARIABLE_ID_BASE + 2.
int Code_Variable_AddGlobal(const char* name) {
  if (!name) return -1;
  const int builtin = BuiltinIndex(name);
  if (builtin >= 0) return builtin;
  auto& list = R().legacyGlobals;
  for (size_t i = 0; i < list.size(); ++i)
    if (*list[i] == name) return static_cast<int>(i) + VARIABLE_ID_BASE;
  list.push_back(std::make_unique<std::string>(name));
  return static_cast<int>(list.size()) - 1 + VARIABLE_ID_BASE;
}

int Code_Variable_FindAlloc(const char* name) {
  if (!name) return -1;
  const int mapped = MapGet(name);
  if (mapped >= 0) return mapped;
  auto& names = R().instanceNames;
  // The first gap is used before the list grows: with slots 0, 1 and 3 taken, the new name goes to
  // 2.
  size_t slot = 0;
  while (slot < names.size() && names[slot]) ++slot;
  StoreAt(static_cast<int>(slot), name);
  MapSet(name, static_cast<int>(slot) + VARIABLE_ID_BASE);
  return static_cast<int>(slot) + VARIABLE_ID_BASE;
}

// Asks the map alone; Code_Variable_Lookup is the one that tries built-in names first.
int Code_Variable_Find(const char* name) { return name ? MapGet(name) : -1; }

// Ids do not depend on the object, so it is ignored.
int Code_Variable_FindForObject(const void*, const char* name) { return Code_Variable_Find(name); }

// The result belongs to the registry or the built-in table, so callers must not free it. It can be
// null for an empty instance slot, while other failed lookups past the built-in range give
// kUnknown.
const char* Code_Variable_Name(const char* codeName, int kind, int id) {
  Registry& r = R();
  if (id < VARIABLE_ID_BASE) {
    return Variable_BuiltIn_GetName(id);
  }
  const int index = id - VARIABLE_ID_BASE;
  if (!g_NewCodeFormat) {
    if (static_cast<size_t>(index) < r.legacyGlobals.size()) return r.legacyGlobals[index]->c_str();
    return kUnknown;
  }
  if (kind == -7 || kind == -12) {
    auto search = [&](const char* code) -> const char* {
      if (!code) return nullptr;
      // A list too short for the index is passed over, so a later list with the same code name can
      // still answer.
      for (const LocalNameTable& t : r.locals)
        if (t.codeName == code && static_cast<size_t>(index) < t.names.size()) return t.names[index].c_str();
      return nullptr;
    };
    if (const char* n = search(codeName)) return n;
    if (g_ScriptObjectLibrary && codeName) {
      const CScript* script = Script_FindByName(codeName);
      if (script && script->m_name) {
        // Lists may be stored under the prefixed code name, so a script found as "move" is tried
        // again as "tsl_Script_move".
        const std::string alt = std::string("tsl_Script_") + script->m_name;
        if (const char* n = search(alt.c_str())) return n;
      }
    }
    return kUnknown;
  }
  if (kind == -5 || kind == -6 || kind == -9 || kind == -1 || kind == -11 || kind > 100000) {
    if (static_cast<size_t>(index) < r.instanceNames.size()) {
      const Name& n = r.instanceNames[index];
      return n ? n->c_str() : nullptr;
    }
    // Ids kept in the map alone have no slot and are found here, newest entry first.
    for (auto it = r.mapOrder.rbegin(); it != r.mapOrder.rend(); ++it) {
      // Only entries still current in the map name an id.
      if (it->second == id && MapGet(it->first.c_str()) == id) return it->first.c_str();
    }
    return kUnknown;
  }
  return kUnknown;
}

bool Code_Variable_LoadLocalNames(const uint8_t* section, uint32_t length) {
  auto u32 = [&](uint32_t at, uint32_t* out) {
    // Subtracting from length, and not adding to the offset, keeps a huge offset from wrapping
    // past the test. With length 10 the last offset allowed is 6.
    if (length < 4 || at > length - 4) return false;
    *out = uint32_t(section[at]) | uint32_t(section[at + 1]) << 8 | uint32_t(section[at + 2]) << 16 |
           uint32_t(section[at + 3]) << 24;
    return true;
  };
  uint32_t functions = 0;
  if (!u32(0, &functions)) return GameData_Fail("the function chunk's local-variable lists are cut short");
  uint32_t at = 4;
  for (uint32_t f = 0; f < functions; ++f) {
    uint32_t count = 0, codeNameOffset = 0;
    // The two reads prove that 8 bytes are there, so the subtraction cannot wrap. With length 40
    // and offset 4, at most (40 - 12) / 8 = 3 entries are accepted.
    if (!u32(at, &count) || !u32(at + 4, &codeNameOffset) || count > (length - at - 8) / 8)
      return GameData_Fail("the local-variable list %u lies outside the function chunk", f);
    const char* codeName = nullptr;
    if (!GameData_Text(codeNameOffset, &codeName))
      return GameData_Fail("the local-variable list %u names its code at a bad offset", f);
    at += 8;
    LocalNameTable table;
    table.codeName = codeName ? codeName : "";
    table.names.reserve(count);
    for (uint32_t i = 0; i < count; ++i, at += 8) {
      uint32_t nameOffset = 0;
      const char* name = nullptr;
      // The count check above already covers this read, so its result is not tested.
      u32(at + 4, &nameOffset);
      if (!GameData_Text(nameOffset, &name))
        return GameData_Fail("local variable %u of list %u has a bad name offset", i, f);
      table.names.emplace_back(name ? name : "");
    }
    // Only a complete list is added, but lists read before a failing one stay registered.
    R().locals.push_back(std::move(table));
  }
  return true;
}

int Code_Variable_Lookup(const char* name, int scope) {
  if (!name) return -1;
  const int builtin = BuiltinIndex(name);
  if (builtin >= 0) return builtin;
  if (scope == 1 || scope == 0 || scope == 4) {
    const int mapped = MapGet(name);
    if (mapped >= 0) return mapped;
  }
  // While the VM runs, a name may also be matched against the game's strings, and its position
  // there gives the id: string 12 becomes VARIABLE_ID_BASE + 12.
  if ((scope == 2 || scope == 4) && VM_IsRunning()) {
    for (uint32_t i = 0; i < g_GameData.stringCount; ++i) {
      const char* s = GameData_StringAt(i);
      if (s && std::strcmp(s, name) == 0) return static_cast<int>(i) + VARIABLE_ID_BASE;
    }
  }
  return -1;
}

void Code_Variable_Free() {}

void Code_Variable_AddGlobalName(const char* name) {
  // A null name is stored as empty text, so positions stay in step with the ids and no entry is
  // null.
  R().globalNames.push_back(std::make_unique<std::string>(name ? name : ""));
}

int Code_Variable_GlobalNameCount() { return static_cast<int>(R().globalNames.size()); }

const char* Code_Variable_GlobalName(int i) {
  auto& g = R().globalNames;
  return (i >= 0 && static_cast<size_t>(i) < g.size()) ? g[i]->c_str() : nullptr;
}

int Code_Variable_InstanceNameCount() { return static_cast<int>(R().instanceNames.size()); }

int Code_Variable_IdCount() {
  // Both lists number from VARIABLE_ID_BASE, so the longer one covers the ids of both; ids held by
  // the map alone are not counted.
  return static_cast<int>(std::max(R().instanceNames.size(), R().legacyGlobals.size()));
}

void Code_Variable_ResetForTests() {
  Registry& r = R();
  // Init keeps these two lists, so they are cleared here first.
  r.legacyGlobals.clear();
  r.locals.clear();
  Code_Variable_Init(0, 0, 0);
}
