// Texture pages: the time to make the device copy of a 2048 x 2048 PNG page
// (decode through libpng, then upload through the GPU layer), on the device
// (llvmpipe under SDL_VIDEODRIVER=offscreen), with the decode and the upload
// also timed apart. Reported in milliseconds per page.
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/ImageCodecs.h"

namespace {

constexpr int kSide = 2048;
bool StartDevice() { return BenchDevice_Start(256, 256); }

// A page like a packed sprite sheet: soft shapes over transparency, with some
// texture so that it does not compress to nothing.
const std::vector<uint8_t>& PagePixels() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> px(static_cast<size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        uint8_t* p = &px[(static_cast<size_t>(y) * kSide + x) * 4];
        const int cx = x % 128 - 64, cy = y % 128 - 64;
        const double d = std::sqrt(static_cast<double>(cx * cx + cy * cy));
        p[0] = static_cast<uint8_t>(x * 7 + y);
        p[1] = static_cast<uint8_t>((x ^ y) & 0xFF);
        p[2] = static_cast<uint8_t>(y * 3);
        p[3] = d < 56 ? 255 : d < 64 ? static_cast<uint8_t>((64 - d) * 32) : 0;
      }
    return px;
  }();
  return pixels;
}

const std::vector<uint8_t>& PagePng() {
  static const std::vector<uint8_t> png = [] {
    std::vector<uint8_t> out;
    PNG_EncodeToMemory(PagePixels().data(), kSide, kSide, &out);
    return out;
  }();
  return png;
}

// Decode + upload: what the first use of a data-file page costs.
void BM_PngPageDecodeAndUpload(benchmark::State& state) {
  if (!StartDevice()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const std::vector<uint8_t>& png = PagePng();
  for (auto _ : state) {
    GR_D3DTexture* t = GR_D3DTexture_CreateFromImage(png.data(), static_cast<uint32_t>(png.size()), nullptr, false);
    GR_D3DTexture_Prefetch(t);
    g_GR.context->Flush();
    benchmark::DoNotOptimize(t->device);
    GR_D3DTexture_Free(t);
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_PngPageDecodeAndUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngPageDecode(benchmark::State& state) {
  const std::vector<uint8_t>& png = PagePng();
  for (auto _ : state) {
    int w = 0, h = 0;
    benchmark::DoNotOptimize(ReadPNG_Decode(png.data(), png.size(), &w, &h, false));
    ReadPNG_Cleanup();
  }
}
BENCHMARK(BM_PngPageDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageUpload(benchmark::State& state) {
  if (!StartDevice()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  GR_D3DTexture* t = GR_D3DTexture_CreateFromPixels(PagePixels().data(), kSide, kSide, nullptr);
  for (auto _ : state) {
    GR_D3DTexture_Prefetch(t);
    g_GR.context->Flush();
    benchmark::DoNotOptimize(t->device);
    GR_D3DTexture_ReleaseDevice(t);
  }
  GR_D3DTexture_Free(t);
}
BENCHMARK(BM_PageUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
