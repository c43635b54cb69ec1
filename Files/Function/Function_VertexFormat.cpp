// The vertex_format_* built-ins: one format under construction at a time;
// ending it gives the format its id in the table.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/VertexFormat.h"

namespace {


// Script calls assemble a vertex format here, one element at a time. The begin call allocates it
// in s_building, the add calls append elements, and the end call registers it, builds its layout
// and returns its id. These calls share s_building and s_nextBit, so they have to come in that
// order, and a second begin is refused until the first format has ended.
VertexFormat* s_building = nullptr;
// Bit given to the next element. It doubles with each add: elements get 1, 2, 4 and so on, the
// 32nd gets 0x80000000, and the next shift leaves 0.
uint32_t s_nextBit = 0;

void AddFixed(const char* name, int type, int usage) {
  if (!s_building) {
    Error_Report("%s(): haven't started a new format.", name);
    return;
  }
  // Zero here means that 32 elements have used up the bits. The test has to follow the s_building
  // check, since the bit is also 0 when no format is under construction.
  if (s_nextBit == 0) {
    Error_Report("%s(): Too many elements", name);
    return;
  }
  VertexFormat_AddElement(s_building, type, usage, static_cast<int>(s_nextBit));
  s_nextBit <<= 1;
}

TESSARO_BUILTIN(F_vertex_format_begin) {
  (void)args;
  // Stays as the result on success too, because the id exists only once vertex_format_end
  // registers the format.
  RValue_SetReal(result, -1.0);
  if (argc != 0) {
    Error_Report("vertex_format_begin(): Illegal argument count");
    return;
  }
  if (s_building) {
    Error_Report("vertex_format_begin(): Can't start a new format, still creating another one.");
    return;
  }
  s_building = new VertexFormat;
  s_nextBit = 1;
}

TESSARO_BUILTIN(F_vertex_format_delete) {
  (void)result;
  (void)argc;
  const uint32_t id = Arg_GetUint32(args, 0);
  GR_FlushBatch();
  // An id that yields no format is ignored. Otherwise the elements go first, as they are reached
  // through the format.
  if (VertexFormat* f = VertexFormat_Unregister(static_cast<int>(id))) {
    VertexFormat_FreeElements(f);
    delete f;
  }
}

TESSARO_BUILTIN(F_vertex_format_end) {
  (void)argc;
  (void)args;
  if (!s_building) {
    Error_Report("vertex_format_end(): Can't end format, you haven't started one yet.");
    return;
  }
  VertexFormat* f = s_building;
  const int id = VertexFormat_Register(f);
  VertexFormat_BuildLayout(f);
  // Cleared without a delete: the table holds the format now, until vertex_format_delete takes it
  // out.
  s_building = nullptr;
  s_nextBit = 0;
  RValue_SetReal(result, id);
}

TESSARO_BUILTIN(F_vertex_format_add_position) {
  (void)result, (void)argc, (void)args;
  AddFixed("vertex_format_add_position", VET_FLOAT2, VU_POSITION);
}
TESSARO_BUILTIN(F_vertex_format_add_position_3d) {
  (void)result, (void)argc, (void)args;
  AddFixed("vertex_format_add_position_3d", VET_FLOAT3, VU_POSITION);
}
TESSARO_BUILTIN(F_vertex_format_add_colour) {
  (void)result, (void)argc, (void)args;
  AddFixed("vertex_format_add_colour", VET_COLOUR, VU_COLOUR);
}
TESSARO_BUILTIN(F_vertex_format_add_normal) {
  (void)result, (void)argc, (void)args;
  AddFixed("vertex_format_add_normal", VET_FLOAT3, VU_NORMAL);
}
TESSARO_BUILTIN(F_vertex_format_add_textcoord) {
  (void)result, (void)argc, (void)args;
  AddFixed("vertex_format_add_textcoord", VET_FLOAT2, VU_TEXCOORD);
}

TESSARO_BUILTIN(F_vertex_format_add_custom) {
  (void)result;
  (void)argc;
  const int type = Arg_GetInt32(args, 0);
  int usage = Arg_GetInt32(args, 1);
  if (type < 1 || type > 6) {
    Error_Report("vertex_format_add_custom(): illegal types");
    return;
  }
  if (usage < 1 || usage > 14) {
    Error_Report("vertex_format_add_custom(): illegal usage");
    return;
  }
  // Usages 5 and 6 are both stored as VU_TEXCOORD.
  if (usage == 5 || usage == 6) usage = VU_TEXCOORD;
  if (!s_building) return;
  VertexFormat_AddElement(s_building, type, usage, static_cast<int>(s_nextBit));
  s_nextBit <<= 1;
}

constexpr BuiltinRow kVertexFormatRows[] = {
    {"vertex_format_begin", F_vertex_format_begin, 0},
    {"vertex_format_delete", F_vertex_format_delete, 1},
    {"vertex_format_end", F_vertex_format_end, 0},
    {"vertex_format_add_position", F_vertex_format_add_position, 0},
    {"vertex_format_add_position_3d", F_vertex_format_add_position_3d, 0},
    {"vertex_format_add_colour", F_vertex_format_add_colour, 0},
    {"vertex_format_add_color", F_vertex_format_add_colour, 0},
    {"vertex_format_add_normal", F_vertex_format_add_normal, 0},
    {"vertex_format_add_textcoord", F_vertex_format_add_textcoord, 0},
    {"vertex_format_add_texcoord", F_vertex_format_add_textcoord, 0},
    {"vertex_format_add_custom", F_vertex_format_add_custom, 2},
};

}  // namespace

void VertexFormat_RegisterFunctions() { Function_AddRows(kVertexFormatRows); }

void VertexFormat_FreeAll() {
  GR_FlushBatch();
  VertexFormat_FreeRecords();
  // A format still under construction was never registered, so freeing the records does not reach
  // it.
  if (s_building) {
    VertexFormat_FreeElements(s_building);
    delete s_building;
  }
  s_building = nullptr;
  s_nextBit = 0;
}
