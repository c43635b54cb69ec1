// Device textures: the texture object GR_D3DTexture (format, size, a CPU copy
// or an encoded source, and a device copy made on first use), the eight
// texture stages, the white texture that stands in for a missing texture, and
// the list of all texture objects. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Linux/GPU/GPUDevice.h"

// Format codes of a texture object.
enum GR_TextureFormat : int32_t {
  GR_TF_BC1 = 1, GR_TF_BC1A = 2, GR_TF_BC2 = 3, GR_TF_BC2A = 4, GR_TF_BC3 = 5,
  GR_TF_RGBA8 = 6,  // the engine's 32-bit pixel, red in the low byte
  GR_TF_R16F = 9, GR_TF_R32F = 10, GR_TF_B5G6R5 = 11,
};

// Object flags.
enum : int32_t {
  GR_TEXF_DEPTH = 0x01, GR_TEXF_NOSCALE = 0x02, GR_TEXF_DEPTH2 = 0x08, GR_TEXF_WANTMIPS = 0x10,
  GR_TEXF_UNPACKED = 0x80, GR_TEXF_KEEP = 0x100,
  GR_TEXF_UNDECODABLE = 0x200,  // its PNG source failed to decode (said once): no device copy is tried again
};
// Creation flags of GR_D3DTexture_Create.
enum : int32_t { GR_TEXC_TARGET = 2, GR_TEXC_DEPTH = 4, GR_TEXC_WANTMIPS = 0x20, GR_TEXC_KEEP = 0x40 };
// Device-copy flags.
enum : uint32_t { GR_DEVF_UNRESOLVED = 1, GR_DEVF_MULTISAMPLED = 2, GR_DEVF_MAYMIP = 4, GR_DEVF_HASMIPS = 8 };

// One device copy.
struct GR_D3DTextureDevice {
  GPUTexture2DDesc desc;
  GPUTexture2D* texture = nullptr;
  GPUShaderResourceView* view = nullptr;
  GPUTexture2D* multisampled = nullptr;
  GPURenderTargetView* targetView = nullptr;
  GPUTexture2D* depth = nullptr;
  GPUDepthStencilView* depthView = nullptr;
  uint64_t generation = 0;
  uint32_t flags = 0;
};

struct GR_D3DTexture {
  int32_t format = GR_TF_RGBA8;
  int32_t width = 0, height = 0;
  int32_t maxMipLevel = 0;  // 0: all levels the size allows; n > 0: at most n + 1
  int32_t id = -1;          // the texture slot, for the debug lines
  int32_t flags = 0;
  GR_D3DTextureDevice* device = nullptr;
  uint8_t* pixels = nullptr;         // CPU copy: width x height x 4 (+16) bytes, owned
  const uint8_t* source = nullptr;   // a 'RAW ' block or a PNG
  uint32_t sourceSize = 0;
  bool ownsSource = false;           // false for the game data block and the built-in images
  GR_D3DTexture* next = nullptr;
};

// An image description filled by the creators.
struct GR_ImageDesc {
  int32_t width = 0, height = 0;
  int32_t bitsPerPixel = 0;
  int32_t format = 0;
};

// The 'RAW ' source block: magic, width, height, kind (1: 5:6:5 pixels), pixels.
constexpr uint32_t GR_RAW_MAGIC = 0x20574152u;  // "RAW " little-endian
constexpr uint32_t GR_RAW_HEADER_SIZE = 16;
// The largest side the device copy is made for.
constexpr int GR_TEXTURE_SIDE_LIMIT = 16384;

// Creation and pixels.
GR_D3DTexture* GR_D3DTexture_Create(int width, int height, int maxMipLevel, int flags, int format);
GR_D3DTexture* GR_D3DTexture_CreateFromPixels(const uint8_t* pixels, int width, int height, GR_ImageDesc* desc);
// Over an encoded source, not decoded now; null when the source is neither
// 'RAW ' nor PNG, or a 'RAW ' block holds fewer pixel bytes than its header
// claims. `owned`: the texture frees the source.
GR_D3DTexture* GR_D3DTexture_CreateFromImage(const uint8_t* source, uint32_t size, GR_ImageDesc* desc, bool scalable,
                                             bool owned = false);
bool GR_D3DTexture_ReadImageSize(const uint8_t* source, uint32_t size, int* width, int* height);
bool GR_D3DTexture_SetPixels(GR_D3DTexture* texture, int width, int height, const uint8_t* pixels);
bool GR_D3DTexture_UpdateRect(GR_D3DTexture* texture, int x, int y, int width, int height);
// Whether a format code has a device format (codes without one are refused
// by the device).
bool GR_D3DTexture_FormatSupported(int format);
int GR_GetMaxTextureSize();
void GR_SetMaxTextureSize(int size);
int GR_TextureSizePow2(int size);

// Device copy. mipMode: the requested mip sampler state (0 off, 1 on, 2 per
// texture) or -1 when no stage is involved.
void SetupD3DTexture(GR_D3DTexture* texture, int mipMode);
void GR_D3DTexture_EnsureDevice(GR_D3DTexture* texture, bool resolve, int mipMode);
void GR_D3DTexture_Prefetch(GR_D3DTexture* texture);
void GR_D3DTexture_ReleaseDevice(GR_D3DTexture* texture);
void GR_D3DTexture_Flush(GR_D3DTexture* texture);
// Flushes every texture object (all), or every one not marked to be kept.
void GR_D3DTexture_FlushAll(bool all);
void GR_D3DTexture_Free(GR_D3DTexture* texture);
// The device texture of a texture object's copy (made when needed), or null.
GPUTexture2D* GR_D3DTexture_DeviceTexture(GR_D3DTexture* texture);
GPURenderTargetView* GR_D3DTexture_TargetView(GR_D3DTexture* texture);

// Stages.
void GR_BindTexture(int stage, GR_D3DTexture* texture, bool force);
void GR_SetTexture(int stage, GR_D3DTexture* texture);
void GR_ResetTextureStages();
GR_D3DTexture* GR_GetStageTexture(int stage);

// Defaults.
GR_D3DTexture* GR_D3DTexture_CreateWhite();
void GR_D3DTexture_CreateDefaults();
void GR_D3DTexture_FreeDefaults();
GR_D3DTexture* GR_D3DTexture_White();
// The frame render target: a render target of the back buffer's size (at
// least 1 x 1) with a depth buffer, kept by flush-all. Re-creating frees the
// old one, makes the new one's device copy at once, puts it in level 0 of the
// render-target stack and lends its device objects to the device state
// (frameTarget, frameTargetView, frameTargetResource, frameDepth,
// frameDepthView). Freeing drops both.
void GR_D3DTexture_RecreateScreen();
void GR_D3DTexture_FreeScreen();
GR_D3DTexture* GR_D3DTexture_Screen();

// The list of all texture objects (newest first).
GR_D3DTexture* GR_D3DTexture_First();

// The texture debug level (`texture_debug_messages`): 0 quiet; from 1 the
// flushed and unpacked lines of textures in a texture group; from 2 also of
// textures in none.
extern int32_t g_TextureDebugMessages;
