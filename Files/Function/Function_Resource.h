// The resource family: its built-ins use the asset lookup by name over every
// asset table and the reader of tag-list arguments, which the tags own.
#pragma once

#include "Files/Tags/AssetLookup.h"
#include "Files/Tags/TagManager.h"
