// Conventions of the GPU layer, checked by reading back pixels on the GL
// context of a hidden window. Every test runs on a texture target with clip
// control and with the vertex-stage fallback, and on the window's own buffer
// (the swap chain's back buffer with the window's depth-stencil buffer),
// whose bottom-up rows the layer must hide.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Linux/GPU/GPUDevice.h"
#include "support/DeviceSkip.h"
#include "support/GPUTestWindow.h"

namespace {

constexpr int kW = 8, kH = 6;

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

const char* kVS = R"(#version 330 core
layout(location = 0) in vec3 inPos;
layout(location = 1) in vec4 inColour;
layout(location = 2) in vec2 inUV;
out vec4 vColour;
out vec2 vUV;
void main() {
  gl_Position = vec4(inPos, 1.0);
  vColour = inColour;
  vUV = inUV;
}
)";

// mode 0: vertex colour; 1: texture; 2: constant-buffer colour.
const char* kPS = R"(#version 330 core
in vec4 vColour;
in vec2 vUV;
out vec4 outColour;
uniform sampler2D Texture0;
layout(std140) uniform PSConstants0 {
  float mode;
  vec4 tint;
};
void main() {
  if (mode > 1.5) outColour = tint;
  else if (mode > 0.5) outColour = texture(Texture0, vUV);
  else outColour = vColour;
}
)";

struct Constants {  // std140: float at 0, vec4 at 16
  float mode;
  float pad[3];
  float tint[4];
};

enum TargetKind { kClipControl, kVertexRemap, kWindowBuffer };

class GPUConventions : public ::testing::TestWithParam<TargetKind> {
 protected:
  void SetUp() override {
    std::string why;
    window = GPUTest_CreateWindow(kW, kH, &why);
    GPU_TEST_SKIP_IF_NULL(window, why);
    GPUDeviceOptions opt;
    opt.driver = GPUDriverType::Software;
    opt.disableClipControl = GetParam() == kVertexRemap;
    if (GPUDevice::Create(window, opt, &dev, &ctx) != GPU_OK)
      SKIP_WITHOUT_DEVICE() << "no OpenGL 3.3 core context on this machine";
    if (GetParam() != kVertexRemap && !dev->HasClipControl()) GTEST_SKIP() << "no GL_ARB_clip_control";

    if (GetParam() == kWindowBuffer) {
      ASSERT_EQ(GPUSwapChain::Create(dev, kW, kH, &swapChain), GPU_OK);
      if (!swapChain->BackBufferIsWindow()) GTEST_SKIP() << "the window's pixel format is not the frame's";
      ASSERT_EQ(swapChain->GetBuffer(&target), GPU_OK);
      ASSERT_EQ(swapChain->GetDepthBuffer(&depthTex), GPU_OK);
      ASSERT_TRUE(target->IsWindow());
      ASSERT_EQ(dev->CreateRenderTargetView(target, &rtv), GPU_OK);
      ASSERT_EQ(dev->CreateDepthStencilView(depthTex, &dsv), GPU_OK);
      GPUShaderResourceView* none = nullptr;
      EXPECT_EQ(dev->CreateShaderResourceView(target, &none), GPU_E_INVALIDARG);  // never sampled
    } else {
      GPUTexture2DDesc td;
      td.width = kW;
      td.height = kH;
      td.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_SHADER_RESOURCE;
      ASSERT_EQ(dev->CreateTexture2D(td, nullptr, 0, &target), GPU_OK);
      ASSERT_EQ(dev->CreateRenderTargetView(target, &rtv), GPU_OK);
      GPUTexture2DDesc dd = td;
      dd.format = GPUFormat::D24_UNorm_S8_UInt;
      dd.bindFlags = GPU_BIND_DEPTH_STENCIL;
      ASSERT_EQ(dev->CreateTexture2D(dd, nullptr, 0, &depthTex), GPU_OK);
      ASSERT_EQ(dev->CreateDepthStencilView(depthTex, &dsv), GPU_OK);
    }

    std::string log;
    ASSERT_EQ(dev->CreateVertexShader(kVS, &vs, &log), GPU_OK) << log;
    ASSERT_EQ(dev->CreatePixelShader(kPS, &ps, &log), GPU_OK) << log;
    const GPUInputElementDesc elements[] = {
        {"POSITION", 0, GPUFormat::R32G32B32_Float, 0, 0},
        {"COLOR", 0, GPUFormat::R8G8B8A8_UNorm, 0, 12},
        {"TEXCOORD", 0, GPUFormat::R32G32_Float, 0, 16},
    };
    ASSERT_EQ(dev->CreateInputLayout(elements, 3, &layout), GPU_OK);
    GPUBufferDesc vb;
    vb.byteWidth = 64 * sizeof(Vertex);
    vb.usage = GPUUsage::Dynamic;
    vb.bindFlags = GPU_BIND_VERTEX_BUFFER;
    ASSERT_EQ(dev->CreateBuffer(vb, nullptr, &vbuf), GPU_OK);
    GPUBufferDesc cb;
    cb.byteWidth = sizeof(Constants);
    cb.bindFlags = GPU_BIND_CONSTANT_BUFFER;
    ASSERT_EQ(dev->CreateBuffer(cb, nullptr, &cbuf), GPU_OK);

    GPURasterizerDesc rd;
    rd.cullMode = GPUCullMode::None;
    ASSERT_EQ(dev->CreateRasterizerState(rd, &noCull), GPU_OK);
    GPUDepthStencilDesc ds;
    ds.depthEnable = false;
    ASSERT_EQ(dev->CreateDepthStencilState(ds, &noDepth), GPU_OK);

    ctx->OMSetRenderTargets(1, &rtv, dsv);
    GPUViewport vp{0, 0, kW, kH, 0, 1};
    ctx->RSSetViewports(1, &vp);
    ctx->RSSetState(noCull);
    ctx->OMSetDepthStencilState(noDepth, 0);
    ctx->IASetInputLayout(layout);
    uint32_t stride = sizeof(Vertex), offset = 0;
    ctx->IASetVertexBuffers(0, 1, &vbuf, &stride, &offset);
    ctx->VSSetShader(vs);
    ctx->PSSetShader(ps);
    ctx->PSSetConstantBuffers(0, 1, &cbuf);
    SetMode(0);
    const float black[4] = {0, 0, 0, 1};
    ctx->ClearRenderTargetView(rtv, black);
    ctx->ClearDepthStencilView(dsv, GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 1.0f, 0);
  }

  void TearDown() override {
    for (GPUObject* o : std::initializer_list<GPUObject*>{rtv, target, dsv, depthTex, vs, ps, layout, vbuf, cbuf,
                                                         noCull, noDepth})
      if (o) o->Release();
    if (swapChain) swapChain->Release();
    if (dev) dev->Release();
    GPUTest_DestroyWindow(window);
  }

  void SetMode(float mode, const std::array<float, 4>& tint = {0, 0, 0, 0}) {
    Constants c{};
    c.mode = mode;
    std::memcpy(c.tint, tint.data(), sizeof c.tint);
    ctx->UpdateSubresource(cbuf, &c);
  }

  void DrawTriangles(const std::vector<Vertex>& v, GPUPrimitive prim = GPUPrimitive::TriangleList) {
    void* p = ctx->Map(vbuf, GPUMap::WriteDiscard);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, v.data(), v.size() * sizeof(Vertex));
    ctx->Unmap(vbuf);
    ctx->IASetPrimitiveTopology(prim);
    ctx->Draw(static_cast<uint32_t>(v.size()), 0);
  }

  // A quad covering clip rectangle (x0,y0)-(x1,y1) in one colour (clockwise on screen).
  void DrawQuad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f) {
    DrawTriangles({{x0, y0, z, colour, 0, 1}, {x0, y1, z, colour, 0, 0}, {x1, y0, z, colour, 1, 1},
                   {x1, y0, z, colour, 1, 1}, {x0, y1, z, colour, 0, 0}, {x1, y1, z, colour, 1, 0}});
  }

  std::vector<uint32_t> Read() {
    std::vector<uint32_t> px(kW * kH, 0xDEADBEEF);
    EXPECT_TRUE(ctx->ReadPixels(target, 0, 0, kW, kH, px.data()));
    return px;
  }
  uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[y * kW + x]; }

  PlatformWindowHandle* window = nullptr;
  GPUDevice* dev = nullptr;
  GPUContext* ctx = nullptr;
  GPUSwapChain* swapChain = nullptr;
  GPUTexture2D* target = nullptr;
  GPURenderTargetView* rtv = nullptr;
  GPUTexture2D* depthTex = nullptr;
  GPUDepthStencilView* dsv = nullptr;
  GPUShader* vs = nullptr;
  GPUShader* ps = nullptr;
  GPUInputLayout* layout = nullptr;
  GPUBuffer* vbuf = nullptr;
  GPUBuffer* cbuf = nullptr;
  GPURasterizerState* noCull = nullptr;
  GPUDepthStencilState* noDepth = nullptr;
};

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kBlack = 0xFF000000;

TEST_P(GPUConventions, ClearGivesExactRGBABytesWhateverScissorAndMasks) {
  GPURasterizerDesc rd;
  rd.cullMode = GPUCullMode::None;
  rd.scissorEnable = true;
  GPURasterizerState* scissored = nullptr;
  ASSERT_EQ(dev->CreateRasterizerState(rd, &scissored), GPU_OK);
  GPUBlendDesc bd;
  bd.renderTarget[0].renderTargetWriteMask = 0;
  GPUBlendState* noWrite = nullptr;
  ASSERT_EQ(dev->CreateBlendState(bd, &noWrite), GPU_OK);
  ctx->RSSetState(scissored);
  GPURect r{1, 1, 2, 2};
  ctx->RSSetScissorRects(1, &r);
  ctx->OMSetBlendState(noWrite, nullptr, 0xFFFFFFFF);

  const float c[4] = {0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f};
  ctx->ClearRenderTargetView(rtv, c);
  for (uint32_t p : Read()) ASSERT_EQ(p, 0x44332211u);
  uint8_t bytes[4];
  ASSERT_TRUE(ctx->ReadPixels(target, kW - 1, kH - 1, 1, 1, bytes));
  EXPECT_EQ(bytes[0], 0x11);  // red first in memory
  EXPECT_EQ(bytes[3], 0x44);

  // The write mask still holds for drawing after the clear.
  DrawQuad(-1, -1, 1, 1, kRed);
  EXPECT_EQ(At(Read(), 0, 0), 0x44332211u);
  ctx->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
  ctx->RSSetState(noCull);
  scissored->Release();
  noWrite->Release();
}

// A clear reaches its own view only, whether that view is the bound target
// (cleared in place) or another one; drawing then goes on to the bound target.
TEST_P(GPUConventions, ClearsOfBoundAndUnboundViewsTouchOnlyTheirOwnView) {
  GPUTexture2DDesc td = target->Desc();
  GPUTexture2D* other = nullptr;
  GPURenderTargetView* otherView = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(td, nullptr, 0, &other), GPU_OK);
  ASSERT_EQ(dev->CreateRenderTargetView(other, &otherView), GPU_OK);
  const float green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
  ctx->ClearRenderTargetView(otherView, green);  // not bound
  ctx->ClearRenderTargetView(rtv, blue);         // bound
  std::vector<uint32_t> px(kW * kH, 0);
  ASSERT_TRUE(ctx->ReadPixels(other, 0, 0, kW, kH, px.data()));
  for (uint32_t p : px) ASSERT_EQ(p, kGreen);
  for (uint32_t p : Read()) ASSERT_EQ(p, kBlue);

  // A depth clear of the bound depth view takes effect for the next draw:
  // with the test on, a quad behind the cleared depth is hidden.
  GPUDepthStencilDesc ds;
  ds.depthEnable = true;
  ds.depthFunc = GPUComparison::Less;
  GPUDepthStencilState* less = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(ds, &less), GPU_OK);
  ctx->OMSetDepthStencilState(less, 0);
  ctx->ClearDepthStencilView(dsv, GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 0.25f, 0);
  DrawQuad(-1, -1, 1, 1, kRed, 0.5f);
  EXPECT_EQ(At(Read(), 0, 0), kBlue);
  ctx->ClearDepthStencilView(dsv, GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 1.0f, 0);
  DrawQuad(-1, -1, 1, 1, kRed, 0.5f);
  EXPECT_EQ(At(Read(), 0, 0), kRed);
  ASSERT_TRUE(ctx->ReadPixels(other, 0, 0, kW, kH, px.data()));
  for (uint32_t p : px) ASSERT_EQ(p, kGreen);
  ctx->OMSetDepthStencilState(noDepth, 0);
  less->Release();
  otherView->Release();
  other->Release();
}

TEST_P(GPUConventions, TopLeftOriginForDrawingViewportScissorAndReadBack) {
  // Top half of clip space (y > 0) lands on rows 0..2.
  DrawQuad(-1, 0, 1, 1, kRed);
  auto px = Read();
  EXPECT_EQ(At(px, 0, 0), kRed);
  EXPECT_EQ(At(px, kW - 1, kH / 2 - 1), kRed);
  EXPECT_EQ(At(px, 0, kH / 2), kBlack);
  EXPECT_EQ(At(px, 0, kH - 1), kBlack);

  // A one-pixel viewport at (0,0) covers the top-left pixel only.
  const float black[4] = {0, 0, 0, 1};
  ctx->ClearRenderTargetView(rtv, black);
  GPUViewport one{0, 0, 1, 1, 0, 1};
  ctx->RSSetViewports(1, &one);
  DrawQuad(-1, -1, 1, 1, kGreen);
  px = Read();
  EXPECT_EQ(At(px, 0, 0), kGreen);
  EXPECT_EQ(At(px, 1, 0), kBlack);
  EXPECT_EQ(At(px, 0, 1), kBlack);

  // Viewport offset from the top: rows 4..5, columns 2..3.
  ctx->ClearRenderTargetView(rtv, black);
  GPUViewport vp{2, 4, 2, 2, 0, 1};
  ctx->RSSetViewports(1, &vp);
  DrawQuad(-1, -1, 1, 1, kBlue);
  px = Read();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      EXPECT_EQ(At(px, x, y), (x >= 2 && x < 4 && y >= 4) ? kBlue : kBlack) << x << "," << y;

  // Scissor rectangle (top-left origin) with a full viewport.
  ctx->ClearRenderTargetView(rtv, black);
  GPUViewport full{0, 0, kW, kH, 0, 1};
  ctx->RSSetViewports(1, &full);
  GPURasterizerDesc rd;
  rd.cullMode = GPUCullMode::None;
  rd.scissorEnable = true;
  GPURasterizerState* scissored = nullptr;
  ASSERT_EQ(dev->CreateRasterizerState(rd, &scissored), GPU_OK);
  ctx->RSSetState(scissored);
  GPURect r{1, 0, 3, 1};
  ctx->RSSetScissorRects(1, &r);
  DrawQuad(-1, -1, 1, 1, kRed);
  px = Read();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) EXPECT_EQ(At(px, x, y), (y == 0 && x >= 1 && x < 3) ? kRed : kBlack) << x << "," << y;
  ctx->RSSetState(noCull);
  scissored->Release();

  // A partial read-back starts at the requested top row.
  uint32_t row[2] = {};
  ASSERT_TRUE(ctx->ReadPixels(target, 1, 0, 2, 1, row));
  EXPECT_EQ(row[0], kRed);
  EXPECT_EQ(row[1], kRed);
  EXPECT_FALSE(ctx->ReadPixels(target, kW - 1, 0, 2, 1, row));
  EXPECT_FALSE(ctx->ReadPixels(target, 0, -1, 1, 1, row));
}

// Edges through pixel centres follow Direct3D's fill rule on every path: a
// centre on a top or left edge is inside, on a bottom or right edge outside.
// Points and lines on pixel centres light those pixels.
TEST_P(GPUConventions, TiesOnPixelCentresFollowTheTopLeftRule) {
  // Clip coordinates of the point (px, py), counted in pixels from the top left.
  auto at = [](float px, float py, uint32_t colour) {
    return Vertex{2.0f * px / kW - 1.0f, 1.0f - 2.0f * py / kH, 0.5f, colour, 0, 0};
  };
  struct Case {
    const char* what;
    GPUPrimitive prim;
    std::vector<std::array<float, 2>> points;
    int left, top, right, bottom;  // the lit pixels: exactly this rectangle
  } cases[] = {
      // Two triangles from centre (1.5, 1.5) to centre (4.5, 3.5).
      {"quad", GPUPrimitive::TriangleList, {{1.5f, 1.5f}, {4.5f, 1.5f}, {1.5f, 3.5f}, {4.5f, 1.5f}, {4.5f, 3.5f}, {1.5f, 3.5f}},
       1, 1, 3, 2},
      {"point", GPUPrimitive::PointList, {{2.5f, 1.5f}}, 2, 1, 2, 1},
      {"horizontal line", GPUPrimitive::LineList, {{0.5f, 2.5f}, {5.5f, 2.5f}}, 0, 2, 4, 2},
      {"vertical line", GPUPrimitive::LineList, {{3.5f, 0.5f}, {3.5f, 4.5f}}, 3, 0, 3, 3},
  };
  const float black[4] = {0, 0, 0, 1};
  for (const Case& c : cases) {
    ctx->ClearRenderTargetView(rtv, black);
    std::vector<Vertex> v;
    for (const auto& p : c.points) v.push_back(at(p[0], p[1], kRed));
    DrawTriangles(v, c.prim);
    const auto px = Read();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
        EXPECT_EQ(At(px, x, y), inside ? kRed : kBlack) << c.what << " at " << x << "," << y;
      }
  }
}

TEST_P(GPUConventions, ClipDepthRunsFromZeroToOne) {
  // z below 0 is clipped away; z = 0 and z just below 1 are kept.
  DrawQuad(-1, -1, 1, 1, kRed, -0.25f);
  EXPECT_EQ(At(Read(), 3, 3), kBlack);
  DrawQuad(-1, -1, 1, 1, kGreen, 0.0f);
  EXPECT_EQ(At(Read(), 3, 3), kGreen);
  DrawQuad(-1, -1, 1, 1, kBlue, 0.999f);
  EXPECT_EQ(At(Read(), 3, 3), kBlue);

  // Depth test: the depth buffer holds z itself (0.3 beats 0.4, loses to 0.2).
  GPUDepthStencilDesc ds;
  ds.depthEnable = true;
  ds.depthFunc = GPUComparison::Less;
  GPUDepthStencilState* depth = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(ds, &depth), GPU_OK);
  ctx->OMSetDepthStencilState(depth, 0);
  DrawQuad(-1, -1, 1, 1, kRed, 0.3f);
  DrawQuad(-1, -1, 1, 1, kGreen, 0.4f);
  EXPECT_EQ(At(Read(), 0, 0), kRed);
  DrawQuad(-1, -1, 1, 1, kBlue, 0.2f);
  EXPECT_EQ(At(Read(), 0, 0), kBlue);
  // A viewport depth range of 0.5..1 maps z = 0 to 0.5: loses against 0.2.
  GPUViewport vp{0, 0, kW, kH, 0.5f, 1.0f};
  ctx->RSSetViewports(1, &vp);
  DrawQuad(-1, -1, 1, 1, kGreen, 0.0f);
  EXPECT_EQ(At(Read(), 0, 0), kBlue);
  ctx->OMSetDepthStencilState(noDepth, 0);
  depth->Release();
}

TEST_P(GPUConventions, ClockwiseTrianglesAreFrontFaces) {
  struct Case {
    GPUCullMode cull;
    bool ccwFront;
    bool clockwiseDrawn, counterDrawn;
  };
  const Case cases[] = {
      {GPUCullMode::Back, false, true, false},
      {GPUCullMode::Front, false, false, true},
      {GPUCullMode::Back, true, false, true},
      {GPUCullMode::None, false, true, true},
  };
  for (const Case& c : cases) {
    GPURasterizerDesc rd;
    rd.cullMode = c.cull;
    rd.frontCounterClockwise = c.ccwFront;
    GPURasterizerState* rs = nullptr;
    ASSERT_EQ(dev->CreateRasterizerState(rd, &rs), GPU_OK);
    ctx->RSSetState(rs);
    const float black[4] = {0, 0, 0, 1};
    ctx->ClearRenderTargetView(rtv, black);
    // Clockwise on screen: top-left, top-right, bottom-left (left half of the top).
    DrawTriangles({{-1, 1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0}});
    // Counter-clockwise on screen: bottom-right corner triangle.
    DrawTriangles({{1, 1, 0.5f, kGreen, 0, 0}, {-1, -1, 0.5f, kGreen, 0, 0}, {1, -1, 0.5f, kGreen, 0, 0}});
    auto px = Read();
    EXPECT_EQ(At(px, 0, 0), c.clockwiseDrawn ? kRed : kBlack) << static_cast<int>(c.cull) << c.ccwFront;
    EXPECT_EQ(At(px, kW - 1, kH - 1), c.counterDrawn ? kGreen : kBlack) << static_cast<int>(c.cull) << c.ccwFront;
    ctx->RSSetState(noCull);
    rs->Release();
  }
}

TEST_P(GPUConventions, Std140ConstantBufferAndVertexColourBytes) {
  SetMode(2, {0.0f, 1.0f, 0.0f, 1.0f});
  DrawQuad(-1, -1, 1, 1, kRed);
  EXPECT_EQ(At(Read(), 5, 5), kGreen);
  // A vertex colour word 0xAABBGGRR reaches the shader as (RR, GG, BB, AA).
  SetMode(0);
  DrawQuad(-1, -1, 1, 1, 0xFF804020u);
  EXPECT_EQ(At(Read(), 5, 5), 0xFF804020u);
}

TEST_P(GPUConventions, TextureRowZeroIsTheTopAndVZeroSamplesIt) {
  const uint32_t texels[4] = {kRed, kGreen, kBlue, 0xFFFFFFFFu};  // top row: red, green
  GPUTexture2DDesc td;
  td.width = 2;
  td.height = 2;
  GPUTexture2D* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(td, texels, 0, &tex), GPU_OK);
  GPUShaderResourceView* srv = nullptr;
  ASSERT_EQ(dev->CreateShaderResourceView(tex, &srv), GPU_OK);
  GPUSamplerDesc sd;
  sd.filter = GPU_FILTER_MIN_MAG_MIP_POINT;
  GPUSamplerState* point = nullptr;
  ASSERT_EQ(dev->CreateSamplerState(sd, &point), GPU_OK);
  ctx->PSSetShaderResources(0, 1, &srv);
  ctx->PSSetSamplers(0, 1, &point);
  SetMode(1);
  DrawQuad(-1, -1, 1, 1, kBlack);  // v = 0 at the top edge
  auto px = Read();
  EXPECT_EQ(At(px, 0, 0), kRed);
  EXPECT_EQ(At(px, kW - 1, 0), kGreen);
  EXPECT_EQ(At(px, 0, kH - 1), kBlue);
  EXPECT_EQ(At(px, kW - 1, kH - 1), 0xFFFFFFFFu);

  // Copying the render target and reading the copy keeps the rows.
  GPUTexture2DDesc cd;
  cd.width = kW;
  cd.height = kH;
  cd.bindFlags = GPU_BIND_SHADER_RESOURCE;
  GPUTexture2D* copy = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(cd, nullptr, 0, &copy), GPU_OK);
  ctx->CopyResource(copy, target);
  uint32_t corner = 0;
  ASSERT_TRUE(ctx->ReadPixels(copy, kW - 1, 0, 1, 1, &corner));
  EXPECT_EQ(corner, kGreen);
  copy->Release();
  srv->Release();  // releasing bound objects unbinds them
  point->Release();
  tex->Release();
  SetMode(0);
  DrawQuad(-1, -1, 1, 1, kBlue);
  EXPECT_EQ(At(Read(), 0, 0), kBlue);
}

TEST_P(GPUConventions, BlendAndStencilStates) {
  GPUBlendDesc bd;
  bd.renderTarget[0].blendEnable = true;
  bd.renderTarget[0].srcBlend = GPUBlend::SrcAlpha;
  bd.renderTarget[0].destBlend = GPUBlend::InvSrcAlpha;
  bd.renderTarget[0].srcBlendAlpha = GPUBlend::One;
  bd.renderTarget[0].destBlendAlpha = GPUBlend::Zero;
  GPUBlendState* blend = nullptr;
  ASSERT_EQ(dev->CreateBlendState(bd, &blend), GPU_OK);
  ctx->OMSetBlendState(blend, nullptr, 0xFFFFFFFF);
  const float white[4] = {1, 1, 1, 1};
  ctx->ClearRenderTargetView(rtv, white);
  DrawQuad(-1, -1, 1, 1, 0x000000FFu);  // red with alpha 0: leaves white
  EXPECT_EQ(At(Read(), 1, 1), 0x00FFFFFFu);
  ctx->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
  blend->Release();

  // Stencil: write 1 where the left half is drawn, then draw only where it equals 1.
  GPUDepthStencilDesc write;
  write.depthEnable = false;
  write.stencilEnable = true;
  write.frontFace.stencilPassOp = write.backFace.stencilPassOp = GPUStencilOp::Replace;
  GPUDepthStencilDesc test = write;
  test.frontFace.stencilPassOp = test.backFace.stencilPassOp = GPUStencilOp::Keep;
  test.frontFace.stencilFunc = test.backFace.stencilFunc = GPUComparison::Equal;
  GPUDepthStencilState *sw = nullptr, *st = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(write, &sw), GPU_OK);
  ASSERT_EQ(dev->CreateDepthStencilState(test, &st), GPU_OK);
  ctx->OMSetDepthStencilState(sw, 1);
  DrawQuad(-1, -1, 0, 1, kRed);
  ctx->OMSetDepthStencilState(st, 1);
  DrawQuad(-1, -1, 1, 1, kGreen);
  auto px = Read();
  EXPECT_EQ(At(px, 0, 0), kGreen);
  EXPECT_EQ(At(px, kW - 1, 0), 0x00FFFFFFu);  // left by the blended draw above
  ctx->OMSetDepthStencilState(noDepth, 0);
  sw->Release();
  st->Release();
}

TEST_P(GPUConventions, BadArgumentsAreRefused) {
  GPUTexture2DDesc td;
  GPUTexture2D* t = nullptr;
  td.width = 0;
  td.height = 4;
  EXPECT_EQ(dev->CreateTexture2D(td, nullptr, 0, &t), GPU_E_INVALIDARG);
  td.width = dev->MaxTextureSize() + 1;
  EXPECT_EQ(dev->CreateTexture2D(td, nullptr, 0, &t), GPU_E_INVALIDARG);
  td.width = 4;
  td.format = GPUFormat::R16_UInt;
  EXPECT_EQ(dev->CreateTexture2D(td, nullptr, 0, &t), GPU_E_INVALIDARG);
  EXPECT_EQ(t, nullptr);
  GPURenderTargetView* v = nullptr;
  EXPECT_EQ(dev->CreateRenderTargetView(depthTex, &v), GPU_E_INVALIDARG);
  GPUBufferDesc cb;
  cb.byteWidth = 20;
  cb.bindFlags = GPU_BIND_CONSTANT_BUFFER;
  GPUBuffer* b = nullptr;
  EXPECT_EQ(dev->CreateBuffer(cb, nullptr, &b), GPU_E_INVALIDARG);
  GPUShader* s = nullptr;
  std::string log;
  EXPECT_EQ(dev->CreatePixelShader("#version 330 core\nvoid main() { nonsense; }\n", &s, &log), GPU_E_INVALIDARG);
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(s, nullptr);
}

// gl_FragCoord counts from the top-left pixel centre (0.5, 0.5) on every
// target, and dFdy grows downwards; a shader reading it draws the same
// picture on a texture and on the window's buffer.
TEST_P(GPUConventions, FragCoordAndDerivativesCountFromTheTop) {
  const char* coordPS = R"(#version 330 core
in vec4 vColour;
out vec4 outColour;
void main() {
  float dy = dFdy(gl_FragCoord.y * 4.0);
  outColour = vec4(floor(gl_FragCoord.x) / 255.0, floor(gl_FragCoord.y) / 255.0,
                   dy > 0.0 ? 1.0 : 0.0, fract(gl_FragCoord.y) == 0.5 ? 1.0 : 0.0);
}
)";
  GPUShader* coord = nullptr;
  std::string log;
  ASSERT_EQ(dev->CreatePixelShader(coordPS, &coord, &log), GPU_OK) << log;
  ctx->PSSetShader(coord);
  DrawQuad(-1, -1, 1, 1, kRed);
  auto px = Read();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      EXPECT_EQ(At(px, x, y), 0xFFFF0000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x)) << x << "," << y;
  // The same program keeps drawing right after a switch to a texture target.
  GPUTexture2DDesc td;
  td.width = kW;
  td.height = kH;
  td.bindFlags = GPU_BIND_RENDER_TARGET;
  GPUTexture2D* other = nullptr;
  GPURenderTargetView* otherView = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(td, nullptr, 0, &other), GPU_OK);
  ASSERT_EQ(dev->CreateRenderTargetView(other, &otherView), GPU_OK);
  ctx->OMSetRenderTargets(1, &otherView, nullptr);
  DrawQuad(-1, -1, 1, 1, kRed);
  std::vector<uint32_t> copy(kW * kH, 0);
  ASSERT_TRUE(ctx->ReadPixels(other, 0, 0, kW, kH, copy.data()));
  EXPECT_EQ(copy, px);
  ctx->OMSetRenderTargets(1, &rtv, dsv);
  ctx->PSSetShader(ps);
  otherView->Release();
  other->Release();
  coord->Release();
}

// Texels written into a target and copies between it and a texture keep
// their rows, whichever of the two is the window's buffer.
TEST_P(GPUConventions, UpdatesAndCopiesKeepTheRows) {
  std::vector<uint32_t> rows(kW * kH);
  for (int i = 0; i < kW * kH; ++i) rows[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
  ctx->UpdateTexture(target, 0, nullptr, rows.data(), 0);
  EXPECT_EQ(Read(), rows);
  const uint32_t one = 0xFF123456u;
  GPURect box{2, 4, 3, 5};
  ctx->UpdateTexture(target, 0, &box, &one, 0);
  rows[4 * kW + 2] = one;
  EXPECT_EQ(Read(), rows);

  GPUTexture2DDesc td = target->Desc();
  td.bindFlags = GPU_BIND_RENDER_TARGET;
  GPUTexture2D* other = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(td, nullptr, 0, &other), GPU_OK);
  ctx->CopyResource(other, target);
  std::vector<uint32_t> copy(kW * kH, 0);
  ASSERT_TRUE(ctx->ReadPixels(other, 0, 0, kW, kH, copy.data()));
  EXPECT_EQ(copy, rows);
  const float black[4] = {0, 0, 0, 1};
  ctx->ClearRenderTargetView(rtv, black);
  ctx->CopyResource(target, other);
  EXPECT_EQ(Read(), rows);
  other->Release();
}

// Depth-stencil clears reach the buffer before anything uses it: a draw with
// either test on, a copy of the depth, and a clear of another depth view in
// between; depth-only and stencil-only clears of one view add up.
TEST_P(GPUConventions, DepthStencilClearsTakeEffectBeforeTheirUse) {
  GPUDepthStencilDesc ds;
  ds.depthEnable = true;
  ds.depthFunc = GPUComparison::Less;
  ds.stencilEnable = true;
  ds.frontFace.stencilFunc = ds.backFace.stencilFunc = GPUComparison::Equal;
  GPUDepthStencilState* test = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(ds, &test), GPU_OK);
  GPUTexture2DDesc dd;
  dd.width = kW;
  dd.height = kH;
  dd.format = GPUFormat::D24_UNorm_S8_UInt;
  dd.bindFlags = GPU_BIND_DEPTH_STENCIL;
  GPUTexture2D* depth2 = nullptr;
  GPUDepthStencilView* dsv2 = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(dd, nullptr, 0, &depth2), GPU_OK);
  ASSERT_EQ(dev->CreateDepthStencilView(depth2, &dsv2), GPU_OK);
  GPUTexture2DDesc cd;
  cd.width = kW;
  cd.height = kH;
  cd.bindFlags = GPU_BIND_RENDER_TARGET;
  GPUTexture2D* colour2 = nullptr;
  GPURenderTargetView* rtv2 = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(cd, nullptr, 0, &colour2), GPU_OK);
  ASSERT_EQ(dev->CreateRenderTargetView(colour2, &rtv2), GPU_OK);
  const float black[4] = {0, 0, 0, 1};

  // Depth 1.0 and stencil 3 from two clears; the stencil reference decides.
  ctx->ClearDepthStencilView(dsv, GPU_CLEAR_DEPTH, 1.0f, 0);
  ctx->ClearDepthStencilView(dsv, GPU_CLEAR_STENCIL, 0.0f, 3);
  ctx->OMSetDepthStencilState(test, 2);
  DrawQuad(-1, -1, 1, 1, kRed, 0.5f);
  EXPECT_EQ(At(Read(), 0, 0), kBlack);
  ctx->OMSetDepthStencilState(test, 3);
  DrawQuad(-1, -1, 1, 1, kGreen, 0.5f);
  EXPECT_EQ(At(Read(), 0, 0), kGreen);

  // A clear of another view in between keeps the first one's.
  ctx->ClearRenderTargetView(rtv, black);
  ctx->ClearDepthStencilView(dsv, GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 0.25f, 3);
  ctx->ClearDepthStencilView(dsv2, GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 1.0f, 3);
  DrawQuad(-1, -1, 1, 1, kRed, 0.5f);
  EXPECT_EQ(At(Read(), 0, 0), kBlack);
  DrawQuad(-1, -1, 1, 1, kRed, 0.375f);  // in front of the depth the buffer held before the clear
  EXPECT_EQ(At(Read(), 0, 0), kBlack);
  DrawQuad(-1, -1, 1, 1, kBlue, 0.125f);
  EXPECT_EQ(At(Read(), 0, 0), kBlue);

  // A copy of a cleared depth buffer holds the clear.
  ctx->ClearDepthStencilView(dsv, GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, 0.25f, 3);
  ctx->CopyResource(depth2, depthTex);
  ctx->OMSetRenderTargets(1, &rtv2, dsv2);
  ctx->ClearRenderTargetView(rtv2, black);
  DrawQuad(-1, -1, 1, 1, kRed, 0.5f);
  DrawQuad(-1, 0, 1, 1, kGreen, 0.125f);
  std::vector<uint32_t> px(kW * kH, 0);
  ASSERT_TRUE(ctx->ReadPixels(colour2, 0, 0, kW, kH, px.data()));
  EXPECT_EQ(At(px, 0, 0), kGreen);
  EXPECT_EQ(At(px, 0, kH - 1), kBlack);

  ctx->OMSetRenderTargets(1, &rtv, dsv);
  ctx->OMSetDepthStencilState(noDepth, 0);
  for (GPUObject* o : std::initializer_list<GPUObject*>{test, dsv2, depth2, rtv2, colour2}) o->Release();
}

// Draws read their vertices from the offset bound with the buffer, whether it
// moves by whole vertices (the layer may carry that as a base vertex) or by
// part of one, for plain and indexed draws, and after the buffer is rebound.
TEST_P(GPUConventions, VertexBufferOffsetsMoveTheDrawnVertices) {
  const auto quad = [](float x0, float x1, uint32_t colour) {
    return std::vector<Vertex>{{x0, -1, 0.5f, colour, 0, 0}, {x0, 1, 0.5f, colour, 0, 0},
                               {x1, -1, 0.5f, colour, 0, 0}, {x1, 1, 0.5f, colour, 0, 0}};
  };
  // Columns 0-1 red, 2-3 green, 4-5 blue (four bytes past a vertex boundary),
  // 6-7 white; four vertices a quad.
  const uint32_t stride = sizeof(Vertex), kWhite = 0xFFFFFFFF;
  std::vector<unsigned char> bytes(64 * sizeof(Vertex), 0);
  const auto put = [&](size_t at, const std::vector<Vertex>& v) {
    std::memcpy(bytes.data() + at, v.data(), v.size() * sizeof(Vertex));
  };
  put(0, quad(-1.0f, -0.5f, kRed));
  put(4 * stride, quad(-0.5f, 0.0f, kGreen));
  put(8 * stride + 4, quad(0.0f, 0.5f, kBlue));
  put(16 * stride, quad(0.5f, 1.0f, kWhite));
  void* p = ctx->Map(vbuf, GPUMap::WriteDiscard);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, bytes.data(), bytes.size());
  ctx->Unmap(vbuf);

  GPUBuffer* ibuf = nullptr;
  const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
  GPUBufferDesc ib;
  ib.byteWidth = sizeof indices;
  ib.bindFlags = GPU_BIND_INDEX_BUFFER;
  ASSERT_EQ(dev->CreateBuffer(ib, indices, &ibuf), GPU_OK);
  ctx->IASetIndexBuffer(ibuf, GPUFormat::R16_UInt, 0);

  ctx->IASetPrimitiveTopology(GPUPrimitive::TriangleStrip);
  const auto bindAt = [&](uint32_t offset) { ctx->IASetVertexBuffers(0, 1, &vbuf, &stride, &offset); };
  bindAt(4 * stride);
  ctx->Draw(4, 0);  // green
  bindAt(0);
  ctx->Draw(4, 0);  // red
  bindAt(8 * stride + 4);
  ctx->Draw(4, 0);  // blue, from part of a vertex in
  ctx->IASetPrimitiveTopology(GPUPrimitive::TriangleList);
  bindAt(12 * stride);
  ctx->DrawIndexed(6, 0, 4);  // white: four vertices on from the bound offset
  const auto px = Read();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t want = x < 2 ? kRed : x < 4 ? kGreen : x < 6 ? kBlue : kWhite;
      EXPECT_EQ(At(px, x, y), want) << x << "," << y;
    }
  ibuf->Release();
}

// GL may give the names of deleted objects to new ones: a texture, constant
// buffer, vertex buffer or render target made after one of its kind was
// released, and bound where that one was, is the one sampled, read, drawn
// from or drawn to.
TEST_P(GPUConventions, ObjectsMadeAfterReleasedOnesAreBoundAfresh) {
  GPUTexture2DDesc td;
  td.width = 1;
  td.height = 1;
  GPUSamplerDesc sd;
  sd.filter = GPU_FILTER_MIN_MAG_MIP_POINT;
  GPUSamplerState* point = nullptr;
  ASSERT_EQ(dev->CreateSamplerState(sd, &point), GPU_OK);
  ctx->PSSetSamplers(0, 1, &point);
  SetMode(1);
  for (uint32_t texel : {kRed, kGreen, kBlue}) {
    GPUTexture2D* tex = nullptr;
    GPUShaderResourceView* srv = nullptr;
    ASSERT_EQ(dev->CreateTexture2D(td, &texel, 0, &tex), GPU_OK);
    ASSERT_EQ(dev->CreateShaderResourceView(tex, &srv), GPU_OK);
    ctx->PSSetShaderResources(0, 1, &srv);
    DrawQuad(-1, -1, 1, 1, kBlack);
    EXPECT_EQ(At(Read(), 0, 0), texel);
    srv->Release();
    tex->Release();
  }

  GPUBufferDesc cd;
  cd.byteWidth = sizeof(Constants);
  cd.bindFlags = GPU_BIND_CONSTANT_BUFFER;
  for (uint32_t colour : {kGreen, kRed}) {
    Constants c{};
    c.mode = 2;
    for (int i = 0; i < 4; ++i) c.tint[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) / 255.0f;
    GPUBuffer* constants = nullptr;
    ASSERT_EQ(dev->CreateBuffer(cd, &c, &constants), GPU_OK);
    ctx->PSSetConstantBuffers(0, 1, &constants);
    DrawQuad(-1, -1, 1, 1, kBlack);
    EXPECT_EQ(At(Read(), 0, 0), colour);
    constants->Release();
  }
  ctx->PSSetConstantBuffers(0, 1, &cbuf);
  SetMode(0);

  GPUBufferDesc vd;
  vd.byteWidth = 4 * sizeof(Vertex);
  const uint32_t stride = sizeof(Vertex), offset = 0;
  ctx->IASetPrimitiveTopology(GPUPrimitive::TriangleStrip);
  for (uint32_t colour : {kBlue, kRed}) {
    const Vertex quad[4] = {{-1, -1, 0.5f, colour, 0, 0}, {-1, 1, 0.5f, colour, 0, 0},
                            {1, -1, 0.5f, colour, 0, 0}, {1, 1, 0.5f, colour, 0, 0}};
    GPUBuffer* vertices = nullptr;
    ASSERT_EQ(dev->CreateBuffer(vd, quad, &vertices), GPU_OK);
    ctx->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    ctx->Draw(4, 0);
    EXPECT_EQ(At(Read(), 0, 0), colour);
    vertices->Release();
  }
  ctx->IASetVertexBuffers(0, 1, &vbuf, &stride, &offset);

  GPUTexture2DDesc rd = target->Desc();
  rd.bindFlags = GPU_BIND_RENDER_TARGET;
  for (uint32_t colour : {kBlue, kGreen}) {
    GPUTexture2D* other = nullptr;
    GPURenderTargetView* otherView = nullptr;
    ASSERT_EQ(dev->CreateTexture2D(rd, nullptr, 0, &other), GPU_OK);
    ASSERT_EQ(dev->CreateRenderTargetView(other, &otherView), GPU_OK);
    ctx->OMSetRenderTargets(1, &otherView, nullptr);
    DrawQuad(-1, -1, 1, 1, colour);
    ctx->OMSetRenderTargets(1, &rtv, dsv);
    std::vector<uint32_t> px(kW * kH, 0);
    ASSERT_TRUE(ctx->ReadPixels(other, 0, 0, kW, kH, px.data()));
    EXPECT_EQ(At(px, kW - 1, kH - 1), colour);
    otherView->Release();
    other->Release();
  }
  point->Release();
}

INSTANTIATE_TEST_SUITE_P(ClipPaths, GPUConventions, ::testing::Values(kClipControl, kVertexRemap, kWindowBuffer),
                         [](const ::testing::TestParamInfo<TargetKind>& i) {
                           return i.param == kClipControl  ? "ClipControl"
                                  : i.param == kVertexRemap ? "VertexRemap"
                                                            : "WindowBuffer";
                         });

}  // namespace
