// Stand-in for GIF writing: its built-ins are errors when called.
#include "Files/Function/Function_GIF.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("GIF writing");
}  // namespace

// These four differ only in the name they pass on. The arguments are ignored and the result slot
// is left as the caller set it.
void F_gif_open(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("gif_open"); }
void F_gif_add_surface(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("gif_add_surface"); }
void F_gif_save(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("gif_save"); }
void F_gif_save_buffer(RValue*, CInstance*, CInstance*, int, RValue*) { s_standIn.MissingBuiltin("gif_save_buffer"); }
