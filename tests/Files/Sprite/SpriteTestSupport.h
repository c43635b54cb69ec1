// Shared pieces of the sprite and background tests: the null device with
// every draw captured, run-time sprites whose frames each have their own
// colour (so a drawn frame is known by its texture), encoded images, and a
// program folder and save area of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GR_Textures.h"
#include "Files/Graphics_API/ImageCodecs.h"
#include "Files/IO/FileAccess.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Code/RValue.h"
#include "Files/IO/HttpImage.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "support/TempFolder.h"
#include "tests/Files/Graphics_API/DrawCapture.h"

namespace spritetest {

// RGBA bytes of a strip of `frames` frames of w x h pixels; frame i is the
// colour (i + 1) x 40 in red, with alpha 255, except column 0 of each frame,
// which is transparent.
inline std::vector<uint8_t> Strip(int frames, int w, int h) {
  std::vector<uint8_t> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < frames * w; ++x) {
      const int frame = x / w;
      const bool clear = x % w == 0;
      px.insert(px.end(), {static_cast<uint8_t>((frame + 1) * 40), 0, 0, static_cast<uint8_t>(clear ? 0 : 255)});
    }
  return px;
}

inline std::vector<uint8_t> Png(const std::vector<uint8_t>& rgba, int w, int h) {
  std::vector<uint8_t> png;
  EXPECT_TRUE(PNG_EncodeToMemory(rgba.data(), w, h, &png));
  return png;
}

// The values of an image-loaded event's map.
struct ImageEvent {
  std::string filename;
  double id = -2, httpStatus = -2, status = -2;
};

inline ImageEvent ReadImageEvent(int32_t mapIndex) {
  ImageEvent e;
  const CDS_Map* map = DS_Map(mapIndex);
  EXPECT_NE(map, nullptr);
  if (!map) return e;
  auto real = [map](const char* key) {
    const DsMapEntry* entry = map->FindText(key);
    return entry ? RValue_ToReal(&entry->value) : -3.0;
  };
  const DsMapEntry* name = map->FindText("filename");
  const char* text = name ? RValue_GetString(&name->value) : nullptr;
  e.filename = text ? text : "";
  e.id = real("id");
  e.httpStatus = real("http_status");
  e.status = real("status");
  return e;
}

// A finished request in the request list as the request layer leaves it:
// the address, the HTTP status and the bytes that arrived. The test calls the
// completion routine itself; the list's end (Async_FreeAll) frees it.
inline HTTP_REQ_CONTEXT* FinishedRequest(const char* url, int32_t httpStatus, const std::vector<uint8_t>& bytes) {
  auto* r = new HTTP_REQ_CONTEXT(url, static_cast<int32_t>(bytes.size()), nullptr, nullptr, nullptr, true);
  if (!bytes.empty()) std::memcpy(r->m_pData, bytes.data(), bytes.size());
  r->m_dataLength = static_cast<int32_t>(bytes.size());
  r->m_httpStatus = httpStatus;
  r->m_status.store(HTTP_STATUS_COMPLETE);
  return r;
}

inline std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class SpriteTest : public batchtest::DrawCapture {
 protected:
  void SetUp() override {
    DrawCapture::SetUp();
    File_SetFolders(program.Text(), save.Text(), program.Text());
    Sprite_Clear();
    Background_Clear();
    if (started) {
      GR_SetViewArea(0, 0, kSize, kSize, 0);
      GR_InvalidateCullRect();
    }
  }
  void TearDown() override {
    Sprite_Clear();
    Background_Clear();
    Async_FreeAll();
    DS_FreeAll();
    File_SetFolders("", "", "");
    DrawCapture::TearDown();
  }

  // A run-time sprite of `frames` frames of w x h from decoded pixels.
  CSprite* MakeSprite(int frames, int w, int h, int32_t* index = nullptr) {
    const int32_t i = Sprite_AddEmpty();
    if (index) *index = i;
    CSprite* s = Sprite_Data(i);
    SpriteLoadOptions o;
    o.frameCount = frames;
    o.keepAlpha = true;
    o.removeBackground = false;
    const std::vector<uint8_t> px = Strip(frames, w, h);
    EXPECT_TRUE(s->LoadFromPixels(px.data(), frames * w, h, o));
    // What the table's loaders do after a load.
    s->m_index = i;
    s->m_name = Sprite_GetName(i);
    return s;
  }

  // The frame whose texture a captured draw used (-1 when none matches).
  static int FrameOf(const CSprite* s, const batchtest::CapturedDraw& d) {
    for (size_t i = 0; i < s->m_textures.size(); ++i)
      if (GR_Texture_Get(s->m_textures[i]) == d.texture) return static_cast<int>(i);
    return -1;
  }

  TempFolder program, save;
};

}  // namespace spritetest
