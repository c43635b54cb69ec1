// The splash picture shown while the game starts: the program's built-in
// image when the game asks for it, else "splash.png" from the program folder,
// fitted into the back buffer with its aspect ratio kept.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Run/Run_Main.h"
#include "Platform/GameData.h"
#include "Linux/Folders.h"
#include "Platform/Thread.h"

namespace {

// The built-in picture is not released by Splash_Draw(-1), which frees the file's texture alone.
GR_D3DTexture* s_builtinTexture = nullptr;  // made once, kept for the process
GR_D3DTexture* s_fileTexture = nullptr;
std::vector<uint8_t> s_fileData;
// Set before the file is opened, so a missing or unreadable picture is tried once and not again on
// each frame.
bool s_fileTried = false;
bool s_frameShown = false;

GR_D3DTexture* SplashTexture() {
  if (g_GameOptionFlags & OPTION_BUILTIN_SPLASH) {
    if (!s_builtinTexture) s_builtinTexture = BuiltinImage_Texture(17);
    return s_builtinTexture;
  }
  if (!s_fileTried) {
    s_fileTried = true;
    std::ifstream in(std::string(Folder_GetProgramFolder()) + "splash.png", std::ios::binary);
    if (in) s_fileData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!s_fileData.empty())
      s_fileTexture =
          GR_D3DTexture_CreateFromImage(s_fileData.data(), static_cast<uint32_t>(s_fileData.size()), nullptr, true);
  }
  return s_fileTexture;
}

}  // namespace

// The wider of the two shapes decides where the margins go. An 800 x 600 window (1.33) with a 400
// x 400 image (1.0) gets side margins of (1 - 0.75) / 2 * 800 = 100, so the picture spans 100 to
// 700 at full height. Equal ratios, or any size of zero or less, give the whole window.
SplashRect Splash_FitRect(int windowW, int windowH, int imageW, int imageH) {
  SplashRect r{0.0f, 0.0f, static_cast<float>(windowW), static_cast<float>(windowH)};
  if (windowW <= 0 || windowH <= 0 || imageW <= 0 || imageH <= 0) return r;
  const double a = static_cast<double>(windowW) / windowH, b = static_cast<double>(imageW) / imageH;
  if (a > b) {
    const float margin = static_cast<float>((1.0 - b / a) / 2 * windowW);
    r.left = margin;
    r.right = static_cast<float>(windowW) - margin;
  } else if (a < b) {
    const float margin = static_cast<float>((1.0 - a / b) / 2 * windowH);
    r.top = margin;
    r.bottom = static_cast<float>(windowH) - margin;
  }
  return r;
}

void Splash_Draw(int frame) {
  // A negative frame draws nothing: it frees the file's texture and bytes and clears the tried
  // flag, so a later splash reads the file afresh.
  if (frame < 0) {
    if (s_fileTexture) GR_D3DTexture_Free(s_fileTexture);
    s_fileTexture = nullptr;
    s_fileData.clear();
    s_fileData.shrink_to_fit();
    s_fileTried = false;
    return;
  }
  // The wait comes before every frame but the process's first, so the five frames of Splash_Show
  // hold the picture for about two seconds.
  if (s_frameShown) Thread_Sleep(500);
  s_frameShown = true;
  GR_D3DTexture* texture = SplashTexture();
  if (!texture) return;
  const int w = GR_GetBackBufferWidth(), h = GR_GetBackBufferHeight();
  const SplashRect r = Splash_FitRect(w, h, texture->width, texture->height);

  Matrix proj, identity;
  Matrix_BuildOrtho(&proj, static_cast<float>(w), static_cast<float>(-h), 1.0f, 32000.0f);
  Matrix_SetIdentity(&identity);
  GR_SetMatrices(&identity, &identity, &proj);
  // The projection is centred on the origin: window pixel (x, y) lies at (x - w/2, y - h/2).
  const float x0 = r.left - w / 2.0f, x1 = r.right - w / 2.0f, y0 = r.top - h / 2.0f, y1 = r.bottom - h / 2.0f;
  auto* v = static_cast<GR_Vertex24*>(GR_AllocVerts(PR_TRIANGLEFAN, texture, sizeof(GR_Vertex24), 4));
  if (!v) return;
  // The corners run round the rectangle from the top left, as a fan needs: its two triangles share
  // corner 0. White at full alpha leaves the picture's colours as they are.
  const GR_Vertex24 corners[4] = {{0, 0, 0xFFFFFFFFu, x0, y0, 1.0f},
                                  {1, 0, 0xFFFFFFFFu, x1, y0, 1.0f},
                                  {1, 1, 0xFFFFFFFFu, x1, y1, 1.0f},
                                  {0, 1, 0xFFFFFFFFu, x0, y1, 1.0f}};
  for (int i = 0; i < 4; ++i) v[i] = corners[i];
}
