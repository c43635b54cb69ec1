/*
 * Keeps each model as a list of numbered drawing commands in a table of slots and turns the list
 * into vertices only when it is drawn. A draw looks through the model's recorders for one made
 * with the same texture value; if none fits, the commands are replayed into a new recorder, which
 * later draws use again. Clearing or loading a model drops its recorders together with its
 * commands. The text form passes through one writer and one reader, shared by files and buffers.
 */
#include "Files/Graphics/Graphics_3D_Model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_Matrices.h"
#include "Files/Graphics_API/GR_PrimitiveBuilder.h"
#include "Files/Graphics_API/GraphicsRecorder.h"
#include "Files/IO/FileAccess.h"
#include "Platform/MemoryManager.h"

namespace {

// The index handed to callers is the position here. A null entry is a destroyed model whose slot
// may be given out again.
std::vector<Model3D*> s_models;

// Which values of a command kind are integers.
bool IsIntegerValue(uint32_t kind, int value) {
  // These are the positions that Replay casts to int32_t. Kind 0 is not among them because its
  // value is rounded instead.
  switch (kind) {
    case 3: return value == 3;
    case 5: return value == 5;
    case 7: return value == 6;
    case 9: return value == 8;
    case 11:
    case 12: return value == 8 || value == 9;
    case 13: return value == 8;
    default: return false;
  }
}

void DestroyRecorders(Model3D& m) {
  GraphicsRecorder* r = m.recorderHead;
  while (r) {
    // The link is read before the node is deleted.
    GraphicsRecorder* next = r->next;
    delete r;
    r = next;
  }
  m.recorderHead = m.recorderTail = nullptr;
  m.recorderCount = 0;
}

void Unlink(Model3D& m, GraphicsRecorder* r) {
  // A node without a neighbour on one side is the head or tail on that side, so the model's own
  // pointer moves instead.
  if (r->previous) r->previous->next = r->next;
  else m.recorderHead = r->next;
  if (r->next) r->next->previous = r->previous;
  else m.recorderTail = r->previous;
  --m.recorderCount;
  delete r;
}

GR_D3DTexture* DeviceTexture(intptr_t texture) {
  // -1 means no texture, 0 to 16384 is a texture slot used directly, and other values are looked
  // up as handles of page entries, which may give none.
  if (texture == -1) return nullptr;
  if (texture >= 0 && texture <= 16384) return GR_Texture_Get(static_cast<int>(texture));
  const TPageEntry* e = TexturePage_EntryFromHandle(texture);
  return e ? GR_Texture_Get(e->tp) : nullptr;
}

void Recolour(GraphicsRecorder& r, int32_t mark) {
  // Vertices that still hold the old mark took the draw colour, so they alone change. The buffers
  // are released because they were filled with the old colours.
  for (GraphicsRecorder::List* l : {&r.triangles, &r.lines, &r.points})
    for (GR_Vertex36& v : l->vertices)
      if (v.colour == static_cast<uint32_t>(r.colourMark)) v.colour = static_cast<uint32_t>(mark);
  r.ReleaseBuffers();
  r.colourMark = mark;
}

void DrawNode(GraphicsRecorder& r, float x, float y, float z) {
  Matrix w, t, tw;
  GR_GetMatrix(GR_MATRIX_WORLD, &w);
  Matrix_BuildTranslation(&t, x, y, z);
  // The translation is the left factor, so the offset is applied to the model first and the
  // caller's world matrix after it.
  Matrix_Multiply(&tw, t, w);
  GR_SetMatrix(GR_MATRIX_WORLD, tw);
  // The cull rectangle depends on the matrices, so it is invalidated after the change here and
  // again once the old matrix is back.
  GR_InvalidateCullRect();
  const bool repeat = GR_GetTexRepeat();
  GR_SetTexRepeat(true);
  r.Draw();
  GR_SetTexRepeat(repeat);
  GR_SetMatrix(GR_MATRIX_WORLD, w);
  GR_InvalidateCullRect();
}

// Replays the commands; true when any took the draw colour.
bool Replay(const Model3D& m, intptr_t texture) {
  // Stays false when the commands that draw all carry their own colour and alpha (kinds 3, 5, 7
  // and 9).
  bool tookColour = false;
  for (const Model3DCommand& c : m.commands) {
    const float* v = c.values;
    switch (c.kind) {
      // The primitive kind is rounded, not truncated like the other integers: 4.6 becomes 5.
      case 0: GR_Prim_Begin(static_cast<int32_t>(std::lround(v[0])), texture); break;
      case 1: GR_Prim_End(); break;
      case 2: GR_Prim_Vertex(v[0], v[1], v[2]); tookColour = true; break;
      case 3: GR_Prim_VertexColour(v[0], v[1], v[2], static_cast<int32_t>(v[3]), v[4]); break;
      case 4: GR_Prim_VertexTexture(v[0], v[1], v[2], v[3], v[4]); tookColour = true; break;
      case 5: GR_Prim_VertexTextureColour(v[0], v[1], v[2], v[3], v[4], static_cast<int32_t>(v[5]), v[6]); break;
      case 6: GR_Prim_VertexNormal(v[0], v[1], v[2], v[3], v[4], v[5]); tookColour = true; break;
      case 7: GR_Prim_VertexNormalColour(v[0], v[1], v[2], v[3], v[4], v[5], static_cast<int32_t>(v[6]), v[7]); break;
      case 8: GR_Prim_VertexNormalTexture(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); tookColour = true; break;
      case 9:
        GR_Prim_VertexNormalTextureColour(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], static_cast<int32_t>(v[8]), v[9]);
        break;
      case 10: GR_3D_DrawBlock(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7]); tookColour = true; break;
      case 11:
        GR_3D_DrawCylinder(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7], v[8] != 0, static_cast<int32_t>(v[9]));
        tookColour = true;
        break;
      case 12:
        GR_3D_DrawCone(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7], v[8] != 0, static_cast<int32_t>(v[9]));
        tookColour = true;
        break;
      case 13:
        GR_3D_DrawEllipsoid(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7], static_cast<int32_t>(v[8]));
        tookColour = true;
        break;
      case 14: GR_3D_DrawWall(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7]); tookColour = true; break;
      case 15: GR_3D_DrawFloor(v[0], v[1], v[2], v[3], v[4], v[5], texture, v[6], v[7]); tookColour = true; break;
      default: break;
    }
  }
  return tookColour;
}

// The next line of the text (ends at CR, LF, NUL or the end; runs of them are
// skipped first); false at the end of the data.
bool NextLine(const uint8_t* data, size_t size, size_t* at, std::string* line) {
  while (*at < size && (data[*at] == '\r' || data[*at] == '\n' || data[*at] == 0)) ++*at;
  if (*at >= size) return false;
  const size_t start = *at;
  while (*at < size && data[*at] != '\r' && data[*at] != '\n' && data[*at] != 0) ++*at;
  // The position stays on the line's end mark, which the next call skips. Blank lines are
  // therefore never returned: "100", an empty line and "2" read as two lines.
  line->assign(reinterpret_cast<const char*>(data + start), *at - start);
  return true;
}

}  // namespace

int32_t Model3D_Create() {
  // The lowest free slot is used before the table grows.
  for (size_t i = 0; i < s_models.size(); ++i)
    if (!s_models[i]) {
      s_models[i] = new Model3D;
      return static_cast<int32_t>(i);
    }
  s_models.push_back(new Model3D);
  return static_cast<int32_t>(s_models.size() - 1);
}

Model3D* Model3D_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= s_models.size()) return nullptr;
  return s_models[static_cast<size_t>(index)];
}

void Model3D_Clear(int32_t index) {
  Model3D* m = Model3D_Get(index);
  if (!m) return;
  m->commands.clear();
  // Gives the memory back as well, as clear() alone keeps it. Model3D_AddCommand reserves again
  // once the capacity is 0.
  m->commands.shrink_to_fit();
  DestroyRecorders(*m);
}

void Model3D_Destroy(int32_t index) {
  Model3D* m = Model3D_Get(index);
  if (!m) return;
  Model3D_Clear(index);
  delete m;
  // The slot is emptied, not erased, so the indexes of the other models stay valid.
  s_models[static_cast<size_t>(index)] = nullptr;
}

void Model3D_FreeAll() {
  for (size_t i = 0; i < s_models.size(); ++i) Model3D_Destroy(static_cast<int32_t>(i));
  s_models.clear();
}

void Model3D_AddCommand(int32_t index, uint32_t kind, const float values[10]) {
  Model3D* m = Model3D_Get(index);
  if (!m) return;
  if (m->commands.capacity() == 0) m->commands.reserve(32);
  Model3DCommand c;
  c.kind = kind;
  // All ten values are copied whatever the kind, so the caller's array must hold ten.
  std::memcpy(c.values, values, sizeof c.values);
  m->commands.push_back(c);
}

void Model3D_Draw(int32_t index, float x, float y, float z, intptr_t texture) {
  Model3D* m = Model3D_Get(index);
  if (!m) return;
  // Bit 0 is cleared so that an odd mark can mean "no vertex took the draw colour": 0xFFFFFF gives
  // the mark 0xFFFFFE.
  const int32_t mark = static_cast<int32_t>(g_DrawState.colour & ~1u);
  for (GraphicsRecorder* r = m->recorderHead; r; r = r->next) {
    if (r->textureKey != texture) continue;
    const bool slot = texture >= 0 && texture <= 16384;
    // A texture slot can come to hold another texture, so the device texture is compared with the
    // one noted at recording time.
    const bool current = !slot || (GR_Texture_Exists(static_cast<int>(texture)) &&
                                   GR_Texture_Get(static_cast<int>(texture)) == r->texture);
    if (current) {
      if ((r->colourMark & 1) == 0 && r->colourMark != mark) Recolour(*r, mark);
      DrawNode(*r, x, y, z);
      return;
    }
    // The node is deleted here, so the loop must stop before it reads r->next; a new node is then
    // recorded below.
    Unlink(*m, r);
    break;
  }
  auto* r = new GraphicsRecorder;
  r->colourMark = mark;
  r->textureKey = texture;
  r->texture = DeviceTexture(texture);
  r->previous = m->recorderTail;
  if (m->recorderTail) m->recorderTail->next = r;
  else m->recorderHead = r;
  m->recorderTail = r;
  ++m->recorderCount;
  // The earlier recorder is put back after the replay, so a recording already under way goes on
  // unharmed.
  GraphicsRecorder* saved = g_ActiveRecorder;
  g_ActiveRecorder = r;
  const bool tookColour = Replay(*m, texture);
  g_ActiveRecorder = saved;
  // The odd mark keeps later draws from recolouring this node.
  if (!tookColour) r->colourMark = 1;
  DrawNode(*r, x, y, z);
}

std::string Model3D_ToText(const Model3D& model, bool fileForm) {
  std::string out = "100\n" + std::to_string(model.commands.size()) + "\n";
  // A line always fits: the longest float takes 46 characters with its space, so ten take 460, and
  // the kind adds at most 11.
  char line[512];
  for (const Model3DCommand& c : model.commands) {
    int n = std::snprintf(line, sizeof line, "%d", static_cast<int>(c.kind));
    for (int k = 0; k < 10 && n > 0 && static_cast<size_t>(n) < sizeof line; ++k)
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), fileForm ? " %10.4f" : " %.4f",
                         static_cast<double>(c.values[k]));
    out += line;
    out += '\n';
  }
  return out;
}

bool Model3D_FromText(Model3D& model, const uint8_t* data, size_t size) {
  model.commands.clear();
  size_t at = 0;
  std::string line;
  if (!data || !NextLine(data, size, &at, &line) || line != "100") return false;
  if (!NextLine(data, size, &at, &line)) return true;
  // Text that is no number counts as 0, and a negative count reads no commands.
  long count = std::atol(line.c_str());
  if (count > MODEL3D_MAX_LOADED_COMMANDS) count = MODEL3D_MAX_LOADED_COMMANDS;
  // Lines missing at the end give no commands: reading stops at the end.
  for (long i = 0; i < count && NextLine(data, size, &at, &line); ++i) {
    // The values start at 0, so a short line such as "2 1.5 2.5" leaves the other eight at 0.
    Model3DCommand c;
    int kind = 0;
    float* v = c.values;
    std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &kind, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                &v[6], &v[7], &v[8], &v[9]);
    // Unknown kinds are kept, and Replay passes over them. The limit used below is the largest
    // float under 2^31, which protects the later casts to int32_t.
    c.kind = static_cast<uint32_t>(kind);
    // Integer values are truncated; one no integer can hold reads as 0.
    for (int k = 0; k < 10; ++k)
      if (IsIntegerValue(c.kind, k))
        v[k] = std::isfinite(v[k]) && std::fabs(v[k]) < 2147483520.0f ? std::trunc(v[k]) : 0.0f;
    // The primitive kind is rounded when replayed: keep it in range too.
    if (c.kind == 0 && !(std::fabs(v[0]) < 2147483520.0f)) v[0] = 0.0f;
    model.commands.push_back(c);
  }
  return true;
}

bool Model3D_SaveToFile(int32_t index, const char* path) {
  Model3D* m = Model3D_Get(index);
  if (!m || !path) return false;
  const std::string text = Model3D_ToText(*m, true);
  return File_WriteWholeUtf8(path, text.data(), text.size());
}

bool Model3D_LoadFromFile(int32_t index, const char* path) {
  Model3D* m = Model3D_Get(index);
  if (!m || !path) return false;
  // Clearing comes before the read, so a load that fails leaves the model empty.
  Model3D_Clear(index);
  size_t size = 0;
  char* data = File_ReadWholeUtf8(path, &size);
  if (!data) return false;
  const bool ok = Model3D_FromText(*m, reinterpret_cast<const uint8_t*>(data), size);
  MEM_FREE(data);
  return ok;
}

bool Model3D_SaveToBuffer(int32_t index, int32_t buffer) {
  Model3D* m = Model3D_Get(index);
  IBuffer* b = Buffer_Get(buffer);
  if (!m || !b) return false;
  const std::string text = Model3D_ToText(*m, false);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Each line goes out as its own string with its newline. The text ends in a newline, so the
    // search always finds one.
    b->WriteString(text.substr(start, end - start + 1).c_str());
    start = end + 1;
  }
  b->Seek(0, 0);
  return true;
}

bool Model3D_LoadFromBuffer(int32_t index, int32_t buffer) {
  Model3D* m = Model3D_Get(index);
  IBuffer* b = Buffer_Get(buffer);
  if (!m || !b) return false;
  Model3D_Clear(index);
  // The used size is held between 0 and the allocated size, so the reader stays inside the data:
  // 500 used of 256 gives 256.
  const int32_t used = b->m_UsedSize < 0 ? 0 : (b->m_UsedSize > b->m_Size ? b->m_Size : b->m_UsedSize);
  return Model3D_FromText(*m, b->m_pData, static_cast<size_t>(used));
}
