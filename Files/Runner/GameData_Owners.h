// What the data-file loader asks of the engine's asset owners: the resets of
// the full pass, the effects of the header and one handler per chunk. Each
// owner declares its own in its header; this gathers them for the loader.
#pragma once

#include <cstdint>

#include "Files/Function/Function_Families.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Script/Script.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/FrameTimer.h"

// A chunk handler: the chunk's data (length bytes, wholly inside the file) and the
// file block. False fails the load.
using ChunkHandler = bool (*)(uint8_t* chunk, uint32_t length, uint8_t* data);
