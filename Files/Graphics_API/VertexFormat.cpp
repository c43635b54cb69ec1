#include "Files/Graphics_API/VertexFormat.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

struct TypeInfo {
  int size;
  GPUFormat format;
};

constexpr TypeInfo kTypes[] = {
    {0, GPUFormat::R32G32B32A32_Float},   // unknown
    {4, GPUFormat::R32_Float},            // 1 one float
    {8, GPUFormat::R32G32_Float},         // 2 two floats
    {12, GPUFormat::R32G32B32_Float},     // 3 three floats
    {16, GPUFormat::R32G32B32A32_Float},  // 4 four floats
    {4, GPUFormat::R8G8B8A8_UNorm},       // 5 colour
    {4, static_cast<GPUFormat>(30)},      // 6 four unsigned bytes (R8G8B8A8_UINT)
};

const char* const kUsageNames[VERTEX_USAGE_COUNT] = {
    "INVALID", "POSITION", "COLOR", "NORMAL", "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES", "PSIZE",
    "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG", "DEPTH", "SAMPLE",
};

const TypeInfo& Type(int type) { return (type >= 1 && type <= 6) ? kTypes[type] : kTypes[0]; }

// Id table: index i holds the format of id 0x1000000 | i.
VertexFormat** s_formats = nullptr;
int s_formatCount = 0;

}  // namespace

int VertexFormat_TypeSize(int type) { return Type(type).size; }
GPUFormat VertexFormat_TypeFormat(int type) { return Type(type).format; }

const char* VertexFormat_UsageName(int usage) {
  return (usage >= 0 && usage < VERTEX_USAGE_COUNT) ? kUsageNames[usage] : nullptr;
}

void VertexFormat_AddElement(VertexFormat* f, int type, int usage, int bit) {
  int offset = 0;
  for (int i = 0; i < f->elementCount; ++i) offset += VertexFormat_TypeSize(f->elements[i].type);
  f->elements = static_cast<VertexElement*>(
      MEM_REALLOC(f->elements, sizeof(VertexElement) * static_cast<size_t>(f->elementCount + 1)));
  f->elements[f->elementCount] = VertexElement{offset, type, usage, bit};
  ++f->elementCount;
  f->bitMask |= bit;
  f->stride = offset + VertexFormat_TypeSize(type);
  f->usageMask |= static_cast<int32_t>(1u << (static_cast<unsigned>(usage) & 31));
}

void VertexFormat_BuildLayout(VertexFormat* f) {
  if (f->inputs) MEM_FREE(f->inputs);
  f->inputs = nullptr;
  if (f->elementCount <= 0) return;
  f->inputs = static_cast<VertexInputDesc*>(MEM_ALLOC(sizeof(VertexInputDesc) * static_cast<size_t>(f->elementCount)));
  for (int i = 0; i < f->elementCount; ++i) {
    const VertexElement& e = f->elements[i];
    uint32_t index = 0;
    for (int j = 0; j < i; ++j)
      if (f->elements[j].usage == e.usage) ++index;
    f->inputs[i] = VertexInputDesc{e.usage, index, VertexFormat_TypeFormat(e.type), 0, static_cast<uint32_t>(e.offset)};
  }
}

void VertexFormat_FreeElements(VertexFormat* f) {
  if (f->elements) MEM_FREE(f->elements);
  if (f->inputs) MEM_FREE(f->inputs);
  f->elements = nullptr;
  f->inputs = nullptr;
  f->elementCount = 0;
}

VertexFormat* VertexFormat_Get(int id) {
  if (!(id & VERTEX_FORMAT_USER_BIT)) return nullptr;
  const int index = id & ~VERTEX_FORMAT_USER_BIT;
  if (index < 0 || index >= s_formatCount) return nullptr;
  return s_formats[index];
}

int VertexFormat_Register(VertexFormat* format) {
  if (!format) return 0;
  int index = 0;
  while (index < s_formatCount && s_formats[index]) ++index;
  if (index == s_formatCount) {
    s_formats = static_cast<VertexFormat**>(MEM_REALLOC(s_formats, sizeof(VertexFormat*) * static_cast<size_t>(s_formatCount + 1)));
    ++s_formatCount;
  }
  s_formats[index] = format;
  return VERTEX_FORMAT_USER_BIT | index;
}

void VertexFormat_Unregister(int id) {
  if (VertexFormat_Get(id)) s_formats[id & ~VERTEX_FORMAT_USER_BIT] = nullptr;
}
