// The images the program carries itself (the built-in splash image among
// them), turned into textures on demand.
#pragma once

// Engine start, before anything uses a built-in image: remembers the image
// block the program carries.
void BuiltinImages_Init();
