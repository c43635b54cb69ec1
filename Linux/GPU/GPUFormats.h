// Translation of the GPU layer's formats and state values to GL values.
#pragma once

#include <GL/glcorearb.h>

#include "Linux/GPU/GPUDevice.h"

// Pure lookups that turn the layer's Direct3D-numbered formats and state values into the GL
// constants that stand for them. They hold no state and call no GL, so they can run in any order
// and without a context. The two format lookups can fail: they return false and leave *out as it
// was, so check the result before reading *out. The state lookups can't fail and give a fixed
// fallback for a value outside their enumeration.
struct GPUPixelFormat {
  GLenum internalFormat, format, type;
  // Size of one pixel in client memory, in step with format and type: a tightly packed B5G6R5 row
  // of 100 pixels takes 200 bytes.
  uint32_t bytesPerPixel;
  bool depth;
};
inline bool GPU_PixelFormat(GPUFormat f, GPUPixelFormat* out) {
  switch (f) {
    case GPUFormat::R8G8B8A8_UNorm: *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false}; return true;
    // Stored as RGBA8 like the case above; only the client-side byte order differs, so GL swaps
    // red and blue in the transfer and shaders still read red in .r.
    case GPUFormat::B8G8R8A8_UNorm: *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false}; return true;
    case GPUFormat::R32_Float: *out = {GL_R32F, GL_RED, GL_FLOAT, 4, false}; return true;
    case GPUFormat::R16_Float: *out = {GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false}; return true;
    // Red in the top five bits, blue in the low five, as 16-bit words.
    case GPUFormat::B5G6R5_UNorm: *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false}; return true;
    case GPUFormat::R32G32B32A32_Float: *out = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false}; return true;
    case GPUFormat::D24_UNorm_S8_UInt:
      *out = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, true};
      return true;
    // Formats with no texture form here end up in this case, such as R32G32_Float (vertices only)
    // and R16_UInt.
    default: return false;
  }
}

struct GPUVertexFormat {
  GLint components;
  GLenum type;
  GLboolean normalized;
};
inline bool GPU_VertexFormat(GPUFormat f, GPUVertexFormat* out) {
  switch (f) {
    case GPUFormat::R32_Float: *out = {1, GL_FLOAT, GL_FALSE}; return true;
    case GPUFormat::R32G32_Float: *out = {2, GL_FLOAT, GL_FALSE}; return true;
    case GPUFormat::R32G32B32_Float: *out = {3, GL_FLOAT, GL_FALSE}; return true;
    case GPUFormat::R32G32B32A32_Float: *out = {4, GL_FLOAT, GL_FALSE}; return true;
    // Normalized, so bytes reach the shader as 0 to 1: the colour 0xFF0000FF arrives as (1, 0, 0,
    // 1).
    case GPUFormat::R8G8B8A8_UNorm: *out = {4, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    default: return false;
  }
}

inline GLenum GPU_GLBlend(GPUBlend b) {
  switch (b) {
    case GPUBlend::Zero: return GL_ZERO;
    case GPUBlend::One: return GL_ONE;
    case GPUBlend::SrcColor: return GL_SRC_COLOR;
    case GPUBlend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case GPUBlend::SrcAlpha: return GL_SRC_ALPHA;
    case GPUBlend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case GPUBlend::DestAlpha: return GL_DST_ALPHA;
    case GPUBlend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case GPUBlend::DestColor: return GL_DST_COLOR;
    case GPUBlend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case GPUBlend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    // Serves colour and alpha factors alike: used as an alpha factor, GL_CONSTANT_COLOR supplies
    // the constant's alpha.
    case GPUBlend::BlendFactor: return GL_CONSTANT_COLOR;
    case GPUBlend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ZERO;
}

inline GLenum GPU_GLBlendOp(GPUBlendOp op) {
  switch (op) {
    case GPUBlendOp::Add: return GL_FUNC_ADD;
    case GPUBlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case GPUBlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case GPUBlendOp::Min: return GL_MIN;
    case GPUBlendOp::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

inline GLenum GPU_GLCompare(GPUComparison c) {
  switch (c) {
    case GPUComparison::Never: return GL_NEVER;
    case GPUComparison::Less: return GL_LESS;
    case GPUComparison::Equal: return GL_EQUAL;
    case GPUComparison::LessEqual: return GL_LEQUAL;
    case GPUComparison::Greater: return GL_GREATER;
    case GPUComparison::NotEqual: return GL_NOTEQUAL;
    case GPUComparison::GreaterEqual: return GL_GEQUAL;
    case GPUComparison::Always: return GL_ALWAYS;
  }
  // The fallback lets fragments pass the test instead of dropping them.
  return GL_ALWAYS;
}

inline GLenum GPU_GLStencilOp(GPUStencilOp op) {
  switch (op) {
    case GPUStencilOp::Keep: return GL_KEEP;
    case GPUStencilOp::Zero: return GL_ZERO;
    case GPUStencilOp::Replace: return GL_REPLACE;
    // Saturating: in an 8-bit stencil buffer 255 stays 255, whereas GL_INCR_WRAP below takes it to
    // 0.
    case GPUStencilOp::IncrSat: return GL_INCR;
    case GPUStencilOp::DecrSat: return GL_DECR;
    case GPUStencilOp::Invert: return GL_INVERT;
    case GPUStencilOp::Incr: return GL_INCR_WRAP;
    case GPUStencilOp::Decr: return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

inline GLint GPU_GLAddress(GPUTextureAddress a) {
  switch (a) {
    case GPUTextureAddress::Wrap: return GL_REPEAT;
    case GPUTextureAddress::Mirror: return GL_MIRRORED_REPEAT;
    case GPUTextureAddress::Clamp: return GL_CLAMP_TO_EDGE;
    case GPUTextureAddress::Border: return GL_CLAMP_TO_BORDER;
  }
  return GL_CLAMP_TO_EDGE;
}
