// The per-kind tables of the resource family and the row form they share:
// a row may be registered always, only in layer mode or only outside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/Function.h"
#include "Platform/EngineSettings.h"

enum class ResourceRowMode : uint8_t { Always, LayerMode, Legacy };

struct ResourceRow {
  const char* name;
  BuiltinRoutine routine;
  int32_t argCount;  // -1: any number
  ResourceRowMode mode = ResourceRowMode::Always;
};

// Adds the rows in table order, skipping those of the other room model.
template <size_t N>
inline void Resource_AddRows(const ResourceRow (&rows)[N]) {
  for (const ResourceRow& row : rows) {
    if (row.mode == ResourceRowMode::LayerMode && !g_LayerMode) continue;
    if (row.mode == ResourceRowMode::Legacy && g_LayerMode) continue;
    Function_Add(row.name, row.routine, row.argCount);
  }
}


// The tables of each asset kind, in the family's registration order.
void Resource_RegisterSpriteRows();
void Resource_RegisterBackgroundRows();
void Resource_RegisterFontRows();
void Resource_RegisterObjectRows();
void Resource_RegisterScriptRows();
void Resource_RegisterSoundRows();
void Resource_RegisterRoomRows();
void Resource_RegisterAssetRows();
void Resource_RegisterTextureGroupRows();
void Resource_RegisterSequenceRows();
void Resource_RegisterAnimCurveRows();

// Prints "unsupported function"; result -1 (the *_add_* and *_replace_* rows
// of other assets).
TESSARO_BUILTIN(F_ResourceUnsupported);
// background_get_name, which the layer family also registers as tileset_get_name.
TESSARO_BUILTIN(F_BackgroundGetName);

// Flushes or prefetches the device copy of a slot that holds a texture.
void Resource_TouchTextureSlot(int32_t slot, bool flush);
// The _multi forms of prefetch and flush: -1 unless args[0] is an array; each
// real entry's index goes to `touch` (false stops the walk, leaving -1), a
// non-real entry is reported and skipped; 0 when every entry was visited.
void Resource_TouchMulti(RValue* result, RValue* args, const char* name, bool flush,
                         bool (*touch)(int32_t index, const char* name, bool flush));
