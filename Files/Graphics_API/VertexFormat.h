// User vertex formats: elements with byte offsets, types and usages, and the
// input-element descriptions built when a format is finished.
#pragma once

#include <cstdint>

#include "Linux/GPU/GPUDevice.h"

// A user format id carries this bit; any other format value is a stride.
constexpr int VERTEX_FORMAT_USER_BIT = 0x1000000;

enum VertexElementType : int {
  VET_FLOAT1 = 1, VET_FLOAT2 = 2, VET_FLOAT3 = 3, VET_FLOAT4 = 4, VET_COLOUR = 5, VET_UBYTE4 = 6,
};
enum VertexUsage : int {
  VU_POSITION = 1, VU_COLOUR = 2, VU_NORMAL = 3, VU_TEXCOORD = 4,
};
constexpr int VERTEX_USAGE_COUNT = 15;

struct VertexElement {
  int32_t offset, type, usage, bit;
};

// The input description of one element: `usage` stands where the semantic
// name goes until a layout is made.
struct VertexInputDesc {
  int32_t usage;
  uint32_t semanticIndex;
  GPUFormat format;
  uint32_t inputSlot;
  uint32_t byteOffset;
};

struct VertexFormat {
  int32_t id = 0;
  int32_t elementCount = 0;
  VertexElement* elements = nullptr;
  int32_t bitMask = 0;
  int32_t stride = 0;
  int32_t usageMask = 0;
  VertexInputDesc* inputs = nullptr;  // elementCount entries once built
  VertexFormat* next = nullptr;       // the id table's chain
};

// Size in bytes and device format of an element type (0 bytes and four floats
// for an unknown type).
int VertexFormat_TypeSize(int type);
GPUFormat VertexFormat_TypeFormat(int type);
// "POSITION", "COLOR", ... for usages 0..14; null outside.
const char* VertexFormat_UsageName(int usage);

void VertexFormat_AddElement(VertexFormat* format, int type, int usage, int bit);
void VertexFormat_BuildLayout(VertexFormat* format);
void VertexFormat_FreeElements(VertexFormat* format);

// The format record for a user id (bit 0x1000000 set), or null when unknown.
VertexFormat* VertexFormat_Get(int id);
// Gives a finished format the next id (a counter with bit 0x1000000; ids are
// never handed out twice in a run) and enters it in the table. Null: 0.
int VertexFormat_Register(VertexFormat* format);
// Takes the format of an id out of the table (the caller owns it again); null
// when the id names none.
VertexFormat* VertexFormat_Unregister(int id);
// Deletes every record in the table (allocated with new) with its elements.
void VertexFormat_FreeRecords();
