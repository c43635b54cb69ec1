// Parses arbitrary bytes as gamepad mapping text: as a whole file of lines,
// as one line and as one binding value, writing every parsed mapping back in
// its line form; must never crash or read past the text.
#include <cstdint>
#include <cstring>
#include <string>

#include "Files/IO/Gamepad_Mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  // The line and value parsers get the bytes exactly, with no terminator.
  std::string exact(text, size);
  const char* copy = exact.data();
  if (GamepadMapping* m = Gamepad_ParseMappingLine(copy, size)) {
    const std::string line = m->ToString();
    if (GamepadMapping* again = Gamepad_ParseMappingLine(line.data(), line.size())) delete again;
    delete m;
  }
  GamepadBinding binding;
  Gamepad_ParseMappingValue(copy, size, &binding);
  Gamepad_ClearMappings();
  Gamepad_ParseMappings(copy, size);
  for (const GamepadMapping* m = Gamepad_MappingDatabase(); m; m = m->next) (void)m->ToString();
  Gamepad_ClearMappings();
  return 0;
}
