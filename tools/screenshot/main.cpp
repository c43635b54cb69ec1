// tessaro_screenshot DATA.win OUT.png
//
// Plays the game in DATA.win headless through the scripted play-through
// (PlayScript.h) as the game's tests run it (the generator seeded 12345, frames
// as fast as they go, the audio answered by the driver's table so that the
// music never ends on the wall clock), and writes the last frame (640 x 360)
// as an opaque RGBA PNG. Prints the frames run and the hash of the
// picture (PictureHash).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Files/Code/CompiledGame.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Files/Run/Run_StaticSetup.h"
#include "Platform/MemoryManager.h"
#include "Platform/StaticSetup.h"
#include "tests/game/GameDriver.h"
#include "tools/screenshot/PlayScript.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA.win OUT.png\n", argv[0]);
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  Run_StaticSetup();
  gametest::AttachGame();
  gametest::g_RecordCalls = false;
  if (!gametest::StartGame(argv[1], true)) {
    std::fprintf(stderr, "the game in %s did not start\n", argv[1]);
    gametest::FinishGame();
    CompiledGame_Detach();
    StaticSetup_TearDown();
    return 1;
  }
  int code = 1;
  if (const int frames = playscript::Play(); frames < 0) {
    std::fprintf(stderr, "the game stopped during the play-through\n");
  } else {
    int w = 0, h = 0;
    uint8_t* pixels = GR_ReadPixels(kWidth, kHeight, 0, 0, &w, &h);
    std::vector<uint8_t> png;
    if (!pixels || w != kWidth || h != kHeight) {
      std::fprintf(stderr, "no frame to read back (no OpenGL device?)\n");
    } else {
      const uint64_t hash = playscript::PictureHash(pixels, w, h);
      // The frame's alpha is not the picture's: write it opaque.
      for (size_t i = 3; i < size_t(w) * h * 4; i += 4) pixels[i] = 255;
      if (!PNG_EncodeToMemory(pixels, w, h, &png)) {
        std::fprintf(stderr, "PNG encoding failed\n");
      } else if (FILE* out = std::fopen(argv[2], "wb")) {
        const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
        if (std::fclose(out) == 0 && written) {
          std::printf("%d frames, pixels %016" PRIx64 ", %s\n", frames, hash, argv[2]);
          code = 0;
        } else {
          std::fprintf(stderr, "cannot write %s\n", argv[2]);
        }
      } else {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
      }
    }
    if (pixels) MEM_FREE(pixels);
  }
  gametest::FinishGame();
  CompiledGame_Detach();
  StaticSetup_TearDown();
  return code;
}
