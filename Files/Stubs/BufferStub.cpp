// Stand-in for buffers and vertex buffers: the families register no
// built-ins.
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Function/Function_Families.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Buffers");
}  // namespace

void Buffer_RegisterFunctions() { s_standIn.Missing(); }
void Vertex_RegisterFunctions() { s_standIn.Missing(); }
int32_t Buffer_Count() { return 0; }
