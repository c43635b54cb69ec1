// The resource family: its built-ins use the asset lookup by name over every
// asset table and the reader of tag-list arguments, which the tags own.
#pragma once

#include "Files/Tags/AssetLookup.h"
#include "Files/Tags/TagManager.h"

// The script object library's resource object: every asset name of objects,
// sounds, paths, timelines, scripts, rooms and shaders with its index, in
// that order (a later kind's name wins).
void Resource_InitScriptObject();
