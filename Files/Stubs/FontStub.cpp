// Stand-in for fonts: the FONT chunk is not read and no font exists; the
// dynamic texture page size keeps what scripts set.
#include "Files/Font/Font_Main.h"
#include "Files/Stubs/StandIn.h"

namespace {
constinit StandIn s_standIn("Fonts");
int64_t s_dynamicTextureSize = 1024;
}  // namespace

void Font_Init() { s_standIn.Missing(); }
bool Font_Load(uint8_t*, uint32_t, uint8_t*) { return s_standIn.IgnoreChunk("FONT"); }
int64_t Font_GetDynamicTextureSize() { return s_dynamicTextureSize; }
void Font_SetDynamicTextureSize(int32_t size) { s_dynamicTextureSize = size; }
int32_t Font_Count() { return 0; }
