// Device textures: texture objects, their device copies (made lazily, with mip
// levels built on the CPU), the texture stages and the white texture.
#include "Files/Graphics_API/GR_Textures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_D3D.h"
#include "Files/Graphics_API/GR_RenderTargets.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

// Keeps a list of texture objects, each holding CPU pixels, an encoded source or neither (a render
// target), and builds the device copy only when something asks for it. Binding a stage goes
// through GR_BindTexture to GR_D3DTexture_EnsureDevice, which compares the copy's generation and
// mip levels with what is wanted and calls SetupD3DTexture when they differ. Flushing drops the
// copy but leaves the object, so the next use rebuilds it; freeing removes both. The stage table,
// the white texture, the frame target and the object list are shared static state, and most device
// work goes through g_GR.
int32_t g_TextureDebugMessages = 0;

namespace {

// Device failures are reported under the name of the texture code.
constexpr const char* kFile = "Files/Graphics_API/WinMetro/TexturesM";
// Has to be a macro, so that __LINE__ gives the line of the failing call and not that of a helper.
#define TEX_CHECK(result, call) GR_D3D_CheckHResult((result), (call), kFile, __LINE__)

constexpr int kStageCount = 8;

int s_maxTextureSide = 2048;
// What each stage was last given. Null means the white view is standing in, or that the record was
// cleared so that the next binding is not skipped as a repeat.
GR_D3DTexture* s_stages[kStageCount] = {};
GR_D3DTexture* s_white = nullptr;
GR_D3DTexture* s_screen = nullptr;
GR_D3DTexture* s_list = nullptr;

bool IsRaw(const uint8_t* source, uint32_t size) { return source && size >= 4 && Bytes_U32(source) == GR_RAW_MAGIC; }
bool IsPng(const uint8_t* source, uint32_t size) {
  return source && size >= 4 && source[0] == 0x89 && source[1] == 'P' && source[2] == 'N' && source[3] == 'G';
}

// The device format of a format code and its bytes per pixel for uploads (0: none).
GPUFormat DeviceFormat(int code, int* bytes) {
  *bytes = 0;
  // A byte count of 0 goes with an unknown format, and SetupD3DTexture then uploads nothing.
  switch (code) {
    case GR_TF_RGBA8: *bytes = 4; return GPUFormat::R8G8B8A8_UNorm;
    case GR_TF_R16F: *bytes = 2; return GPUFormat::R16_Float;
    case GR_TF_R32F: *bytes = 4; return GPUFormat::R32_Float;
    case GR_TF_B5G6R5: *bytes = 2; return GPUFormat::B5G6R5_UNorm;
    default: return GPUFormat::Unknown;  // block-compressed and unknown codes: the device refuses them
  }
}

// Every object enters the list here, so that GR_D3DTexture_FlushAll can reach it; it must leave
// through GR_D3DTexture_Free, which unlinks it before deleting.
GR_D3DTexture* NewObject() {
  auto* t = new GR_D3DTexture;
  t->next = s_list;
  s_list = t;
  return t;
}

void Unlink(GR_D3DTexture* texture) {
  // Walks the links themselves rather than the objects, so removing the head needs no special
  // case.
  for (GR_D3DTexture** p = &s_list; *p; p = &(*p)->next)
    if (*p == texture) {
      *p = texture->next;
      return;
    }
}

template <typename T>
void ReleaseObject(T*& o) {
  if (o) o->Release();
  o = nullptr;
}

void DebugLine(const char* what, const GR_D3DTexture* t) {
  if (!g_TextureDebugMessages) return;
  const TextureGroup* group = TextureGroup_FindByTexture(t->id);
  if (group && group->name)
    g_DebugConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, group->name,
                           t->id, t->width, t->height);
  else if (g_TextureDebugMessages >= 2)
    g_DebugConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, t->id, t->width,
                           t->height);
}

// The next mip level: 2 x 2 blocks averaged (or pairs along the longer side
// when the previous level is one pixel thin), each byte on its own.
void HalveLevel(const uint8_t* in, int w, int h, uint8_t* out, int nw, int nh) {
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x)
      for (int c = 0; c < 4; ++c) {
        int v;
        // UploadMips stops at 1 x 1, so a level one pixel wide is at least two high here and row
        // 2y + 1 exists. The same holds for columns in the branch below.
        if (w == 1) {
          v = (in[(static_cast<size_t>(2 * y) * w) * 4 + c] + in[(static_cast<size_t>(2 * y + 1) * w) * 4 + c]) >> 1;
        } else if (h == 1) {
          v = (in[static_cast<size_t>(2 * x) * 4 + c] + in[static_cast<size_t>(2 * x + 1) * 4 + c]) >> 1;
        } else {
          // Sums are cut, not rounded: 10, 20, 30 and 41 add up to 101 and give 25. With an odd
          // side the last column or row is left out: a width of 5 halves to 2 and reads columns 0
          // to 3.
          const uint8_t* r0 = in + static_cast<size_t>(2 * y) * w * 4;
          const uint8_t* r1 = r0 + static_cast<size_t>(w) * 4;
          v = (r0[8 * x + c] + r0[8 * x + 4 + c] + r1[8 * x + c] + r1[8 * x + 4 + c]) >> 2;
        }
        out[(static_cast<size_t>(y) * nw + x) * 4 + c] = static_cast<uint8_t>(v);
      }
}

// Uploads the further levels of a 32-bit texture, each made from the one above.
void UploadMips(GPUTexture2D* texture, const uint8_t* pixels, int w, int h, int levels) {
  // Works on a copy because each level is built from the one before, and the caller's pixels must
  // stay as they are. An 8 x 2 image goes to 4 x 1, 2 x 1 and 1 x 1; the two buffers swap roles
  // after each upload.
  std::vector<uint8_t> prev(pixels, pixels + static_cast<size_t>(w) * h * 4), next;
  for (int level = 1; level < levels && (w > 1 || h > 1); ++level) {
    const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
    next.resize(static_cast<size_t>(nw) * nh * 4);
    HalveLevel(prev.data(), w, h, next.data(), nw, nh);
    g_GR.context->UpdateTexture(texture, static_cast<uint32_t>(level), nullptr, next.data(), 0);
    prev.swap(next);
    w = nw;
    h = nh;
  }
}

// Declared early because GR_D3DTexture_ReleaseDevice needs it before its definition.
void BindView(int stage, GPUShaderResourceView* view);

bool HasMips(const GR_D3DTextureDevice* d) { return (d->flags & GR_DEVF_HASMIPS) != 0; }

// Tells whether the existing copy suits the requested mip mode; if not, the copy is remade, since
// the number of levels is fixed when a device texture is created. The caller must make sure that a
// device copy exists.
bool CopyFits(const GR_D3DTexture* t, int mipMode) {
  const GR_D3DTextureDevice* d = t->device;
  switch (mipMode) {
    // A copy that could never carry mips, such as a 16-bit one or a render target, is accepted
    // without them; remaking it would change nothing.
    case 1: return !((d->flags & GR_DEVF_MAYMIP) && !HasMips(d));
    case 0: return !HasMips(d);
    case 2: return HasMips(d) == ((t->flags & GR_TEXF_WANTMIPS) != 0);
    default: return true;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
bool GR_D3DTexture_FormatSupported(int format) {
  int bytes = 0;
  return DeviceFormat(format, &bytes) != GPUFormat::Unknown;
}

int GR_GetMaxTextureSize() { return s_maxTextureSide; }
void GR_SetMaxTextureSize(int size) { s_maxTextureSide = size > 0 ? size : 2048; }

int GR_TextureSizePow2(int size) {
  // Rounds up to a power of two and then clamps: with the limit at 2048, 300 gives 512 and 3000
  // gives 2048. Zero or a negative size gives 1.
  int p = 1;
  while (p < size && p < s_maxTextureSide) p <<= 1;
  return std::min(p, s_maxTextureSide);
}

GR_D3DTexture* GR_D3DTexture_First() { return s_list; }

GR_D3DTexture* GR_D3DTexture_Create(int width, int height, int maxMipLevel, int flags, int format) {
  GR_D3DTexture* t = NewObject();
  t->format = format;
  // Creation flags and object flags use different bits (0x20 becomes 0x10, 0x40 becomes 0x100), so
  // they are translated one by one and can't be copied across.
  if (flags & GR_TEXC_WANTMIPS) t->flags |= GR_TEXF_WANTMIPS;
  if (flags & GR_TEXC_KEEP) t->flags |= GR_TEXF_KEEP;
  // An object without a size is still returned and listed; SetupD3DTexture makes no device copy
  // for it.
  if (width <= 0 || height <= 0) return t;
  // A target keeps its exact size and gets no CPU pixels. Having neither pixels nor source is what
  // later makes SetupD3DTexture treat it as a render target.
  if (flags & GR_TEXC_TARGET) {
    t->width = width;
    t->height = height;
    t->maxMipLevel = 0;
    if (flags & GR_TEXC_DEPTH) t->flags |= GR_TEXF_DEPTH | GR_TEXF_DEPTH2;
    return t;
  }
  t->width = GR_TextureSizePow2(width);
  t->height = GR_TextureSizePow2(height);
  t->maxMipLevel = maxMipLevel;
  // Four bytes per pixel whatever the format. Cleared memory matters because an image smaller than
  // the rounded size leaves the rest of the block untouched.
  t->pixels = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(t->width) * t->height * 4 + 16));
  return t;
}

GR_D3DTexture* GR_D3DTexture_CreateFromPixels(const uint8_t* pixels, int width, int height, GR_ImageDesc* desc) {
  GR_D3DTexture* t = GR_D3DTexture_Create(width, height, 0, 0, GR_TF_RGBA8);
  GR_D3DTexture_SetPixels(t, width, height, pixels);
  // Reports the rounded size, not the one passed in: a 100 x 60 image is described as 128 x 64
  // under the default limit. Callers need this to work out texture coordinates.
  if (desc) *desc = GR_ImageDesc{t->width, t->height, 32, GR_TF_RGBA8};
  return t;
}

bool GR_D3DTexture_ReadImageSize(const uint8_t* source, uint32_t size, int* width, int* height) {
  ReadPNG_ReadSize(source, size, width, height);
  return *width > 0 && *height > 0;
}

GR_D3DTexture* GR_D3DTexture_CreateFromImage(const uint8_t* source, uint32_t size, GR_ImageDesc* desc, bool scalable,
                                             bool owned) {
  if (IsRaw(source, size)) {
    // Must come before the header fields are read, and it also keeps the subtraction of the header
    // size below from wrapping. On each null return the source still belongs to the caller, even
    // with `owned` set.
    if (size < GR_RAW_HEADER_SIZE) return nullptr;
    const uint32_t w = Bytes_U32(source + 4), h = Bytes_U32(source + 8), kind = Bytes_U32(source + 12);
    const uint32_t bytes = kind == 1 ? 2 : 4;
    // The pixels the header claims must lie inside the block.
    if (w == 0 || h == 0 || w > static_cast<uint32_t>(GR_TEXTURE_SIDE_LIMIT) * 4 ||
        h > static_cast<uint32_t>(GR_TEXTURE_SIDE_LIMIT) * 4 ||
        uint64_t{w} * h * bytes > uint64_t{size} - GR_RAW_HEADER_SIZE) {
      g_ReleaseConsole->Output("RAW image of %u x %u is larger than its %u bytes\n", w, h, size);
      return nullptr;
    }
    GR_D3DTexture* t = NewObject();
    t->format = kind == 1 ? GR_TF_B5G6R5 : GR_TF_RGBA8;
    t->width = static_cast<int32_t>(w);
    t->height = static_cast<int32_t>(h);
    // The block is referenced, not copied, so it has to outlive the object unless ownership was
    // handed over.
    t->source = source;
    t->sourceSize = size;
    t->ownsSource = owned;
    if (desc) *desc = GR_ImageDesc{t->width, t->height, kind == 1 ? 16 : 32, t->format};
    return t;
  }
  if (!IsPng(source, size)) return nullptr;
  GR_D3DTexture* t = NewObject();
  t->format = GR_TF_RGBA8;
  // Stays at 1 x 1 when the size can't be read; the object is returned all the same, and decoding
  // is left to the first device copy.
  t->width = t->height = 1;
  if (!scalable) t->flags |= GR_TEXF_NOSCALE;
  t->source = source;
  t->sourceSize = size;
  t->ownsSource = owned;
  int w = 1, h = 1;
  if (GR_D3DTexture_ReadImageSize(source, size, &w, &h)) {
    t->width = w;
    t->height = h;
  } else {
    g_ReleaseConsole->Output("an error occured\n");
  }
  if (desc) *desc = GR_ImageDesc{t->width, t->height, 32, GR_TF_RGBA8};
  return t;
}

bool GR_D3DTexture_SetPixels(GR_D3DTexture* t, int width, int height, const uint8_t* pixels) {
  if (!t || !pixels || width <= 0 || height <= 0 || t->width <= 0 || t->height <= 0) return true;
  // Only 32-bit textures with a CPU copy are written. Having nothing to write counts as success,
  // so the result does not tell whether pixels were copied.
  if (t->format != GR_TF_RGBA8 || !t->pixels) return true;
  const int tw = t->width, th = t->height;
  // An image larger than the texture is cropped to its top-left part, which happens when the size
  // limit cut the sides down.
  const int cw = std::min(width, tw), ch = std::min(height, th);
  auto dst = [&](int x, int y) { return t->pixels + (static_cast<size_t>(y) * tw + x) * 4; };
  auto src = [&](int x, int y) { return pixels + (static_cast<size_t>(y) * width + x) * 4; };
  for (int y = 0; y < ch; ++y) {
    std::memcpy(dst(0, y), src(0, y), static_cast<size_t>(cw) * 4);
    // Filtering at the image edge would otherwise blend in the cleared padding. For a 100-pixel
    // image in a 128-pixel texture, column 100 repeats column 99.
    if (width < tw) std::memcpy(dst(width, y), src(width - 1, y), 4);  // the last pixel once more
  }
  if (height < th) {
    std::memcpy(dst(0, height), src(0, height - 1), static_cast<size_t>(cw) * 4);  // the last row once more
    // The corner needs its own copy, because the row copy above stops at the image's width.
    if (width < tw) std::memcpy(dst(width, height), src(width - 1, height - 1), 4);
  }
  // An existing device copy gets its level 0 refreshed at once; without one, the pixels wait in
  // the CPU copy until SetupD3DTexture uploads them.
  if (t->device && t->device->texture && g_GR.context)
    g_GR.context->UpdateTexture(t->device->texture, 0, nullptr, t->pixels, static_cast<uint32_t>(tw) * 4);
  return true;
}

bool GR_D3DTexture_UpdateRect(GR_D3DTexture* t, int x, int y, int width, int height) {
  if (!t || !t->pixels) return false;
  // No device copy is no failure: the whole CPU copy is uploaded when one is made.
  if (!t->device || !t->device->texture || !g_GR.context) return true;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The sum is taken in 64 bits so that a large width can't overflow. The rectangle is clipped to
  // the texture: x = -5 with width 10 uploads columns 0 to 4.
  const int x1 = static_cast<int>(std::min<int64_t>(int64_t{x} + width, t->width));
  const int y1 = static_cast<int>(std::min<int64_t>(int64_t{y} + height, t->height));
  if (x0 >= x1 || y0 >= y1) return true;
  const GPURect box{x0, y0, x1, y1};
  g_GR.context->UpdateTexture(t->device->texture, 0, &box, t->pixels + (static_cast<size_t>(y0) * t->width + x0) * 4,
                              static_cast<uint32_t>(t->width) * 4);
  return true;
}

// ---------------------------------------------------------------------------
namespace {
template <typename T>
T* Lend(T* object) {
  // The added reference lets borrower and owner each release the object on their own, in either
  // order.
  if (object) object->AddRef();
  return object;
}

// The frame target drawn straight into the back buffer where that is of the
// frame's size: no second frame-sized target, and no copy at present. The
// window's own buffer comes with the window's depth-stencil buffer (and no
// view to sample: nothing samples the frame target when no copy is made); an
// off-screen back buffer is sampled through a view of its own and gets a
// depth-stencil buffer of its own.
bool LendBackBuffer(GR_D3DTexture* t) {
  // Applies to the frame target alone, and not with multisampling, where drawing needs a separate
  // multisampled texture.
  if (t != s_screen || !g_GR.backBuffer || !g_GR.backBufferView || g_GR.multisampleCount > 0) return false;
  const bool window = g_GR.backBuffer->IsWindow();
  if (window && !g_GR.backBufferDepthView) return false;
  const GPUTexture2DDesc& b = g_GR.backBuffer->Desc();
  if (static_cast<int>(b.width) != t->width || static_cast<int>(b.height) != t->height) return false;
  if (!window && !(b.bindFlags & GPU_BIND_SHADER_RESOURCE)) return false;
  auto* d = new GR_D3DTextureDevice;
  d->desc = b;
  d->texture = Lend(g_GR.backBuffer);
  d->targetView = Lend(g_GR.backBufferView);
  if (window) {
    d->depth = Lend(g_GR.backBufferDepth);
    d->depthView = Lend(g_GR.backBufferDepthView);
  } else {
    GPUDevice* dev = g_GR.device;
    GPUTexture2DDesc dd = b;
    dd.format = GPUFormat::D24_UNorm_S8_UInt;
    dd.bindFlags = GPU_BIND_DEPTH_STENCIL;
    dd.mipLevels = 1;
    TEX_CHECK(dev->CreateShaderResourceView(d->texture, &d->view), "GR_D3D_Device->CreateShaderResourceView");
    TEX_CHECK(dev->CreateTexture2D(dd, nullptr, 0, &d->depth), "GR_D3D_Device->CreateTexture2D");
    if (d->depth)
      TEX_CHECK(dev->CreateDepthStencilView(d->depth, &d->depthView), "GR_D3D_Device->CreateDepthStencilView");
    // All or nothing: a partly built copy is undone, and the false result makes SetupD3DTexture go
    // on to create an ordinary target. Releasing the lent objects only gives back the references
    // taken above.
    if (!d->view || !d->depthView) {
      ReleaseObject(d->depthView);
      ReleaseObject(d->depth);
      ReleaseObject(d->view);
      ReleaseObject(d->targetView);
      ReleaseObject(d->texture);
      delete d;
      return false;
    }
  }
  d->generation = g_GR.deviceGeneration;
  t->device = d;
  return true;
}
}  // namespace

void SetupD3DTexture(GR_D3DTexture* t, int mipMode) {
  if (!t || !g_GR.device || !g_GR.context || (t->flags & GR_TEXF_UNDECODABLE)) return;
  // A lent copy skips the rest, including the \"unpacked\" mark, so its release prints no
  // \"flushed\" line either.
  if (LendBackBuffer(t)) return;
  GPUDevice* dev = g_GR.device;
  // 1. The pixel data and its size.
  const uint8_t* data = nullptr;
  // For an encoded source these are replaced by the size found in the data, which may differ from
  // the object's; the device copy follows the data, and both sizes are checked against the limit.
  int w = t->width, h = t->height;
  bool target = false, decoded = false;
  if (t->source) {
    if (IsRaw(t->source, t->sourceSize)) {
      w = static_cast<int>(Bytes_U32(t->source + 4));
      h = static_cast<int>(Bytes_U32(t->source + 8));
      data = t->source + GR_RAW_HEADER_SIZE;
    } else if (IsPng(t->source, t->sourceSize)) {
      // The pixels belong to the decoder and are read until the uploads are done, so each way out
      // after a decode has to call ReadPNG_Cleanup, and not earlier.
      data = ReadPNG_Decode(t->source, t->sourceSize, &w, &h, (t->flags & GR_TEXF_NOSCALE) == 0);
      decoded = true;
      if (!data) {
        t->flags |= GR_TEXF_UNDECODABLE;
        ReadPNG_Cleanup();
        return;  // an unreadable image has no device copy: binding it binds the white texture
      }
    }
  } else if (t->pixels) {
    data = t->pixels;
  } else {
    target = true;
  }
  // 2. Too large.
  if (t->width > GR_TEXTURE_SIDE_LIMIT || t->height > GR_TEXTURE_SIDE_LIMIT || w > GR_TEXTURE_SIDE_LIMIT ||
      h > GR_TEXTURE_SIDE_LIMIT) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the maximum "
                  "allowable dimension (%d)\n",
                  t->width, t->height, GR_TEXTURE_SIDE_LIMIT);
    GR_D3D_ShowMessage(text);
    if (decoded) ReadPNG_Cleanup();
    return;
  }
  if (w <= 0 || h <= 0) {
    if (decoded) ReadPNG_Cleanup();
    return;
  }
  // 3. Format and description.
  int bytes = 0;
  auto* d = new GR_D3DTextureDevice;
  d->desc.width = static_cast<uint32_t>(w);
  d->desc.height = static_cast<uint32_t>(h);
  d->desc.format = DeviceFormat(t->format, &bytes);
  d->desc.sampleCount = 1;
  d->desc.usage = GPUUsage::Default;
  d->desc.bindFlags = GPU_BIND_SHADER_RESOURCE;
  // 4. Mip levels.
  int levels = 1;
  // A render target has no CPU data to build levels from, so it is never marked.
  if (bytes == 4 && data) d->flags |= GR_DEVF_MAYMIP;
  if ((d->flags & GR_DEVF_MAYMIP) && (mipMode == 1 || (mipMode == 2 && (t->flags & GR_TEXF_WANTMIPS)))) {
    levels = 1;
    // Counts levels down to a longest side of 1: 256 x 64 gives 9. With maxMipLevel 3, which is
    // below 8, this is cut to 4 levels, numbered 0 to 3.
    for (int side = std::max(w, h); side > 1; side /= 2) ++levels;
    if (t->maxMipLevel > 0 && t->maxMipLevel < levels - 1) levels = t->maxMipLevel + 1;
  }
  d->desc.mipLevels = static_cast<uint32_t>(levels);
  // 5. A multisampled companion of a render target.
  uint32_t quality = 0;
  // A quality of 0 means that the device doesn't offer this sample count for the format; the
  // target is then made single-sampled.
  if (target && g_GR.multisampleCount > 0) {
    TEX_CHECK(dev->CheckMultisampleQualityLevels(d->desc.format, static_cast<uint32_t>(g_GR.multisampleCount), &quality),
              "GR_D3D_Device->CheckMultisampleQualityLevels");
    if (quality > 0) {
      GPUTexture2DDesc ms = d->desc;
      ms.sampleCount = static_cast<uint32_t>(g_GR.multisampleCount);
      ms.bindFlags = GPU_BIND_RENDER_TARGET;
      TEX_CHECK(dev->CreateTexture2D(ms, nullptr, 0, &d->multisampled), "GR_D3D_Device->CreateTexture2D");
      if (d->multisampled) d->flags |= GR_DEVF_MULTISAMPLED;
    }
  }
  // With a multisampled companion the drawing goes there, and the plain texture is only sampled.
  if (target && !d->multisampled) d->desc.bindFlags |= GPU_BIND_RENDER_TARGET;
  // 6. The texture and its levels.
  TEX_CHECK(dev->CreateTexture2D(d->desc, nullptr, 0, &d->texture), "GR_D3D_Device->CreateTexture2D");
  if (d->texture && data && bytes > 0) {
    g_GR.context->UpdateTexture(d->texture, 0, nullptr, data, static_cast<uint32_t>(w * bytes));
    if (levels > 1) {
      UploadMips(d->texture, data, w, h, levels);
      d->flags |= GR_DEVF_HASMIPS;
    }
  }
  // 7. The shader-resource view.
  if (d->texture)
    TEX_CHECK(dev->CreateShaderResourceView(d->texture, &d->view), "GR_D3D_Device->CreateShaderResourceView");
  // 8. Render-target view and depth buffer.
  if (target && d->texture) {
    GPUTexture2D* colour = d->multisampled ? d->multisampled : d->texture;
    TEX_CHECK(dev->CreateRenderTargetView(colour, &d->targetView), "GR_D3D_Device->CreateRenderTargetView");
    if (t->flags & (GR_TEXF_DEPTH | GR_TEXF_DEPTH2)) {
      GPUTexture2DDesc dd = d->desc;
      dd.format = GPUFormat::D24_UNorm_S8_UInt;
      dd.bindFlags = GPU_BIND_DEPTH_STENCIL;
      dd.mipLevels = 1;
      // Colour and depth buffers bound together must have the same sample count.
      if (d->multisampled) dd.sampleCount = static_cast<uint32_t>(g_GR.multisampleCount);
      TEX_CHECK(dev->CreateTexture2D(dd, nullptr, 0, &d->depth), "GR_D3D_Device->CreateTexture2D");
      if (d->depth)
        TEX_CHECK(dev->CreateDepthStencilView(d->depth, &d->depthView), "GR_D3D_Device->CreateDepthStencilView");
    }
  }
  // 9. Attach.
  d->generation = g_GR.deviceGeneration;
  t->device = d;
  if (decoded) ReadPNG_Cleanup();
  if (!(t->flags & GR_TEXF_UNPACKED)) {
    t->flags |= GR_TEXF_UNPACKED;
    DebugLine("unpacked", t);
  }
}

void GR_D3DTexture_EnsureDevice(GR_D3DTexture* t, bool resolve, int mipMode) {
  if (!t) return;
  bool remake = !t->device || t->device->generation != g_GR.deviceGeneration;
  // With mode -1 the levels of an existing copy don't matter, so callers without a stage can't
  // force a rebuild over mips.
  if (!remake && mipMode != -1 && !CopyFits(t, mipMode)) remake = true;
  if (remake) {
    GR_D3DTexture_ReleaseDevice(t);
    // May leave the device copy null, so callers have to test it. Except for an undecodable image,
    // the next call tries again.
    SetupD3DTexture(t, mipMode);
  }
  // Multisampled drawing is never pending on this device (it offers no
  // multisampled targets); the flag is cleared all the same.
  if (resolve && t->device && (t->device->flags & (GR_DEVF_UNRESOLVED | GR_DEVF_MULTISAMPLED)) ==
                                  (GR_DEVF_UNRESOLVED | GR_DEVF_MULTISAMPLED))
    t->device->flags &= ~GR_DEVF_UNRESOLVED;
}

void GR_D3DTexture_Prefetch(GR_D3DTexture* t) {
  if (!t) return;
  // Uses stage 0's mip setting, so that a later binding there finds a fitting copy and needn't
  // rebuild it.
  GR_D3DTexture_EnsureDevice(t, true, static_cast<int>(GPUState_GetSamplerState(0, GPUSS_MIPENABLE)));
}

void GR_D3DTexture_ReleaseDevice(GR_D3DTexture* t) {
  if (!t || !t->device) return;
  if (t->flags & GR_TEXF_UNPACKED) {
    t->flags &= ~GR_TEXF_UNPACKED;
    DebugLine("flushed", t);
  }
  // A stage holding the texture forgets it, so that its next binding makes
  // the device copy again instead of keeping a released view.
  for (int s = 0; s < kStageCount; ++s)
    if (s_stages[s] == t) {
      s_stages[s] = nullptr;
      // The white texture's current copy when it has one; never a new copy
      // here (this runs while every copy of a dying device is released).
      GPUShaderResourceView* white =
          t != s_white && s_white && s_white->device && s_white->device->generation == g_GR.deviceGeneration
              ? s_white->device->view
              : nullptr;
      if (g_GR.context) BindView(s, white);
    }
  GR_D3DTextureDevice* d = t->device;
  ReleaseObject(d->targetView);
  ReleaseObject(d->view);
  ReleaseObject(d->texture);
  ReleaseObject(d->depthView);
  ReleaseObject(d->depth);
  ReleaseObject(d->multisampled);
  delete d;
  // Cleared last, since the white-view lookup and the releases above still work with the old copy.
  t->device = nullptr;
}

void GR_D3DTexture_Flush(GR_D3DTexture* t) {
  if (!t) return;
  // The batch's record is cleared so that it no longer names a texture whose copy is going away.
  // CPU pixels and source survive a flush; what was drawn into a render target does not, as
  // nothing holds a second copy.
  if (g_GRBatch.texture == t) g_GRBatch.texture = nullptr;
  GR_UnbindRenderTarget(t);
  GR_D3DTexture_ReleaseDevice(t);
}

void GR_D3DTexture_FlushAll(bool all) {
  for (GR_D3DTexture* t = s_list; t; t = t->next)
    if (all || !(t->flags & GR_TEXF_KEEP)) GR_D3DTexture_Flush(t);
}

void GR_D3DTexture_Free(GR_D3DTexture* t) {
  if (!t) return;
  if (g_GRBatch.texture == t) g_GRBatch.texture = nullptr;
  // The frame target is the base of the render-target stack, so the check would always refuse it;
  // a level of -1 skips the loop. Other textures are looked for in the four colour slots of each
  // level, and a match leaves the object alive and listed.
  const int level = t == s_screen ? -1 : GR_RenderTargets_Level();
  for (int l = 0; l <= level; ++l)
    for (int slot = 0; slot < 4; ++slot)
      if (GR_RenderTargets_Slot(l, slot) == t) {
        Error_Report("Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return;
      }
  GR_UnbindRenderTarget(t);
  for (int s = 0; s < kStageCount; ++s)
    if (s_stages[s] == t) GR_BindTexture(s, nullptr, true);
  GR_D3DTexture_ReleaseDevice(t);
  // Sources not owned, such as built-in images, must not reach the allocator.
  if (t->ownsSource && t->source) MEM_FREE(const_cast<uint8_t*>(t->source));
  if (t->pixels) MEM_FREE(t->pixels);
  Unlink(t);
  if (t == s_white) s_white = nullptr;
  if (t == s_screen) s_screen = nullptr;
  delete t;
}

GPUTexture2D* GR_D3DTexture_DeviceTexture(GR_D3DTexture* t) {
  if (!t) return nullptr;
  // Mode -1 makes a new copy without mip levels; a later binding with mips on then finds it unfit
  // and builds it again.
  GR_D3DTexture_EnsureDevice(t, true, -1);
  return t->device ? t->device->texture : nullptr;
}

GPURenderTargetView* GR_D3DTexture_TargetView(GR_D3DTexture* t) {
  if (!t) return nullptr;
  GR_D3DTexture_EnsureDevice(t, false, -1);
  return t->device ? t->device->targetView : nullptr;
}

// ---------------------------------------------------------------------------
namespace {
void BindView(int stage, GPUShaderResourceView* view) {
  g_GR.context->PSSetShaderResources(static_cast<uint32_t>(stage), 1, &view);
}
GPUShaderResourceView* WhiteView() {
  if (!s_white) return nullptr;
  GR_D3DTexture_EnsureDevice(s_white, true, -1);
  return s_white->device ? s_white->device->view : nullptr;
}
}  // namespace

void GR_BindTexture(int stage, GR_D3DTexture* texture, bool force) {
  if (stage < 0 || stage >= kStageCount) return;
  if (!force) {
    // Compares objects, not device copies. That works because GR_D3DTexture_ReleaseDevice clears
    // the stage entry, so a flushed texture doesn't count as already bound.
    if (s_stages[stage] == texture) return;
    const int level = GR_RenderTargets_Level();
    // Sampling a texture while drawing into it is not allowed, so the request is dropped and the
    // stage keeps what it had. The base level is not checked.
    if (level > 0 && texture) {
      if (GR_RenderTargets_Slot(level, 4) == texture) {
        g_ReleaseConsole->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
        return;
      }
      for (int slot = 0; slot < 4; ++slot)
        if (GR_RenderTargets_Slot(level, slot) == texture) {
          g_ReleaseConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
          return;
        }
    }
  }
  if (!g_GR.device || !g_GR.context) return;
  if (!s_stages[stage] && texture) GR_D3D_SetStageBound(stage, true);
  s_stages[stage] = texture;
  if (texture) {
    // The stage's own mip setting decides which levels the copy needs, so one texture used on
    // stages with different settings can be rebuilt between bindings.
    GR_D3DTexture_EnsureDevice(texture, true, static_cast<int>(GPUState_GetSamplerState(stage, GPUSS_MIPENABLE)));
    if (texture->device && texture->device->view) {
      BindView(stage, texture->device->view);
    } else {
      BindView(stage, WhiteView());
      // Forgetting the texture makes the next request for it try again instead of returning early
      // as a repeat.
      s_stages[stage] = nullptr;
    }
  } else {
    BindView(stage, WhiteView());
  }
  ++g_GRTextureBinds;
}

void GR_SetTexture(int stage, GR_D3DTexture* texture) { GR_BindTexture(stage, texture, false); }

void GR_ResetTextureStages() {
  // The records are cleared even without a context, so that later bindings start afresh.
  for (int s = 0; s < kStageCount; ++s) s_stages[s] = nullptr;
  if (!g_GR.context) return;
  GPUShaderResourceView* white = WhiteView();
  for (int s = 0; s < kStageCount; ++s) BindView(s, white);
}

GR_D3DTexture* GR_GetStageTexture(int stage) {
  return stage >= 0 && stage < kStageCount ? s_stages[stage] : nullptr;
}

// ---------------------------------------------------------------------------
GR_D3DTexture* GR_D3DTexture_CreateWhite() {
  // The block below holds 16 x 16 x 4 = 1024 bytes; under a smaller size limit,
  // GR_D3DTexture_SetPixels crops it.
  const int side = std::min(16, s_maxTextureSide);
  GR_D3DTexture* t = GR_D3DTexture_Create(side, side, 1, 0, GR_TF_RGBA8);
  uint8_t block[1024];
  std::memset(block, 0xFF, sizeof block);
  GR_D3DTexture_SetPixels(t, 16, 16, block);
  return t;
}

void GR_D3DTexture_CreateDefaults() {
  GR_D3DTexture_FreeDefaults();
  s_white = GR_D3DTexture_CreateWhite();
  // Keeps the white texture out of a partial GR_D3DTexture_FlushAll; a full one still drops its
  // copy, and WhiteView makes it again.
  s_white->flags |= GR_TEXF_KEEP;
  GR_ResetTextureStages();
}

void GR_D3DTexture_FreeDefaults() {
  if (s_white) GR_D3DTexture_Free(s_white);
  s_white = nullptr;
}

GR_D3DTexture* GR_D3DTexture_White() { return s_white; }

// ---------------------------------------------------------------------------
void GR_D3DTexture_RecreateScreen() {
  GR_D3DTexture_FreeScreen();
  if (!g_GR.device) return;
  const int w = g_GR.backBufferWidth > 0 ? g_GR.backBufferWidth : 1;
  const int h = g_GR.backBufferHeight > 0 ? g_GR.backBufferHeight : 1;
  // Must be assigned before the device copy is made: LendBackBuffer recognises the frame target by
  // comparing with s_screen.
  s_screen = GR_D3DTexture_Create(w, h, 0, GR_TEXC_TARGET | GR_TEXC_DEPTH | GR_TEXC_KEEP, GR_TF_RGBA8);
  GR_D3DTexture_EnsureDevice(s_screen, false, -1);
  if (const GR_D3DTextureDevice* d = s_screen->device) {
    // Each lent object carries its own reference, which GR_D3DTexture_FreeScreen gives back.
    g_GR.frameTarget = Lend(d->texture);
    g_GR.frameTargetView = Lend(d->targetView);
    g_GR.frameTargetResource = Lend(d->view);
    g_GR.frameDepth = Lend(d->depth);
    g_GR.frameDepthView = Lend(d->depthView);
  }
  GR_RenderTargets_SetBase(s_screen);
}

void GR_D3DTexture_FreeScreen() {
  // Gives back the references held by the device state; the texture object releases its own set
  // when it is freed.
  ReleaseObject(g_GR.frameTargetView);
  ReleaseObject(g_GR.frameTargetResource);
  ReleaseObject(g_GR.frameTarget);
  ReleaseObject(g_GR.frameDepthView);
  ReleaseObject(g_GR.frameDepth);
  if (s_screen) GR_D3DTexture_Free(s_screen);
  s_screen = nullptr;
}

GR_D3DTexture* GR_D3DTexture_Screen() { return s_screen; }
