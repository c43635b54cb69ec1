// Plays arbitrary bytes back as an input recording: every whole record is
// applied to the frame state and read back through the accessors; a partial
// record at the end is left alone. Must never crash or read past a record.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Record.h"
#include "Platform/EngineOptions.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  char path[] = "/tmp/tessaro_fuzz_input_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(path);
    return 0;
  }
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  g_EngineOptions.InputPlayback = true;
  g_EngineOptions.InputFilePath = path;
  IO_Init();
  const size_t frames = size / IO_RECORD_SIZE + 2;
  for (size_t i = 0; i < frames; i++) {
    IO_Update();
    const std::string text = IO_GetKeyboardString();
    if (text.size() > 4 * 1024) std::abort();
    uint32_t sink = 0;
    for (int32_t k = 0; k < 256; k++) sink ^= uint32_t(IO_KeyHeld(k) | IO_KeyPressed(k) | IO_KeyReleased(k));
    for (int32_t d = 0; d < 10; d++)
      for (int32_t b = 1; b <= 3; b++) sink ^= uint32_t(IO_MouseCheckButton(b, d));
    sink ^= uint32_t(IO_GetCurrentKey()) ^ uint32_t(IO_GetLastKey()) ^ uint32_t(IO_GetLastChar()) ^
            uint32_t(IO_GetMouseButton(0)) ^ uint32_t(IO_GetWindowMouseX(0));
    volatile uint32_t keep = sink;
    (void)keep;
  }
  IO_Shutdown();
  IO_Clear();
  g_EngineOptions.InputPlayback = false;
  g_EngineOptions.InputFilePath = nullptr;
  unlink(path);
  return 0;
}
