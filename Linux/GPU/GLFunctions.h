// OpenGL 3.3 core entry points, loaded through SDL_GL_GetProcAddress into the
// gl:: namespace (kept out of the global namespace so they never interpose on
// the driver's own exported symbols).
#pragma once

#include <GL/glcorearb.h>

// The one list behind the declarations, the definitions and the loader: each expands it with its
// own X, so a row added here reaches all three and they cannot drift apart. A row gives the
// pointer type, then the name without its gl prefix, which the loader puts back: X(PFNGLCLEARPROC,
// Clear) declares and defines gl::Clear and looks up "glClear". Every row is required, as Load
// fails on the first null. An entry point that may be absent must stay outside the list, as
// ClipControl does, and be tested for null before use. Each row but the last needs its trailing
// backslash.
#define TESSARO_GL_FUNCTIONS(X)                                                   \
  X(PFNGLGETERRORPROC, GetError)                                                  \
  X(PFNGLGETSTRINGPROC, GetString)                                                \
  X(PFNGLGETSTRINGIPROC, GetStringi)                                              \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                            \
  X(PFNGLGETFLOATVPROC, GetFloatv)                                                \
  X(PFNGLGETBOOLEANVPROC, GetBooleanv)                                            \
  X(PFNGLISENABLEDPROC, IsEnabled)                                                \
  X(PFNGLGETSAMPLERPARAMETERIVPROC, GetSamplerParameteriv)                        \
  X(PFNGLENABLEPROC, Enable)                                                      \
  X(PFNGLDISABLEPROC, Disable)                                                    \
  X(PFNGLFLUSHPROC, Flush)                                                        \
  X(PFNGLFINISHPROC, Finish)                                                      \
  X(PFNGLVIEWPORTPROC, Viewport)                                                  \
  X(PFNGLDEPTHRANGEPROC, DepthRange)                                              \
  X(PFNGLSCISSORPROC, Scissor)                                                    \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                              \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                                              \
  X(PFNGLCLEARSTENCILPROC, ClearStencil)                                          \
  X(PFNGLCLEARPROC, Clear)                                                        \
  X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv)                                        \
  X(PFNGLCLEARBUFFERIVPROC, ClearBufferiv)                                        \
  X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi)                                        \
  X(PFNGLCOLORMASKPROC, ColorMask)                                                \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                                \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                \
  X(PFNGLSTENCILMASKPROC, StencilMask)                                            \
  X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate)                            \
  X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)                                \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                        \
  X(PFNGLBLENDCOLORPROC, BlendColor)                                              \
  X(PFNGLCULLFACEPROC, CullFace)                                                  \
  X(PFNGLFRONTFACEPROC, FrontFace)                                                \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                            \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                        \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                            \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                              \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                            \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                      \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                            \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                        \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                              \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                        \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                        \
  X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                      \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                            \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                      \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                            \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                \
  X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                              \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                    \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                              \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                    \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                          \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                      \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv) \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                            \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                              \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                    \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                              \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                        \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                              \
  X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                      \
  X(PFNGLBUFFERDATAPROC, BufferData)                                              \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                        \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                    \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                              \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                    \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                    \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                  \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                            \
  X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                      \
  X(PFNGLCREATESHADERPROC, CreateShader)                                          \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                          \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                          \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                        \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                            \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                  \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                        \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                        \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                          \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                              \
  X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation)                          \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                            \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                          \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                              \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                              \
  X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)                                  \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                                \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                                \
  X(PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC, GetActiveUniformBlockName)                \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                            \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                              \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)

namespace gl {
// The extern makes this a declaration only, so that every source file including the header refers
// to the single pointer defined in GLFunctions.cpp. Without it each of them would define its own
// copy, and the link would fail on duplicate symbols. The semicolon belongs to this helper because
// the rows of the list have no separators between them. The type is the same list entry that the
// definition uses, so the two agree without being kept in step by hand.
#define TESSARO_GL_DECLARE(type, name) extern type name;
// The first row becomes "extern PFNGLGETERRORPROC GetError;", and a caller then writes
// gl::GetError() as if it were a function. These are plain variables that start as null, so a call
// through one before Load has filled it is a call through a null pointer. The program has one set
// of them, not one per context: a further Load writes over the same pointers for all callers. The
// helper macro is undefined after use to keep it from the files that include this header, but the
// list itself stays defined, since GLFunctions.cpp expands it again.
TESSARO_GL_FUNCTIONS(TESSARO_GL_DECLARE)
#undef TESSARO_GL_DECLARE
// Optional: GL 4.5 / GL_ARB_clip_control.
extern PFNGLCLIPCONTROLPROC ClipControl;

// Loads every entry point from the current context. Returns false (and names the
// first missing function in *missing) when a required one is absent.
bool Load(const char** missing);
}  // namespace gl
