/*
 * Builds vertex formats element by element and keeps finished ones in a hash table keyed by id. A
 * format is filled through VertexFormat_AddElement, turned into input descriptions by
 * VertexFormat_BuildLayout and then registered, after which the table holds it until it is
 * unregistered or VertexFormat_FreeRecords deletes it.
 */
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

// The id table: 128 chained buckets (bucket = id & 127), a one-entry cache of
// the record last found, and the counter ids are made from (never reused).
constexpr int kBuckets = 128;
VertexFormat* s_buckets[kBuckets] = {};
VertexFormat* s_cache = nullptr;
uint32_t s_counter = 0;

}  // namespace

int VertexFormat_TypeSize(int type) { return Type(type).size; }
GPUFormat VertexFormat_TypeFormat(int type) { return Type(type).format; }

const char* VertexFormat_UsageName(int usage) {
  return (usage >= 0 && usage < VERTEX_USAGE_COUNT) ? kUsageNames[usage] : nullptr;
}

// Elements are packed without padding, each starting where the sizes before it end: three floats,
// a colour and two floats get offsets 0, 12 and 16 and a stride of 24. Inputs built earlier do not
// cover the new element until VertexFormat_BuildLayout runs again.
void VertexFormat_AddElement(VertexFormat* f, int type, int usage, int bit) {
  int offset = 0;
  for (int i = 0; i < f->elementCount; ++i) offset += VertexFormat_TypeSize(f->elements[i].type);
  f->elements = static_cast<VertexElement*>(
      MEM_REALLOC(f->elements, sizeof(VertexElement) * static_cast<size_t>(f->elementCount + 1)));
  f->elements[f->elementCount] = VertexElement{offset, type, usage, bit};
  ++f->elementCount;
  f->bitMask |= bit;
  f->stride = offset + VertexFormat_TypeSize(type);
  // Masking with 31 keeps the shift within the 32-bit word; usage 4 sets 0x10.
  f->usageMask |= static_cast<int32_t>(1u << (static_cast<unsigned>(usage) & 31));
}

void VertexFormat_BuildLayout(VertexFormat* f) {
  if (f->inputs) MEM_FREE(f->inputs);
  f->inputs = nullptr;
  if (f->elementCount <= 0) return;
  f->inputs = static_cast<VertexInputDesc*>(MEM_ALLOC(sizeof(VertexInputDesc) * static_cast<size_t>(f->elementCount)));
  for (int i = 0; i < f->elementCount; ++i) {
    const VertexElement& e = f->elements[i];
    // Repeated usages are told apart by counting earlier elements with the same one, so two
    // texture coordinates get indices 0 and 1.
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
  if (s_cache && s_cache->id == id) return s_cache;
  VertexFormat* f = s_buckets[static_cast<uint32_t>(id) & (kBuckets - 1)];
  while (f && f->id != id) f = f->next;
  // A miss stores null, which simply sends the next lookup to the chain.
  s_cache = f;
  return f;
}

int VertexFormat_Register(VertexFormat* format) {
  if (!format) return 0;
  // A counter of 129 gives id 0x1000081, which falls in bucket 1 (0x81 & 127).
  format->id = static_cast<int32_t>(s_counter++ | VERTEX_FORMAT_USER_BIT);
  VertexFormat*& head = s_buckets[static_cast<uint32_t>(format->id) & (kBuckets - 1)];
  format->next = head;
  head = format;
  return format->id;
}

VertexFormat* VertexFormat_Unregister(int id) {
  // link addresses the pointer that leads to the record, so removing the bucket's head needs no
  // separate case.
  VertexFormat** link = &s_buckets[static_cast<uint32_t>(id) & (kBuckets - 1)];
  while (*link && (*link)->id != id) link = &(*link)->next;
  VertexFormat* f = *link;
  if (!f) return nullptr;
  *link = f->next;
  f->next = nullptr;
  // The caller may delete the record, so no cached pointer to it may remain.
  if (s_cache == f) s_cache = nullptr;
  return f;
}

void VertexFormat_FreeRecords() {
  for (VertexFormat*& head : s_buckets) {
    while (VertexFormat* f = head) {
      // The head moves on before the delete, because f->next cannot be read afterwards; this also
      // leaves the bucket null at the end.
      head = f->next;
      VertexFormat_FreeElements(f);
      delete f;
    }
  }
  s_cache = nullptr;
}
