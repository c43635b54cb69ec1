// A plain reference for the whole-frame sprite benchmarks: the same frame drawn
// the way a straightforward auto-batching 2D renderer draws it, straight on
// SDL2 and OpenGL 3.3 core, in the same process, on the same video driver and
// renderer threads as the engine's device. Per frame: clear, then for each
// sprite its four corners transformed on the CPU (position, scale, turn) into
// a client array of position/uv/colour vertices; on a texture change (or a
// full array) the array goes into one vertex buffer with glBufferSubData
// (orphaned when it wraps) and is drawn with one glDrawElements over a shared
// quad index list and a simple textured-colour shader; then the flush and swap.
// It has its own hidden window and context and restores the caller's context
// after each frame. It is the bar to meet, so it takes no needless steps.
#pragma once

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace plaingl {

// One sprite: top-left position, scale, turn (radians), which texture (0/1),
// drawn as a w x h quad of the whole texture, tinted white.
struct Sprite {
  float x, y, sx, sy, angle;
  int texture;
};

class Reference {
 public:
  // False when no OpenGL 3.3 core context could be made.
  bool Start(int width, int height, float spriteW, float spriteH) {
    if (m_window) return m_ok;
    m_width = width;
    m_height = height;
    m_w = spriteW;
    m_h = spriteH;
    SDL_Window* prevWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext prevContext = SDL_GL_GetCurrentContext();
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
    m_window = SDL_CreateWindow("plain reference", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (m_window) m_context = SDL_GL_CreateContext(m_window);
    m_ok = m_context && SDL_GL_MakeCurrent(m_window, m_context) == 0 && Load() && Setup();
    if (m_ok) SDL_GL_SetSwapInterval(0);
    if (prevContext) SDL_GL_MakeCurrent(prevWindow, prevContext);
    return m_ok;
  }

  // Makes the reference's context current for a run of frames (saving the
  // caller's); End gives the caller's back.
  void Begin() {
    m_prevWindow = SDL_GL_GetCurrentWindow();
    m_prevContext = SDL_GL_GetCurrentContext();
    if (m_prevContext != m_context) SDL_GL_MakeCurrent(m_window, m_context);
  }
  void End() {
    if (m_prevContext && m_prevContext != m_context) SDL_GL_MakeCurrent(m_prevWindow, m_prevContext);
    m_prevWindow = nullptr;
    m_prevContext = nullptr;
  }

  // Draws and presents one frame of the sprites (between Begin and End).
  void Frame(const Sprite* sprites, int count) {
    g.Viewport(0, 0, m_width, m_height);
    g.ClearColor(0, 0, 0, 1);
    g.Clear(GL_COLOR_BUFFER_BIT);
    int current = -1;
    Vertex* v = m_verts.data();
    int quads = 0;
    for (int i = 0; i < count; ++i) {
      const Sprite& s = sprites[i];
      if (s.texture != current || quads == kMaxQuads) {
        Flush(quads, current);
        quads = 0;
        v = m_verts.data();
        current = s.texture;
      }
      float c = 1, n = 0;
      if (s.angle != 0) {
        c = std::cos(s.angle);
        n = std::sin(s.angle);
      }
      const float ax = c * s.sx, ay = n * s.sx;   // the quad's x axis
      const float bx = -n * s.sy, by = c * s.sy;  // its y axis
      const float w = m_w, h = m_h;
      v[0] = {s.x, s.y, 0, 0, 0xFFFFFFFFu};
      v[1] = {s.x + ax * w, s.y + ay * w, 1, 0, 0xFFFFFFFFu};
      v[2] = {s.x + ax * w + bx * h, s.y + ay * w + by * h, 1, 1, 0xFFFFFFFFu};
      v[3] = {s.x + bx * h, s.y + by * h, 0, 1, 0xFFFFFFFFu};
      v += 4;
      ++quads;
    }
    Flush(quads, current);
    // A window's swap hands the frame to the renderer; an off-screen window's
    // does nothing, so the flush does it (the engine's frames are flushed alike).
    g.Flush();
    SDL_GL_SwapWindow(m_window);
  }

  // The top-left pixel of the last frame (RGBA bytes), for a check; waits for
  // the frame to finish (between Begin and End).
  uint32_t ReadPixel() {
    uint32_t pixel = 0;
    g.ReadPixels(0, m_height - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
  }

 private:
  struct Vertex {
    float x, y, u, v;
    uint32_t colour;
  };
  static constexpr int kMaxQuads = 16384;  // 16-bit indices
  static constexpr GLsizeiptr kBufferBytes = GLsizeiptr{4} * 1024 * 1024;

  struct Functions {
    PFNGLVIEWPORTPROC Viewport;
    PFNGLCLEARCOLORPROC ClearColor;
    PFNGLCLEARPROC Clear;
    PFNGLFLUSHPROC Flush;
    PFNGLENABLEPROC Enable;
    PFNGLBLENDFUNCPROC BlendFunc;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLBUFFERSUBDATAPROC BufferSubData;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM2FPROC Uniform2f;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLGENTEXTURESPROC GenTextures;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLTEXIMAGE2DPROC TexImage2D;
    PFNGLTEXPARAMETERIPROC TexParameteri;
    PFNGLDRAWELEMENTSBASEVERTEXPROC DrawElementsBaseVertex;
    PFNGLREADPIXELSPROC ReadPixels;
  } g{};

  bool Load() {
    bool ok = true;
    auto get = [&ok](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_GL_GetProcAddress(name));
      ok = ok && fn;
    };
    get(g.Viewport, "glViewport");
    get(g.ClearColor, "glClearColor");
    get(g.Clear, "glClear");
    get(g.Flush, "glFlush");
    get(g.Enable, "glEnable");
    get(g.BlendFunc, "glBlendFunc");
    get(g.GenBuffers, "glGenBuffers");
    get(g.BindBuffer, "glBindBuffer");
    get(g.BufferData, "glBufferData");
    get(g.BufferSubData, "glBufferSubData");
    get(g.GenVertexArrays, "glGenVertexArrays");
    get(g.BindVertexArray, "glBindVertexArray");
    get(g.EnableVertexAttribArray, "glEnableVertexAttribArray");
    get(g.VertexAttribPointer, "glVertexAttribPointer");
    get(g.CreateShader, "glCreateShader");
    get(g.ShaderSource, "glShaderSource");
    get(g.CompileShader, "glCompileShader");
    get(g.GetShaderiv, "glGetShaderiv");
    get(g.CreateProgram, "glCreateProgram");
    get(g.AttachShader, "glAttachShader");
    get(g.BindAttribLocation, "glBindAttribLocation");
    get(g.LinkProgram, "glLinkProgram");
    get(g.GetProgramiv, "glGetProgramiv");
    get(g.UseProgram, "glUseProgram");
    get(g.GetUniformLocation, "glGetUniformLocation");
    get(g.Uniform2f, "glUniform2f");
    get(g.Uniform1i, "glUniform1i");
    get(g.GenTextures, "glGenTextures");
    get(g.BindTexture, "glBindTexture");
    get(g.TexImage2D, "glTexImage2D");
    get(g.TexParameteri, "glTexParameteri");
    get(g.DrawElementsBaseVertex, "glDrawElementsBaseVertex");
    get(g.ReadPixels, "glReadPixels");
    return ok;
  }

  GLuint Compile(GLenum kind, const char* source) {
    GLuint shader = g.CreateShader(kind);
    g.ShaderSource(shader, 1, &source, nullptr);
    g.CompileShader(shader);
    GLint ok = 0;
    g.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
  }

  bool Setup() {
    static const char kVS[] =
        "#version 330 core\n"
        "uniform vec2 screen;\n"
        "layout(location = 0) in vec2 pos;\n"
        "layout(location = 1) in vec2 uv;\n"
        "layout(location = 2) in vec4 colour;\n"
        "out vec2 vUV;\nout vec4 vColour;\n"
        "void main() {\n"
        "  gl_Position = vec4(pos.x * screen.x - 1.0, 1.0 - pos.y * screen.y, 0.0, 1.0);\n"
        "  vUV = uv;\n  vColour = colour;\n}\n";
    static const char kFS[] =
        "#version 330 core\n"
        "uniform sampler2D tex;\n"
        "in vec2 vUV;\nin vec4 vColour;\nout vec4 fragColour;\n"
        "void main() { fragColour = texture(tex, vUV) * vColour; }\n";
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVS), fs = Compile(GL_FRAGMENT_SHADER, kFS);
    if (!vs || !fs) return false;
    const GLuint program = g.CreateProgram();
    g.AttachShader(program, vs);
    g.AttachShader(program, fs);
    g.LinkProgram(program);
    GLint linked = 0;
    g.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    g.UseProgram(program);
    g.Uniform2f(g.GetUniformLocation(program, "screen"), 2.0f / static_cast<float>(m_width),
                2.0f / static_cast<float>(m_height));
    g.Uniform1i(g.GetUniformLocation(program, "tex"), 0);

    GLuint vao = 0, buffers[2] = {};
    g.GenVertexArrays(1, &vao);
    g.BindVertexArray(vao);
    g.GenBuffers(2, buffers);
    g.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    g.BufferData(GL_ARRAY_BUFFER, kBufferBytes, nullptr, GL_STREAM_DRAW);
    std::vector<uint16_t> indices(static_cast<size_t>(kMaxQuads) * 6);
    for (int q = 0; q < kMaxQuads; ++q) {
      const uint16_t b = static_cast<uint16_t>(q * 4);
      const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3), b};
      std::memcpy(&indices[static_cast<size_t>(q) * 6], quad, sizeof quad);
    }
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    g.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = sizeof(Vertex);
    g.EnableVertexAttribArray(0);
    g.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    g.EnableVertexAttribArray(1);
    g.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8));
    g.EnableVertexAttribArray(2);
    g.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(16));

    // The same two 4 x 4 textures as the engine's case: white and red.
    g.GenTextures(2, m_textures);
    for (int i = 0; i < 2; ++i) {
      uint32_t pixels[16];
      for (uint32_t& p : pixels) p = i ? 0xFF0000FFu : 0xFFFFFFFFu;
      g.BindTexture(GL_TEXTURE_2D, m_textures[i]);
      g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
      g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    g.Enable(GL_BLEND);
    g.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_verts.resize(static_cast<size_t>(kMaxQuads) * 4);
    return true;
  }

  // Uploads the gathered quads after what the buffer already holds (orphaning
  // it when they do not fit) and draws them with the texture.
  void Flush(int quads, int texture) {
    if (quads <= 0) return;
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(quads) * 4 * static_cast<GLsizeiptr>(sizeof(Vertex));
    if (m_used + bytes > kBufferBytes) {
      g.BufferData(GL_ARRAY_BUFFER, kBufferBytes, nullptr, GL_STREAM_DRAW);
      m_used = 0;
    }
    g.BufferSubData(GL_ARRAY_BUFFER, m_used, bytes, m_verts.data());
    if (texture != m_bound) {
      g.BindTexture(GL_TEXTURE_2D, m_textures[texture]);
      m_bound = texture;
    }
    g.DrawElementsBaseVertex(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr,
                             static_cast<GLint>(m_used / static_cast<GLsizeiptr>(sizeof(Vertex))));
    m_used += bytes;
  }

  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  SDL_Window* m_prevWindow = nullptr;
  SDL_GLContext m_prevContext = nullptr;
  bool m_ok = false;
  int m_width = 0, m_height = 0;
  float m_w = 0, m_h = 0;
  GLuint m_textures[2] = {};
  int m_bound = -1;
  GLsizeiptr m_used = 0;
  std::vector<Vertex> m_verts;
};

}  // namespace plaingl
