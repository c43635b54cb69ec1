// A plain reference for the whole-frame sprite benchmarks: the same frame drawn
// the way a plain, fast 2D program draws it with instancing, straight on SDL2
// and OpenGL 3.3 core, in the same process, on the same video driver and
// renderer threads as the engine's device. Per frame: clear; the sprite list
// itself (position, scale, turn, texture) goes into one instance buffer with
// one upload; then one glDrawElementsInstanced of a shared unit quad per run
// of sprites on one texture (the instance attributes pointed at the run),
// the corners placed by the vertex shader; then the flush and swap. It has
// its own hidden window and context and restores the caller's context after
// each frame. It is the bar to meet, so it takes no needless steps.
#pragma once

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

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
    // The list as it is, in a new store each frame (no wait on the last frame's).
    g.BindBuffer(GL_ARRAY_BUFFER, m_instances);
    g.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * static_cast<GLsizeiptr>(sizeof(Sprite)), sprites,
                 GL_STREAM_DRAW);
    for (int first = 0; first < count;) {
      int end = first + 1;
      while (end < count && sprites[end].texture == sprites[first].texture) ++end;
      Draw(first, end - first, sprites[first].texture);
      first = end;
    }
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
  static_assert(sizeof(Sprite) == 24, "the instance layout is the sprite list's");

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
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLVERTEXATTRIBDIVISORPROC VertexAttribDivisor;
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
    PFNGLDRAWELEMENTSINSTANCEDPROC DrawElementsInstanced;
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
    get(g.GenVertexArrays, "glGenVertexArrays");
    get(g.BindVertexArray, "glBindVertexArray");
    get(g.EnableVertexAttribArray, "glEnableVertexAttribArray");
    get(g.VertexAttribPointer, "glVertexAttribPointer");
    get(g.VertexAttribDivisor, "glVertexAttribDivisor");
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
    get(g.DrawElementsInstanced, "glDrawElementsInstanced");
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
        "uniform vec2 size;\n"
        "layout(location = 0) in vec2 corner;\n"
        "layout(location = 1) in vec2 pos;\n"
        "layout(location = 2) in vec2 scale;\n"
        "layout(location = 3) in float angle;\n"
        "out vec2 vUV;\n"
        "void main() {\n"
        "  float c = cos(angle), s = sin(angle);\n"
        "  vec2 local = corner * size * scale;\n"
        "  vec2 p = pos + vec2(c * local.x - s * local.y, s * local.x + c * local.y);\n"
        "  gl_Position = vec4(p.x * screen.x - 1.0, 1.0 - p.y * screen.y, 0.0, 1.0);\n"
        "  vUV = corner;\n}\n";
    static const char kFS[] =
        "#version 330 core\n"
        "uniform sampler2D tex;\n"
        "in vec2 vUV;\nout vec4 fragColour;\n"
        "void main() { fragColour = texture(tex, vUV); }\n";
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

    g.Uniform2f(g.GetUniformLocation(program, "size"), m_w, m_h);

    GLuint vao = 0, buffers[3] = {};
    g.GenVertexArrays(1, &vao);
    g.BindVertexArray(vao);
    g.GenBuffers(3, buffers);
    // The unit quad: its corners, also its texture coordinates.
    const float corners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    g.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    g.BufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    g.EnableVertexAttribArray(0);
    g.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    const uint8_t indices[6] = {0, 1, 2, 2, 3, 0};
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    g.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    m_instances = buffers[2];
    for (GLuint a = 1; a <= 3; ++a) {
      g.EnableVertexAttribArray(a);
      g.VertexAttribDivisor(a, 1);
    }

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
    return true;
  }

  // Draws `count` sprites of the instance buffer from `first` with the texture.
  void Draw(int first, int count, int texture) {
    const GLsizei stride = sizeof(Sprite);
    const auto at = [&](size_t offset) {
      return reinterpret_cast<void*>(static_cast<size_t>(first) * sizeof(Sprite) + offset);
    };
    g.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Sprite, x)));
    g.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Sprite, sx)));
    g.VertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(Sprite, angle)));
    if (texture != m_bound) {
      g.BindTexture(GL_TEXTURE_2D, m_textures[texture]);
      m_bound = texture;
    }
    g.DrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, nullptr, count);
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
  GLuint m_instances = 0;
};

}  // namespace plaingl
