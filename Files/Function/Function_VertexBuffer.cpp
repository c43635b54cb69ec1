// The vertex_* built-ins: creation and deletion, begin and end, the element
// writers in a checked and a fast set (release mode), submit and freeze.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Shader.h"
#include "Files/Graphics_API/GR_SurfaceBuffer.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/GR_VertexBuffer.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Platform/GameData.h"
#include "Platform/Console.h"


namespace {

// Lets scripts create, fill, draw and freeze vertex buffers. A buffer takes elements while
// m_WritingFormat is not -1 and can be submitted once m_DataFormat is not -1. Each Writer ties a
// script name to a kind of format element and a conversion, and one macro list turns it into a
// checked and a fast built-in. The checked set follows the current vertex in m_WrittenMask, the
// fast set in m_ElementCounter; both advance m_UsedBytes and m_VertexCount. Submit copies unfrozen
// data into batch memory and draws frozen data from its device buffer. Vertex_RegisterFunctions
// enters the built-ins under their script names.
constexpr uint32_t kDefaultSize = 32768;
// Lower bound for the two creators that take their size from the script or from a source buffer,
// so that a request for 0 bytes still gets a block.
constexpr uint32_t kMinimumSize = 256;

void SetReal(RValue* result, double d) {
  // The old value is released first, which lets a built-in set a failure result at its start and
  // overwrite it on success.
  RValue_Free(result);
  RValue_SetReal(result, d);
}

// ---------------------------------------------------------------------------
// Element values: the bytes a writer stores, converted from its arguments.
struct ElementBytes {
  // Sixteen bytes fit the largest element written here, four floats. A wider writer needs a larger
  // array.
  uint8_t bytes[16];
  uint32_t size;
};

ElementBytes Floats(RValue* args, int n) {
  // Argument 0 is the buffer, so values start at argument 1. With n = 3 the floats land at bytes
  // 0, 4 and 8 and the size is 12; n must not exceed 4.
  ElementBytes e{};
  for (int i = 0; i < n; ++i) {
    const float f = Arg_GetFloat(args, 1 + i);
    std::memcpy(e.bytes + 4 * i, &f, 4);
  }
  e.size = static_cast<uint32_t>(4 * n);
  return e;
}

ElementBytes Word(uint32_t word) {
  ElementBytes e{};
  std::memcpy(e.bytes, &word, 4);
  e.size = 4;
  return e;
}

// The colour's low 24 bits with alpha x 255 (truncated, kept to 0..255) on top.
ElementBytes ColourWithAlpha(RValue* args) {
  const uint32_t colour = Arg_GetUint32(args, 1) & 0xFFFFFFu;
  const double a = Arg_GetReal(args, 2) * 255.0;
  // Alpha 0.5 gives 127.5 and is stored as 127, 2.0 is held at 255, and a negative or NaN alpha
  // fails both comparisons and becomes 0. The range tests come before the cast because converting
  // an out-of-range double to uint32_t is undefined.
  const uint32_t alpha = a > 255.0 ? 255u : a >= 0.0 ? static_cast<uint32_t>(a) : 0u;
  return Word(colour | alpha << 24);
}

ElementBytes UnsignedBytes(RValue* args) {
  ElementBytes e{};
  // The cast keeps the low 8 bits and does not clamp: 300 is stored as 44.
  for (int i = 0; i < 4; ++i) e.bytes[i] = static_cast<uint8_t>(Arg_GetUint32(args, 1 + i));
  e.size = 4;
  return e;
}

// What a writer looks for in the format: an element of this type (and,
// for the usage writers, this usage).
struct Writer {
  const char* name;
  int32_t usage;  // 0: any usage
  int32_t type;
  // Counts the buffer argument too, so vertex_float4 expects 5.
  int32_t argc;
  ElementBytes (*values)(RValue* args);
};

const Writer kPosition{"vertex_position", VU_POSITION, VET_FLOAT2, 3, [](RValue* a) { return Floats(a, 2); }};
const Writer kPosition3d{"vertex_position_3d", VU_POSITION, VET_FLOAT3, 4, [](RValue* a) { return Floats(a, 3); }};
const Writer kColour{"vertex_colour", VU_COLOUR, VET_COLOUR, 3, ColourWithAlpha};
const Writer kColor{"vertex_color", VU_COLOUR, VET_COLOUR, 3, ColourWithAlpha};
const Writer kArgb{"vertex_argb", VU_COLOUR, VET_COLOUR, 2, [](RValue* a) { return Word(Arg_GetUint32(a, 1)); }};
const Writer kTexcoord{"vertex_texcoord", VU_TEXCOORD, VET_FLOAT2, 3, [](RValue* a) { return Floats(a, 2); }};
const Writer kNormal{"vertex_normal", VU_NORMAL, VET_FLOAT3, 4, [](RValue* a) { return Floats(a, 3); }};
// With usage 0 the type alone decides: vertex_float3 fills the first unwritten FLOAT3 element, be
// it a position, a normal or something else.
const Writer kFloat1{"vertex_float1", 0, VET_FLOAT1, 2, [](RValue* a) { return Floats(a, 1); }};
const Writer kFloat2{"vertex_float2", 0, VET_FLOAT2, 3, [](RValue* a) { return Floats(a, 2); }};
const Writer kFloat3{"vertex_float3", 0, VET_FLOAT3, 4, [](RValue* a) { return Floats(a, 3); }};
const Writer kFloat4{"vertex_float4", 0, VET_FLOAT4, 5, [](RValue* a) { return Floats(a, 4); }};
const Writer kUbyte4{"vertex_ubyte4", 0, VET_UBYTE4, 5, UnsignedBytes};

// ---------------------------------------------------------------------------
// Checked writers: each element goes to its offset in the format.
void CheckedWrite(const Writer& w, RValue* result, int32_t argc, RValue* args) {
  // Reports its own error when it returns null, so there is nothing to add here.
  Buffer_Vertex* vb = VertexBuffer_GetForWrite(result, argc, args, w.argc);
  if (!vb) return;
  const VertexFormat* f = VertexFormat_Get(vb->m_WritingFormat);
  if (!f || f->stride <= 0) {
    Error_Report("VERTEX BUILDER: vertex format invalid\n\n");
    return;
  }
  // Room for the whole vertex, whatever happened to the format since begin.
  if (!VertexBuffer_EnsureBytes(vb, static_cast<uint32_t>(f->stride))) return;
  const VertexElement* element = nullptr;
  bool passedOver = false;
  for (int32_t i = 0; i < f->elementCount; ++i) {
    const VertexElement& e = f->elements[i];
    if (e.type != w.type || (w.usage != 0 && e.usage != w.usage)) continue;
    // Skipping written elements is what lets a format repeat one: with two FLOAT2 texture
    // coordinates, the first vertex_texcoord of a vertex fills the first and the second call fills
    // the second.
    if (vb->m_WrittenMask & static_cast<uint32_t>(e.bit)) {
      passedOver = true;
      continue;
    }
    element = &e;
    break;
  }
  if (!element) {
    // Tells a format that lacks the element from one whose matching elements are already filled
    // for this vertex, which means another element is still missing.
    Error_Report(passedOver ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                            : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return;
  }
  const ElementBytes value = w.values(args);
  vb->m_WrittenMask |= static_cast<uint32_t>(element->bit);
  if (w.usage != 0) {
    // Looks only at elements declared before this one. Being out of order earns a warning and no
    // more, because the value goes to its own offset whatever the call order.
    for (const VertexElement* e = f->elements; e != element; ++e)
      if (!(vb->m_WrittenMask & static_cast<uint32_t>(e->bit)))
        g_DebugConsole->Output(
            "warning - %s - vertex buffer is being filled out of order, should be filled in same order as format "
            "declaration\n",
            Function_RunningName());
  }
  // An element that would reach past the vertex is not copied: offset 8 with 8 bytes in a stride
  // of 12 would end at 16. Its bit is already set, so the vertex can still complete.
  if (element->offset >= 0 && static_cast<uint32_t>(element->offset) + value.size <= static_cast<uint32_t>(f->stride))
    std::memcpy(vb->m_pData + vb->m_UsedBytes + element->offset, value.bytes, value.size);
  // The vertex counts only when every bit of the format is present. Until then m_UsedBytes stays
  // at the start of the vertex, which is the base the element offsets are added to.
  if ((vb->m_WrittenMask & static_cast<uint32_t>(f->bitMask)) == static_cast<uint32_t>(f->bitMask)) {
    vb->m_WrittenMask = 0;
    ++vb->m_VertexCount;
    vb->m_UsedBytes += static_cast<uint32_t>(f->stride);
  }
}

// Fast writers: elements appended in call order, no checks that cost; a call
// that could not write safely (no buffer, frozen, outside begin/end) is ignored.
void FastWrite(const Writer& w, RValue* args) {
  Buffer_Vertex* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb || vb->m_Frozen || vb->m_WritingFormat == -1) return;
  const ElementBytes value = w.values(args);
  const VertexFormat* f = VertexFormat_Get(vb->m_WritingFormat);
  // A format that cannot be found counts as 0 bytes, so the request below still covers the element
  // itself.
  const uint32_t stride = f && f->stride > 0 ? static_cast<uint32_t>(f->stride) : 0;
  // A whole vertex and this element: an element larger than the format's
  // vertex cannot write past the block.
  if (!VertexBuffer_EnsureBytes(vb, stride + value.size)) return;
  std::memcpy(vb->m_pData + vb->m_UsedBytes, value.bytes, value.size);
  // Here m_UsedBytes moves with each element and not once per vertex as in CheckedWrite, so the
  // calls must follow the format's order for the layout to come out right.
  vb->m_UsedBytes += value.size;
  // Vertices are counted by number of calls, whatever was written: with three elements per vertex,
  // every third call completes one.
  if (++vb->m_ElementCounter >= vb->m_ElementsPerVertex) {
    ++vb->m_VertexCount;
    vb->m_ElementCounter = 0;
  }
}

// The one list of writers. It is expanded once to define the functions and again to fill
// kSwitchable, so a new writer added here reaches both, but its row in kVertexRows is written by
// hand.
#define WRITERS(X) \
  X(Position, kPosition) X(Position3d, kPosition3d) X(Colour, kColour) X(Color, kColor) X(Argb, kArgb) \
  X(Texcoord, kTexcoord) X(Normal, kNormal) X(Float1, kFloat1) X(Float2, kFloat2) X(Float3, kFloat3) \
  X(Float4, kFloat4) X(Ubyte4, kUbyte4)

#define DEFINE_WRITERS(Name, def)                                                  \
  TESSARO_BUILTIN(F_Vertex##Name) { CheckedWrite(def, result, argc, args); }        \
  TESSARO_BUILTIN(F_Vertex##Name##Fast) { FastWrite(def, args); }
WRITERS(DEFINE_WRITERS)
#undef DEFINE_WRITERS

// ---------------------------------------------------------------------------
// A texture reference: -1 for none, a texture slot in use, or a texture-page
// entry (a pointer value) inside the loaded data file whose slot is in use.
// False for anything else: no other value is ever read as an entry.
bool ResolveTexture(const RValue* v, GR_D3DTexture** texture) {
  *texture = nullptr;
  switch (v->Kind()) {
    case VALUE_PTR: {
      const auto at = reinterpret_cast<uintptr_t>(v->ptr);
      const auto first = reinterpret_cast<uintptr_t>(g_GameData.data);
      // The size test has to come before the subtraction, which would wrap for a block smaller
      // than one entry. The last start accepted leaves exactly one whole entry inside the data.
      if (!g_GameData.data || at < first || g_GameData.size < sizeof(TPageEntry) ||
          at - first > g_GameData.size - sizeof(TPageEntry))
        return false;
      TPageEntry entry;
      // Copied out because the address need not be aligned for a TPageEntry.
      std::memcpy(&entry, v->ptr, sizeof entry);
      if (!GR_Texture_Exists(entry.tp)) return false;
      *texture = GR_Texture_Get(entry.tp);
      return true;
    }
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64: {
      const double d = RValue_ToReal(v);
      // Succeeds with a null texture, which is how "no texture" differs from an illegal one.
      if (d == -1.0) return true;
      // Written as a negated range so that NaN is refused as well. The upper bound of 2^31 keeps
      // the cast to int defined, and the floor test refuses fractions such as 2.5.
      if (!(d >= 0.0 && d < 2147483648.0) || d != std::floor(d)) return false;
      const int slot = static_cast<int>(d);
      if (!GR_Texture_Exists(slot)) return false;
      *texture = GR_Texture_Get(slot);
      return true;
    }
    default:
      return false;
  }
}

bool ShaderIsCurrent(int32_t format) {
  // The call needs somewhere to put these, but only its return value matters here.
  bool hasProgram = false;
  GPUShader* vs = nullptr;
  GPUShader* ps = nullptr;
  GPUInputLayout* layout = nullptr;
  return Shader_CurrentForDraw(format, &hasProgram, &vs, &ps, &layout);
}

// Used to cut batches at whole primitives. Strips and fans would get 1, but Submit returns before
// asking for them.
int32_t VerticesPerPrimitive(int32_t prim) { return prim == PR_LINELIST ? 2 : prim == PR_TRIANGLELIST ? 3 : 1; }

void Submit(Buffer_Vertex* vb, int32_t prim, GR_D3DTexture* texture, bool checked) {
  const VertexFormat* f = VertexFormat_Get(vb->m_DataFormat);
  // Comes before the format checks because this path relies on the stride of the device buffer and
  // not on `f`.
  if (vb->m_Frozen) {
    // Fans are not drawn from a device buffer; the data is gone.
    GR_DynVB* device = vb->m_pDeviceBuffer;
    if (prim == PR_TRIANGLEFAN || !device || !device->buffer || device->stride <= 0) return;
    // Never draws more than the device buffer holds: 1000 bytes at stride 24 allow 41 vertices,
    // even if m_VertexCount says 50.
    const int32_t count =
        static_cast<int32_t>(std::min<int64_t>(vb->m_VertexCount, device->size / static_cast<uint32_t>(device->stride)));
    // Vertices batched earlier have to go out before this direct draw, or the drawing order would
    // change.
    GR_FlushBatch();
    GR_DrawVertexBuffer(prim, count, 0, vb->m_DataFormat, texture, device);
    return;
  }
  if (!f || f->stride <= 0) {
    if (checked) Error_Report("vertex_submit: vertex format invalid");
    return;
  }
  // Without a matching shader, the format must at least carry a position and a colour.
  if (!ShaderIsCurrent(vb->m_DataFormat) && !GR_FormatHasPositionColour(f->usageMask)) {
    if (checked)
      Error_Report(
          "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and "
          "colour)");
    return;
  }
  const int64_t stride = f->stride;
  const int32_t count = VertexBuffer_DataVertices(vb, f);
  // Data below both limits goes out in one piece, for any primitive type. With a count of 0 there
  // is nothing to copy.
  if (stride * count < static_cast<int64_t>(GR_GetDynVBMinSize()) && count < GR_GetMaxBatchVerts()) {
    void* p = GR_AllocVerts(prim, texture, vb->m_DataFormat, count);
    if (p && count > 0) std::memcpy(p, vb->m_pData, static_cast<size_t>(stride * count));
    return;
  }
  // Only lists can be cut up. In a strip or fan, later primitives reuse earlier vertices, which
  // would be missing from the next piece.
  if (prim != PR_POINTLIST && prim != PR_LINELIST && prim != PR_TRIANGLELIST) return;
  const int32_t per = VerticesPerPrimitive(prim);
  int64_t most = std::min<int64_t>(GR_GetDynVBMinSize() / stride, GR_GetMaxBatchVerts());
  // Rounds down to whole primitives, so no triangle or line is split between two pieces: a limit
  // of 1000 becomes 999 for triangles.
  most -= most % per;
  if (most <= 0) return;
  for (int64_t first = 0; first < count;) {
    int64_t n = std::min<int64_t>(count - first, most);
    // The last piece is rounded as well. With 2500 triangle-list vertices and pieces of 999, the
    // loop sends 999, 999 and 501; the one vertex left rounds to 0 and ends the loop.
    n -= n % per;
    if (n <= 0) break;
    void* p = GR_AllocVerts(prim, texture, vb->m_DataFormat, static_cast<int>(n));
    if (!p) break;
    std::memcpy(p, vb->m_pData + first * stride, static_cast<size_t>(n * stride));
    first += n;
  }
}

TESSARO_BUILTIN(F_VertexSubmit) {
  SetReal(result, -1);
  if (argc != 3) return Error_Report("vertex_submit: Illegal argument count");
  Buffer_Vertex* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb) return Error_Report("vertex_submit: Illegal vertex buffer specified.");
  if (vb->m_DataFormat == -1) return Error_Report("vertex_submit: Must finish with vertex_end() before submitting.");
  const int32_t prim = Arg_GetInt32(args, 1);
  // A frozen buffer stops at strips, since Submit has no way to draw a fan from a device buffer.
  if (prim < PR_POINTLIST || prim > (vb->m_Frozen ? PR_TRIANGLESTRIP : PR_TRIANGLEFAN))
    return Error_Report("vertex_submit: Primitive type error.");
  GR_D3DTexture* texture;
  if (!ResolveTexture(&args[2], &texture)) return Error_Report("vertex_submit: Illegal texture specified.");
  Submit(vb, prim, texture, true);
}

TESSARO_BUILTIN(F_VertexSubmitFast) {
  SetReal(result, -1);
  Buffer_Vertex* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  const int32_t prim = Arg_GetInt32(args, 1);
  // Lets a fan through even for a frozen buffer; Submit itself returns without drawing it.
  if (!vb || vb->m_DataFormat == -1 || prim < PR_POINTLIST || prim > PR_TRIANGLEFAN) return;
  GR_D3DTexture* texture;
  // Where vertex_submit reports an error, this draws without a texture.
  if (!ResolveTexture(&args[2], &texture)) texture = nullptr;
  Submit(vb, prim, texture, false);
}

TESSARO_BUILTIN(F_VertexFreeze) {
  SetReal(result, -1);
  if (argc != 1) return Error_Report("vertex_freeze: Illegal argument count");
  Buffer_Vertex* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb || vb->m_Frozen) return Error_Report("vertex_freeze: Illegal vertex buffer specified.");
  // Freezing is refused while a format is still open for writing.
  if (vb->m_WritingFormat != -1) return Error_Report("vertex_freeze: must end the vertex builder first");
  VertexBuffer_Freeze(vb);
}

TESSARO_BUILTIN(F_VertexFreezeFast) {
  SetReal(result, -1);
  Buffer_Vertex* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (vb && !vb->m_Frozen) VertexBuffer_Freeze(vb);
}

// ---------------------------------------------------------------------------
TESSARO_BUILTIN(F_VertexCreateBuffer) {
  SetReal(result, -1);
  if (argc != 0) return Error_Report("vertex_create_buffer: Illegal argument count");
  SetReal(result, VertexBuffer_Create(kDefaultSize));
}

TESSARO_BUILTIN(F_VertexCreateBufferExt) {
  SetReal(result, -1);
  // A request for 100 bytes gets 256.
  SetReal(result, VertexBuffer_Create(std::max(Arg_GetUint32(args, 0), kMinimumSize)));
}

TESSARO_BUILTIN(F_VertexCreateBufferFromBuffer) {
  SetReal(result, -1);
  if (argc != 2) return Error_Report("vertex_create_buffer_from_buffer: Illegal argument count");
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (!buffer) return Error_Report("vertex_create_buffer_from_buffer: specified buffer doesn't exists");
  const int32_t format = Arg_GetInt32(args, 1);
  const VertexFormat* f = VertexFormat_Get(format);
  if (!f || f->stride <= 0) return Error_Report("vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
  // An unused or unallocated source counts as 0 bytes, which gives an empty vertex buffer and not
  // an error.
  const uint32_t used = buffer->m_UsedSize > 0 && buffer->m_pData ? static_cast<uint32_t>(buffer->m_UsedSize) : 0;
  const int32_t index = VertexBuffer_Create(std::max(kMinimumSize, used));
  Buffer_Vertex* vb = VertexBuffer_Get(index);
  if (!vb) return Error_Report("vertex_create_buffer_from_buffer: could not create vertex buffer");
  if (used > 0) std::memcpy(vb->m_pData, buffer->m_pData, used);
  // With the data format set and no writing format, the new buffer can be submitted at once, with
  // no vertex_begin or vertex_end.
  vb->m_DataFormat = format;
  vb->m_WritingFormat = -1;
  vb->m_UsedBytes = used;
  // Only whole vertices count: 100 bytes at stride 24 make 4 vertices, although m_UsedBytes keeps
  // all 100.
  vb->m_VertexCount = static_cast<int32_t>(used / static_cast<uint32_t>(f->stride));
  vb->m_ElementsPerVertex = f->elementCount;
  SetReal(result, index);
}

TESSARO_BUILTIN(F_VertexCreateBufferFromBufferExt) {
  SetReal(result, -1);
  if (argc != 4) return Error_Report("vertex_create_buffer_from_buffer_ext: Illegal argument count");
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (!buffer) return Error_Report("vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists");
  const int32_t format = Arg_GetInt32(args, 1);
  const VertexFormat* f = VertexFormat_Get(format);
  if (!f || f->stride <= 0)
    return Error_Report("vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");
  const int32_t offset = Arg_GetInt32(args, 2);
  const int32_t count = Arg_GetInt32(args, 3);
  // A negative count, or more bytes than one block can hold, makes nothing.
  const int64_t length = int64_t{count} * f->stride;
  // The product was taken in 64 bits, so the comparison sees the true length. An index of -1 is
  // meant to find no buffer and so end in the error below.
  const int32_t index = count >= 0 && length <= INT32_MAX ? VertexBuffer_Create(static_cast<uint32_t>(length)) : -1;
  Buffer_Vertex* vb = VertexBuffer_Get(index);
  if (!vb) return Error_Report("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
  if (length > 0)
    Buffer_CopyMemoryRegion(vb->m_pData, static_cast<int32_t>(length), buffer->m_pData, buffer->m_Size, offset,
                            static_cast<int32_t>(length), 0, false, buffer->m_Type == BUFFER_WRAP);
  vb->m_DataFormat = format;
  vb->m_WritingFormat = -1;
  vb->m_UsedBytes = static_cast<uint32_t>(length);
  vb->m_VertexCount = count;
  vb->m_ElementsPerVertex = f->elementCount;
  SetReal(result, index);
}

TESSARO_BUILTIN(F_VertexDeleteBuffer) {
  SetReal(result, -1);
  const uint32_t index = Arg_GetUint32(args, 0);
  // Read as unsigned, an index above INT32_MAX would turn negative in the cast, so it is refused
  // first.
  if (index > INT32_MAX || !VertexBuffer_Delete(static_cast<int32_t>(index)))
    Error_Report("vertex_delete_buffer: Invalid vertex buffer specified");
}

TESSARO_BUILTIN(F_VertexBegin) { VertexBuffer_Begin(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
TESSARO_BUILTIN(F_VertexEnd) { VertexBuffer_End(Arg_GetInt32(args, 0)); }

TESSARO_BUILTIN(F_VertexGetNumber) {
  // An unknown buffer leaves 0 here, not the -1 that most built-ins in this family start from.
  SetReal(result, 0);
  const Buffer_Vertex* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb) return Error_Report("vertex_get_number: specified vertex buffer doesn't exists");
  SetReal(result, vb->m_VertexCount);
}

TESSARO_BUILTIN(F_VertexGetBufferSize) {
  SetReal(result, -1);
  const Buffer_Vertex* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb) return Error_Report("Vertex Buffer index is out of range");
  // This is the size of the allocated block, not the bytes written so far.
  SetReal(result, vb->m_Capacity);
}

// The buffer family's copies to and from surfaces and vertex buffers.
constexpr BuiltinRow kBufferDeviceRows[] = {
    {"buffer_get_surface", &F_BufferGetSurface, 5},
    {"buffer_set_surface", &F_BufferSetSurface, 5},
    {"buffer_create_from_vertex_buffer", &F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", &F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", &F_BufferCopyFromVertexBuffer, 5},
};

// The last column is the argument count and includes the buffer, so a writer's row has to agree
// with the argc of its Writer.
constexpr BuiltinRow kVertexRows[] = {
    {"vertex_create_buffer", &F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", &F_VertexCreateBufferExt, 1},
    {"vertex_create_buffer_from_buffer", &F_VertexCreateBufferFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", &F_VertexCreateBufferFromBufferExt, 4},
    {"vertex_delete_buffer", &F_VertexDeleteBuffer, 1},
    {"vertex_begin", &F_VertexBegin, 2},
    {"vertex_end", &F_VertexEnd, 1},
    {"vertex_position", &F_VertexPosition, 3},
    {"vertex_position_3d", &F_VertexPosition3d, 4},
    {"vertex_colour", &F_VertexColour, 3},
    {"vertex_color", &F_VertexColor, 3},
    {"vertex_argb", &F_VertexArgb, 2},
    {"vertex_texcoord", &F_VertexTexcoord, 3},
    {"vertex_normal", &F_VertexNormal, 4},
    {"vertex_float1", &F_VertexFloat1, 2},
    {"vertex_float2", &F_VertexFloat2, 3},
    {"vertex_float3", &F_VertexFloat3, 4},
    {"vertex_float4", &F_VertexFloat4, 5},
    {"vertex_ubyte4", &F_VertexUbyte4, 5},
    {"vertex_submit", &F_VertexSubmit, 3},
    {"vertex_freeze", &F_VertexFreeze, 1},
    {"vertex_get_number", &F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", &F_VertexGetBufferSize, 1},
};

// The built-ins whose implementation release mode swaps: {checked, fast}.
struct Switchable {
  const char* name;
  BuiltinRoutine checked, fast;
};
// Ends in a comma of its own, which is why the rows after WRITERS(SWITCHABLE) follow it directly.
#define SWITCHABLE(Name, def) {def.name, &F_Vertex##Name, &F_Vertex##Name##Fast},
const Switchable kSwitchable[] = {
    WRITERS(SWITCHABLE){"vertex_submit", &F_VertexSubmit, &F_VertexSubmitFast},
    {"vertex_freeze", &F_VertexFreeze, &F_VertexFreezeFast},
};
#undef SWITCHABLE

}  // namespace

// ---------------------------------------------------------------------------
Buffer_Vertex* VertexBuffer_GetForWrite(RValue* result, int32_t argc, RValue* args, int32_t expected) {
  // Set before any check, so a refused write still leaves 0 as the result.
  SetReal(result, 0);
  if (argc != expected) {
    Error_Report("VERTEX BUILDER: Illegal argument count");
    return nullptr;
  }
  Buffer_Vertex* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb || vb->m_Frozen) {
    Error_Report("VERTEX BUILDER: Illegal vertex buffer specified.");
    return nullptr;
  }
  if (vb->m_WritingFormat == -1) {
    Error_Report("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return nullptr;
  }
  // An empty mask means that no element of the current vertex is written yet, so room is asked for
  // once per vertex and not on each element.
  if (vb->m_WrittenMask == 0) VertexBuffer_EnsureRoom(vb);
  return vb;
}

// The writers, vertex_submit and vertex_freeze switch to their fast twins in
// release mode (SetReleaseMode).
void Vertex_RegisterFunctions() {
  Function_AddRows(kBufferDeviceRows);
  Function_AddRows(kVertexRows);
  // The names repeat ones from kVertexRows, so each fast routine is tied to the script name of its
  // checked twin. The fast routines do not look at argc.
  for (const Switchable& s : kSwitchable) Function_AddUnguarded(s.name, s.fast);
}
