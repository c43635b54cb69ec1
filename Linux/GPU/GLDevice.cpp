// Device creation and the device's resources over OpenGL 3.3 core.
#include "Linux/GPU/GLDevice.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Linux/GPU/GLFunctions.h"
#include "Linux/GPU/GPUFormats.h"

// ---------------------------------------------------------------------------
// The objects' GL names go with them (names stay 0 on the null device, so a
// named object is always a GL device's), and out of the state that binds them.
namespace {
// Brings up an OpenGL 3.3 core device on an SDL window and makes and destroys the GL objects
// behind its textures, buffers, samplers, vertex arrays and shaders. Create opens the GL context,
// rejects what it cannot use, sets the fixed state and records capability flags; CompileShader
// later reads those flags to decide how to rewrite shader source. InitTexture, InitBuffer and
// InitSampler fill an object that already holds its description, draining old GL errors first so
// that the result they return is their own. Destructors go through the device's shared GLState
// before deleting a name, so the device has to outlive its objects.
GLState& StateOf(GPUDevice* device) { return static_cast<GLDevice*>(device)->State(); }
}  // namespace

GPUTexture2D::~GPUTexture2D() {
  if (!m_name) return;
  // Forget first, delete second: GL may hand a deleted name out again, and a record still holding
  // it would mistake the new texture for the old one.
  StateOf(m_device).ForgetTexture(m_name);
  gl::DeleteTextures(1, &m_name);
}
// A view gives up its hold on the texture here; the derived views below add no clean-up of their
// own.
GPUView::~GPUView() { m_texture->Release(); }
GPURenderTargetView::~GPURenderTargetView() = default;
GPUShaderResourceView::~GPUShaderResourceView() = default;
GPUDepthStencilView::~GPUDepthStencilView() = default;
GPUBuffer::~GPUBuffer() {
  if (!m_name) return;
  StateOf(m_device).ForgetBuffer(m_name);
  gl::DeleteBuffers(1, &m_name);
}
GPUBlendState::~GPUBlendState() = default;
GPUDepthStencilState::~GPUDepthStencilState() = default;
GPURasterizerState::~GPURasterizerState() = default;
GPUSamplerState::~GPUSamplerState() {
  if (!m_name) return;
  StateOf(m_device).ForgetSampler(m_name);
  gl::DeleteSamplers(1, &m_name);
}
GPUInputLayout::~GPUInputLayout() {
  if (!m_vao) return;
  StateOf(m_device).ForgetVertexArray(m_vao);
  gl::DeleteVertexArrays(1, &m_vao);
}
GPUShader::~GPUShader() {
  // No state is told, unlike the other destructors. GL itself keeps a shader that is still
  // attached to a program until it is detached.
  if (m_name) gl::DeleteShader(m_name);
  if (m_windowName) gl::DeleteShader(m_windowName);
}

// ---------------------------------------------------------------------------
namespace {
// Textures are created and filled on this unit, so the bindings on the other units stay as they
// were. Its users unbind it and make unit 0 active again.
constexpr GLenum kScratchUnit = GL_TEXTURE15;

// A core profile has no single extension string to search, so the names are fetched by index. The
// full comparison keeps a longer name with the same beginning from matching.
bool HasExtension(const char* name) {
  GLint n = 0;
  gl::GetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const char* e = reinterpret_cast<const char*>(gl::GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (e && std::strcmp(e, name) == 0) return true;
  }
  return false;
}

// The cast matters: isalnum is undefined for negative values, which a plain char holds for bytes
// above 127.
bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Position of "main" in the first "void main (" of a shader's source.
size_t FindVoidMain(const std::string& t) {
  for (size_t at = t.find("main"); at != std::string::npos; at = t.find("main", at + 1)) {
    // Skips hits inside longer identifiers, such as "domain" or "main2".
    if ((at > 0 && IsIdent(t[at - 1])) || (at + 4 < t.size() && IsIdent(t[at + 4]))) continue;
    size_t after = at + 4;
    while (after < t.size() && std::isspace(static_cast<unsigned char>(t[after]))) ++after;
    if (after >= t.size() || t[after] != '(') continue;
    size_t before = at;
    while (before > 0 && std::isspace(static_cast<unsigned char>(t[before - 1]))) --before;
    // Walks back over the whitespace and needs "void" right before it. In "void main(" at is 5 and
    // before is 4, so the comparison covers characters 0 to 3.
    if (before == at || before < 4 || t.compare(before - 4, 4, "void") != 0) continue;
    // Refuses a longer word that ends in "void", as in "avoid main(".
    if (before > 4 && IsIdent(t[before - 5])) continue;
    return at;
  }
  return std::string::npos;
}

// Whether the source names the identifier (as a whole word).
bool MentionsWord(const std::string& t, const char* word) {
  // A hit counts only with no identifier character on either side, so "dFdyFine" is no mention of
  // "dFdy".
  const size_t n = std::strlen(word);
  for (size_t at = t.find(word); at != std::string::npos; at = t.find(word, at + 1)) {
    if ((at > 0 && IsIdent(t[at - 1])) || (at + n < t.size() && IsIdent(t[at + n]))) continue;
    return true;
  }
  return false;
}

// A pixel shader's build for the window's buffer, whose rows run bottom-up:
// gl_FragCoord counts y from the top and dFdy keeps the sign it has on
// texture targets. Empty when the shader reads neither. The lines go after
// the version and extension directives.
std::string WindowVariant(const std::string& t) {
  const bool coord = MentionsWord(t, "gl_FragCoord"), deriv = MentionsWord(t, "dFdy");
  // An empty result tells CompileShader that the first build serves for the window too, so no
  // second one is compiled.
  if (!coord && !deriv) return {};
  size_t insert = 0;
  for (const char* directive : {"#version", "#extension"}) {
    for (size_t at = t.find(directive); at != std::string::npos; at = t.find(directive, at + 1)) {
      const size_t eol = t.find('\n', at);
      const size_t end = eol == std::string::npos ? t.size() : eol + 1;
      // Keeps the furthest line end over both kinds of directive, whatever their order. For
      // "#version 330\n" alone, eol is 12 and insert becomes 13.
      if (end > insert) insert = end;
    }
  }
  std::string lines;
  // A directive that ends the source without a newline would otherwise swallow the first inserted
  // line.
  if (insert > 0 && t[insert - 1] != '\n') lines += '\n';
  if (coord) lines += "layout(origin_upper_left) in vec4 gl_FragCoord;\n";
  // The preprocessor does not expand a macro's name again inside its own expansion, so the inner
  // dFdy is the built-in function.
  if (deriv) lines += "#define dFdy(p) (-dFdy(p))\n";
  std::string out = t;
  out.insert(insert, lines);
  return out;
}

// Returns 0 on failure, with the shader object already deleted, so callers own a name only when it
// is nonzero. The log may be null and is written only on failure.
GLuint CompileStage(GLenum kind, const std::string& text, std::string* log) {
  GLuint name = gl::CreateShader(kind);
  const char* src = text.c_str();
  gl::ShaderSource(name, 1, &src, nullptr);
  gl::CompileShader(name);
  GLint ok = 0;
  gl::GetShaderiv(name, GL_COMPILE_STATUS, &ok);
  if (ok) return name;
  if (log) {
    GLint len = 0;
    gl::GetShaderiv(name, GL_INFO_LOG_LENGTH, &len);
    // The reported length includes the terminating zero, so the loop below trims it. A length of 0
    // gives an empty log.
    std::string l(len > 0 ? static_cast<size_t>(len) : 0, '\0');
    if (len > 0) gl::GetShaderInfoLog(name, len, nullptr, l.data());
    while (!l.empty() && l.back() == '\0') l.pop_back();
    *log = l;
  }
  gl::DeleteShader(name);
  return 0;
}

bool IsSoftwareRenderer(const std::string& name) {
  return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
         name.find("Software") != std::string::npos;
}
}  // namespace

namespace {
// The window's own buffers hold what a frame target holds: 8-bit red, green,
// blue and alpha, 24-bit depth and 8-bit stencil.
bool WindowPixelFormatFits(GLenum buffer) {
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  GLint r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0, colourType = 0;
  gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, buffer, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &r);
  gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, buffer, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE, &g);
  gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, buffer, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, &b);
  gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, buffer, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &a);
  gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, buffer, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE,
                                          &colourType);
  gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
  gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                          &stencil);
  GLint samples = 0;
  gl::GetIntegerv(GL_SAMPLES, &samples);
  // A failed query leaves its value at 0 and raises an error. Any error, even one pending from
  // before, makes the answer false; the loop empties the queue so that none reaches later checks.
  const bool errors = gl::GetError() != GL_NO_ERROR;
  while (gl::GetError() != GL_NO_ERROR) {
  }
  // GL reports 0 or 1 samples for a buffer without multisampling; resolving several samples is
  // ruled out here.
  return !errors && r == 8 && g == 8 && b == 8 && a == 8 && depth == 24 && stencil == 8 && samples <= 1 &&
         colourType == GL_UNSIGNED_NORMALIZED;
}
}  // namespace

// SDL chooses the pixel format when it creates the window, so this has to run before that. The
// sizes are requests and not guarantees, which is why Create measures the result with
// WindowPixelFormatFits.
void GPUDevice::PrepareWindowPixelFormat() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// The device pointer is required, the context pointer optional, and both are cleared before any
// check. Each failure after the GL context exists deletes it again; on success the device owns it
// and it stays current. The window remains the caller's.
GPUResult GLDevice::Create(SDL_Window* window, const GPUDeviceOptions& options, GPUDevice** device,
                           GPUContext** context) {
  if (device) *device = nullptr;
  if (context) *context = nullptr;
  if (!window || !device) return GPU_E_INVALIDARG;
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return GPU_E_INVALIDARG;

  // Mesa reads this variable while the driver loads, so it must be set before the context is
  // created. It stays set for the whole process.
  if (options.driver == GPUDriverType::Software) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  // SDL keeps these attributes globally and reads them on context creation, so they are set here
  // whatever was requested earlier.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GLContext glc = SDL_GL_CreateContext(window);
  if (!glc) return GPU_E_FAIL;
  if (SDL_GL_MakeCurrent(window, glc) != 0) {
    SDL_GL_DeleteContext(glc);
    return GPU_E_FAIL;
  }
  const char* missing = nullptr;
  if (!gl::Load(&missing)) {
    SDL_GL_DeleteContext(glc);
    return GPU_E_FAIL;
  }
  GLint major = 0, minor = 0;
  gl::GetIntegerv(GL_MAJOR_VERSION, &major);
  gl::GetIntegerv(GL_MINOR_VERSION, &minor);
  // 3.2 is refused; 3.3 and 4.0 pass.
  if (major < 3 || (major == 3 && minor < 3)) {
    SDL_GL_DeleteContext(glc);
    return GPU_E_FAIL;
  }
  const char* renderer = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
  // GL can return null here, and building a std::string from null is undefined.
  std::string rendererName = renderer ? renderer : "";
  if (options.driver == GPUDriverType::Hardware && IsSoftwareRenderer(rendererName)) {
    // The hardware driver was asked for and only a software rasteriser answered.
    SDL_GL_DeleteContext(glc);
    return GPU_E_FAIL;
  }

  auto* d = new GLDevice();
  d->m_window = window;
  d->m_gl = glc;
  d->m_renderer = rendererName;
  d->m_software = IsSoftwareRenderer(rendererName);
  GLint maxTex = 0;
  gl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  d->m_maxTextureSize = maxTex > 0 ? static_cast<uint32_t>(maxTex) : 2048;
  d->m_anisotropy = HasExtension("GL_EXT_texture_filter_anisotropic") || HasExtension("GL_ARB_texture_filter_anisotropic");
  // Both tests are needed: a loader can return a non-null pointer for a function the driver does
  // not support. Version 4.5 has clip control in core, while 4.4 needs the extension.
  if (!options.disableClipControl && gl::ClipControl &&
      (major > 4 || (major == 4 && minor >= 5) || HasExtension("GL_ARB_clip_control"))) {
    d->m_state.ClipControl(GL_UPPER_LEFT);
    d->m_clipControl = true;
  }
  // Clockwise front faces as seen on the target. With the upper-left clip
  // origin GL keeps clip-space facing; with the vertex-stage y flip the
  // clip-space winding is reversed.
  d->m_state.FrontFace(d->m_clipControl ? GL_CW : GL_CCW);
  // Rows are packed without padding. With GL's default alignment of 4, a row of three one-byte
  // pixels would be read as 4 bytes.
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  // Drawing and reading in the window's framebuffer use its colour buffer.
  GLboolean doubleBuffered = GL_FALSE;
  // The double-buffer query and the draw and read buffer choices apply to the bound framebuffer,
  // so the window's must be bound first.
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::GetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  d->m_windowBuffer = doubleBuffered ? GL_BACK_LEFT : GL_FRONT_LEFT;
  gl::DrawBuffers(1, &d->m_windowBuffer);
  gl::ReadBuffer(d->m_windowBuffer);
  // The format is measured only when the first two conditions hold. The flag also makes
  // CompileShader produce the window build of pixel shaders.
  d->m_windowBackBuffer = GPU_BackBuffer() == GPUBackBuffer::WindowWhereItFits && d->m_clipControl &&
                         WindowPixelFormatFits(d->m_windowBuffer);
  d->m_context = new GLContext(d);
  d->TakeGLError();
  *device = d;
  if (context) *context = d->m_context;
  return GPU_OK;
}

GLDevice::~GLDevice() {
  // The context's GL objects go while the GL context still exists.
  DestroyContext();
  if (m_gl) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_gl));
}

GPUSwapChain* GLDevice::NewSwapChain() { return new GLSwapChain(this); }

void GLDevice::MakeCurrent() {
  // Switching contexts can flush the GL pipeline, so it is skipped when this one is already
  // current.
  if (SDL_GL_GetCurrentContext() != m_gl) SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_gl));
}

// Called before an operation it discards old errors; called after, it reports the first new one,
// so GL_INVALID_OPERATION comes back as GPU_E_GL | 0x0502. The loop is bounded because GL can keep
// reporting errors when no usable context is current.
GPUResult GLDevice::TakeGLError() {
  GLenum first = GL_NO_ERROR;
  for (int i = 0; i < 16; ++i) {
    GLenum e = gl::GetError();
    if (e == GL_NO_ERROR) break;
    if (first == GL_NO_ERROR) first = e;
  }
  return first == GL_NO_ERROR ? GPU_OK : (GPU_E_GL | static_cast<int32_t>(first));
}

// ---------------------------------------------------------------------------
GPUResult GLDevice::InitTexture(GPUTexture2D* t, const void* data, uint32_t pitch) {
  const GPUTexture2DDesc& desc = t->m_desc;
  GPUPixelFormat pf;
  if (!GPU_PixelFormat(desc.format, &pf)) return GPU_E_INVALIDARG;  // checked by the caller already
  const uint32_t levels = desc.mipLevels;
  TakeGLError();
  gl::GenTextures(1, &t->m_name);
  gl::ActiveTexture(kScratchUnit);
  gl::BindTexture(GL_TEXTURE_2D, t->m_name);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // GL's default maximum level is 1000, and a texture lacking levels up to its limit is incomplete
  // under a mipmap filter. InitSampler always sets such a filter, so even a one-level texture
  // needs this, with a maximum of 0.
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  // A depth-stencil buffer of a target is often never tested (a 2D frame
  // clears it and draws without it): its memory waits for the first use.
  if (pf.depth && !data && levels == 1) {
    // The name and its level limits already exist; MakeStorage allocates the memory later and
    // clears this flag.
    t->m_storagePending = true;
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::ActiveTexture(GL_TEXTURE0);
    return TakeGLError();
  }
  uint32_t w = desc.width, h = desc.height;
  for (uint32_t level = 0; level < levels; ++level) {
    gl::TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), pf.internalFormat, static_cast<GLsizei>(w),
                   static_cast<GLsizei>(h), 0, pf.format, pf.type, nullptr);
    // Each side halves, rounding down, and stops at 1: 8x2 is followed by 4x1, 2x1 and 1x1.
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  if (data) {
    // GL counts row length in pixels: a pitch of 1024 bytes at 4 bytes per pixel gives 256. A
    // pitch of 0 means rows exactly as wide as the texture.
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, pitch ? static_cast<GLint>(pitch / pf.bytesPerPixel) : 0);
    // Data goes to level 0 only; the smaller levels are allocated with undefined contents.
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height),
                      pf.format, pf.type, data);
    // Row length is context-wide state and would skew the next upload if left set.
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  gl::BindTexture(GL_TEXTURE_2D, 0);
  gl::ActiveTexture(GL_TEXTURE0);
  return TakeGLError();
}

// Does nothing unless InitTexture deferred the memory, so it can be called before every use. One
// level is enough because only one-level textures are deferred.
void GLDevice::MakeStorage(GPUTexture2D* t) {
  if (!t || !t->m_storagePending) return;
  t->m_storagePending = false;
  GPUPixelFormat pf;
  if (!GPU_PixelFormat(t->m_desc.format, &pf)) return;
  gl::ActiveTexture(kScratchUnit);
  gl::BindTexture(GL_TEXTURE_2D, t->m_name);
  gl::TexImage2D(GL_TEXTURE_2D, 0, pf.internalFormat, static_cast<GLsizei>(t->m_desc.width),
                 static_cast<GLsizei>(t->m_desc.height), 0, pf.format, pf.type, nullptr);
  gl::BindTexture(GL_TEXTURE_2D, 0);
  gl::ActiveTexture(GL_TEXTURE0);
}

GPUResult GLDevice::InitBuffer(GPUBuffer* b, const void* data) {
  const GPUBufferDesc& desc = b->m_desc;
  // The constant-buffer flag wins over the index flag, and anything else becomes an array buffer.
  // This target is only recorded; the upload below uses another.
  b->m_target = (desc.bindFlags & GPU_BIND_CONSTANT_BUFFER) ? GL_UNIFORM_BUFFER
                : (desc.bindFlags & GPU_BIND_INDEX_BUFFER)  ? GL_ELEMENT_ARRAY_BUFFER
                                                             : GL_ARRAY_BUFFER;
  TakeGLError();
  gl::GenBuffers(1, &b->m_name);
  // Binding an index buffer to its own target would change the bound vertex array. The copy-write
  // target belongs to no vertex array, so any kind of buffer can be filled through it.
  m_state.BindCopyWriteBuffer(b->m_name);
  // Null data still allocates byteWidth bytes, with undefined contents.
  gl::BufferData(GL_COPY_WRITE_BUFFER, desc.byteWidth, data,
                 desc.usage == GPUUsage::Dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  return TakeGLError();
}

GPUResult GLDevice::InitSampler(GPUSamplerState* s) {
  const GPUSamplerDesc& desc = s->m_desc;
  TakeGLError();
  gl::GenSamplers(1, &s->m_name);
  const GLuint n = s->m_name;
  // Separate bits choose linear filtering for mip (0x01), magnification (0x04) and minification
  // (0x10); 0x40 turns all three on. So 0x14 gives GL_LINEAR and GL_LINEAR_MIPMAP_NEAREST, and
  // 0x15 gives GL_LINEAR_MIPMAP_LINEAR.
  const uint32_t f = desc.filter;
  const bool aniso = (f & 0x40) != 0;
  const bool minLinear = aniso || (f & 0x10);
  const bool magLinear = aniso || (f & 0x04);
  const bool mipLinear = aniso || (f & 0x01);
  gl::SamplerParameteri(n, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  gl::SamplerParameteri(n, GL_TEXTURE_MIN_FILTER,
                        minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                  : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
  gl::SamplerParameteri(n, GL_TEXTURE_WRAP_S, GPU_GLAddress(desc.addressU));
  gl::SamplerParameteri(n, GL_TEXTURE_WRAP_T, GPU_GLAddress(desc.addressV));
  gl::SamplerParameteri(n, GL_TEXTURE_WRAP_R, GPU_GLAddress(desc.addressW));
  gl::SamplerParameterf(n, GL_TEXTURE_LOD_BIAS, desc.mipLODBias);
  gl::SamplerParameterf(n, GL_TEXTURE_MIN_LOD, desc.minLOD);
  gl::SamplerParameterf(n, GL_TEXTURE_MAX_LOD, desc.maxLOD);
  gl::SamplerParameterfv(n, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
  // Without the extension this parameter would raise an error and fail the whole sampler, so an
  // anisotropic filter falls back to plain trilinear. GL rejects values below 1, hence the clamp;
  // 1.0 means no anisotropy.
  if (m_anisotropy) {
    float a = aniso ? static_cast<float>(desc.maxAnisotropy < 1 ? 1 : desc.maxAnisotropy) : 1.0f;
    gl::SamplerParameterf(n, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, a);
  }
  return TakeGLError();
}

// This only reserves a name; GL creates the vertex array itself when the name is first bound.
void GLDevice::InitInputLayout(GPUInputLayout* l) { gl::GenVertexArrays(1, &l->m_vao); }

// ---------------------------------------------------------------------------
GPUResult GLDevice::CompileShader(bool vertex, const char* source, GPUShader** out, std::string* log) {
  std::string text = source;
  if (vertex) {
    // Every vertex stage ends in a step of ours: the fill-rule bias (see
    // GLContext::ApplyFillBias); without clip control y is flipped and z
    // mapped from 0..1 to -1..1 as well.
    const size_t at = FindVoidMain(text);
    if (at == std::string::npos) {
      if (log) *log = "vertex shader has no main";
      return GPU_E_INVALIDARG;
    }
    // Only the four letters of "main" are replaced. The original body lives on under the new name,
    // and the main appended after it calls it first.
    text.replace(at, 4, "tessaro_vertex_main");
    // Scaling the bias by w cancels the later division by w, so every vertex moves by the same
    // amount in normalised coordinates whatever its depth.
    text += "\nuniform float " GL_FILL_BIAS_UNIFORM ";\nvoid main() {\n  tessaro_vertex_main();\n"
            "  gl_Position.y += " GL_FILL_BIAS_UNIFORM " * gl_Position.w;\n";
    // The flip comes after the bias, so the bias is mirrored along with the position. For w = 1, z
    // of 0, 0.5 and 1 becomes -1, 0 and 1.
    if (!m_clipControl)
      text += "  gl_Position.y = -gl_Position.y;\n  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
    text += "}\n";
  }
  TakeGLError();
  const GLuint name = CompileStage(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, text, log);
  if (!name) return GPU_E_INVALIDARG;
  // Only drawing into the window's buffer needs the second build; a shader
  // whose second build fails keeps drawing with the first.
  GLuint windowName = 0;
  if (!vertex && m_clipControl && m_windowBackBuffer) {
    const std::string variant = WindowVariant(text);
    // No log is passed, so a failure here does not reach the caller and windowName stays 0.
    if (!variant.empty()) windowName = CompileStage(GL_FRAGMENT_SHADER, variant, nullptr);
  }
  // From here the shader object owns both names, and its destructor deletes them.
  GPUShader* s = NewShader(vertex);
  s->m_name = name;
  s->m_windowName = windowName;
  *out = s;
  return GPU_OK;
}
