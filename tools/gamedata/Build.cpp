/*
 * Turns the game's sprites, fonts, sounds, objects and room into one data file, and also hands
 * back the texture page as a PNG and notes on sounds that could not be compressed. Pictures are
 * first collected and packed on a single page; only then are their places known and the sprite and
 * font records completed. Object events and code entries are tied together by order alone: the
 * events are numbered in the same walk over objects and events that produces the entry names.
 */
#include "tools/gamedata/Build.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

#include "tools/datafile/Assembler.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/FontChunk.h"
#include "tools/datafile/ObjectChunk.h"
#include "tools/datafile/OptionsChunk.h"
#include "tools/datafile/RoomChunk.h"
#include "tools/datafile/SoundChunks.h"
#include "tools/datafile/SpriteChunk.h"
#include "tools/datafile/TextureChunks.h"
#include "tools/gamedata/Glyphs.h"
#include "tools/gamedata/OggEncode.h"
#include "tools/gamedata/TexturePage.h"

namespace gamedata {

namespace {

constexpr int kPageWidth = 1024;
constexpr int kBorder = 2;
// The room's instances are numbered upwards from here in list order.
constexpr int kFirstInstanceId = 100001;
// Header option flags: keep the aspect ratio (a resized or full-screen window
// shows the game letterboxed, never stretched), show the cursor, resizable
// window.
constexpr uint32_t kHeaderKeepAspect = 1u << 4, kHeaderShowCursor = 1u << 5, kHeaderResizable = 1u << 6;
// Options chunk flags: the audio system for the sound chunks, show the cursor.
constexpr uint64_t kOptionNewAudio = 1u << 2, kOptionShowCursor = 1u << 4;

// A font's picture with the record that describes it. The record's texture entry is set only after
// the page is packed.
struct FontSheet {
  PagePicture picture;
  datafile::FontRecord record;
};

// Every glyph of the font in cells one line high, in rows on a sheet.
FontSheet RasterizeFont(const FontAsset& font) {
  Face face(font.file, font.pixelSize);
  const int lineHeight = face.LineHeight(), sheetWidth = 256, gap = 2;
  std::vector<GlyphImage> glyphs;
  for (uint32_t c = font.first; c <= font.last; ++c) glyphs.push_back(face.Render(c));
  // Lay out the cells.
  std::vector<std::pair<int, int>> cells;
  // Cells start one pixel in from the sheet's edge, which keeps a clear border on the left and at
  // the top.
  int x = 1, y = 1;
  for (const GlyphImage& g : glyphs) {
    // A glyph without pixels, such as the space, still gets a cell one pixel wide, so cells and
    // glyphs share their indices.
    const int w = std::max(g.width, 1);
    // The extra 1 keeps the last column clear. A glyph 12 wide fits at x 243 (243 + 12 + 1 = 256)
    // but moves to the next row at x 244.
    if (x + w + 1 > sheetWidth) {
      x = 1;
      y += lineHeight + gap;
    }
    cells.emplace_back(x, y);
    x += w + gap;
  }
  FontSheet sheet;
  sheet.picture.width = sheetWidth;
  sheet.picture.height = y + lineHeight + 1;
  sheet.picture.rgba.assign(size_t(sheet.picture.width) * sheet.picture.height * 4, 0);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GlyphImage& g = glyphs[i];
    // Puts all glyphs of a row on one baseline: with an ascender of 15, a glyph reaching 11 above
    // the baseline starts 4 rows down its cell.
    const int top = face.Ascender() - g.top;
    for (int r = 0; r < g.height; ++r)
      for (int c = 0; c < g.width; ++c) {
        const int py = cells[i].second + top + r, px = cells[i].first + c;
        // Rows outside the cell are dropped. They would otherwise run into the row of cells above
        // or below, or past the start of the picture.
        if (py < cells[i].second || py >= cells[i].second + lineHeight) continue;
        uint8_t* p = &sheet.picture.rgba[(size_t(py) * sheet.picture.width + px) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = g.coverage[size_t(r) * g.width + c];
      }
    datafile::FontGlyphRecord rec;
    rec.character = static_cast<uint16_t>(g.character);
    rec.x = static_cast<int16_t>(cells[i].first);
    rec.y = static_cast<int16_t>(cells[i].second);
    // This is the true width, 0 for an empty glyph, not the width of its cell. The height is the
    // full line for every glyph, because the vertical position is already part of the cell.
    rec.width = static_cast<int16_t>(g.width);
    rec.height = static_cast<int16_t>(lineHeight);
    rec.advance = static_cast<int16_t>(g.advance);
    rec.xOffset = static_cast<int16_t>(g.left);
    sheet.record.glyphs.push_back(rec);
  }
  sheet.record.name = font.name;
  sheet.record.fontName = std::string("DejaVu Sans");
  sheet.record.sizeWord = static_cast<uint32_t>(font.pixelSize);
  sheet.record.firstWord = font.first | (2u << 24);  // anti-aliased
  sheet.record.last = static_cast<int32_t>(font.last);
  return sheet;
}

PagePicture PictureOf(const Canvas& c) { return {c.Width(), c.Height(), c.Rgba()}; }

datafile::SpriteRecord SpriteRecordOf(const SpriteAsset& s, int entry) {
  datafile::SpriteRecord r;
  r.name = s.name;
  r.width = s.picture.Width();
  r.height = s.picture.Height();
  r.xOrigin = s.xOrigin;
  r.yOrigin = s.yOrigin;
  r.extended = datafile::SpriteExtendedBlock{};
  r.extended->playbackSpeed = 1.0f;
  r.extended->playbackSpeedType = 1;  // frames per game frame
  r.frames = {entry};
  // The box of the drawn pixels (the whole picture when nothing is drawn).
  const std::vector<uint8_t> solid = s.picture.Solid();
  // The box starts inside out, so the first solid pixel sets all four sides. The edges are
  // inclusive: pixels from x 2 to 5 give left 2 and right 5. A right side still at -1 means that
  // no pixel was solid.
  int left = r.width, right = -1, top = r.height, bottom = -1;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (solid[size_t(y) * r.width + x]) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) left = 0, right = r.width - 1, top = 0, bottom = r.height - 1;
  r.bboxLeft = left, r.bboxRight = right, r.bboxTop = top, r.bboxBottom = bottom;
  r.collisionKind = s.precise ? 1 : 0;
  // The mask covers the whole picture, not just the box. Sprites that collide by their box carry
  // none.
  if (s.precise) r.masks = {datafile::SpriteRecord::PackMask(r.width, r.height, solid)};
  return r;
}

}  // namespace

// Splits a name at its last underscore into the event kind and its number: "KeyPress_27" gives {9,
// 27}. Throws when the underscore is lacking, the kind is unknown, or no number follows it.
std::pair<int, int> EventTypeOf(const std::string& event) {
  static const std::map<std::string, int> kKinds = {
      {"Create", 0}, {"Destroy", 1},  {"Alarm", 2},     {"Step", 3},        {"Collision", 4},
      {"Keyboard", 5}, {"Mouse", 6},  {"Other", 7},     {"Draw", 8},        {"KeyPress", 9},
      {"KeyRelease", 10}, {"Trigger", 11}, {"CleanUp", 12}, {"Gesture", 13}, {"PreCreate", 14}};
  const size_t cut = event.rfind('_');
  if (cut == std::string::npos) throw std::runtime_error("event name without a number: " + event);
  const auto kind = kKinds.find(event.substr(0, cut));
  if (kind == kKinds.end()) throw std::runtime_error("unknown event kind: " + event);
  return {kind->second, std::stoi(event.substr(cut + 1))};
}

// The position of a name in this list is its code entry number. The room's creation code comes
// first as 0, then the events, object by object. Any change of order here must also be made where
// BuildGameData numbers the events.
std::vector<std::string> CodeEntryNames(const std::vector<ObjectAsset>& objects, const RoomAsset& room) {
  std::vector<std::string> names = {"tsl_Room_" + room.name + "_Create"};
  for (const ObjectAsset& o : objects)
    for (const std::string& e : o.events) names.push_back("tsl_Object_" + o.name + "_" + e);
  return names;
}

BuildResult BuildGameData(const GameAssets& a, const BuildOptions& options) {
  BuildResult result;
  datafile::DataFileWriter w;

  datafile::HeaderInfo h;
  h.bytecodeVersion = 17;
  h.major = 2;
  h.projectName = a.projectName;
  h.displayName = a.displayName;
  h.windowWidth = static_cast<uint32_t>(a.windowWidth);
  h.windowHeight = static_cast<uint32_t>(a.windowHeight);
  h.optionFlags = kHeaderKeepAspect | kHeaderShowCursor | kHeaderResizable;
  h.roomOrder = {0};
  h.gameSpeed = static_cast<float>(a.room.speed);
  // Lies above every id in use: five instances take 100001 to 100005, and the value stored is
  // 100106.
  h.lastInstanceId = static_cast<uint32_t>(kFirstInstanceId + a.room.instances.size() + 100);
  h.guid = {0x53, 0x74, 0x6f, 0x63, 0x6b, 0x56, 0x61, 0x6c, 0x75, 0x65, 0x4c, 0x69, 0x6e, 0x65, 0x00, 0x01};
  w.Header(h);

  // The file writer takes ownership of each chunk writer and returns a reference, through which
  // the chunk is filled further down, often after other chunks have been added.
  auto& options_ = w.AddChunk(std::make_unique<datafile::OptionsChunkWriter>());
  options_.flags = kOptionNewAudio | kOptionShowCursor;

  // Sounds.
  auto& sounds = w.AddChunk(std::make_unique<datafile::SoundChunkWriter>());
  auto& groups = w.AddChunk(std::make_unique<datafile::AudioGroupChunkWriter>());
  groups.Add("audiogroup_default");
  std::vector<std::vector<uint8_t>> audioFiles;
  for (const SoundAsset& s : a.sounds) {
    std::vector<uint8_t> wav = datafile::MakeWav(s.pcm, 1, static_cast<uint32_t>(s.rate));
    datafile::SoundRecord rec;
    rec.name = s.name;
    rec.kind = 101;
    rec.fileType = std::string(".wav");
    // Without an encoder path every sound stays a WAV. A failed encoding does not stop the build:
    // the WAV data is replaced only on success, and the reason goes into the notes.
    if (s.compressed && !options.oggenc.empty()) {
      std::string why;
      if (auto ogg = EncodeOgg(options.oggenc, options.scratchFolder, s.name, wav, &why)) {
        wav = std::move(*ogg);
        rec.kind = 102;  // decoded while it plays, by the stream player
        rec.fileType = std::string(".ogg");
      } else {
        result.notes.push_back(s.name + " stored as WAV: " + why);
      }
    }
    // The extension is known only after the encoding attempt, so the file name is put together
    // here.
    rec.fileName = s.name + *rec.fileType;
    // Taken before the data is appended, so the first sound gets 0. Compressed or not, each sound
    // has its own data under this index.
    rec.waveIndex = static_cast<int32_t>(audioFiles.size());
    audioFiles.push_back(std::move(wav));
    sounds.Add(rec);
  }

  // Pictures: sprites and font sheets on one page.
  TexturePage page;
  // Handles stand in for positions until the page is packed, in the order of the sprite and font
  // lists.
  std::vector<int> spriteHandles, fontHandles;
  for (const SpriteAsset& s : a.sprites) spriteHandles.push_back(page.Add(PictureOf(s.picture)));
  std::vector<FontSheet> sheets;
  for (const FontAsset& f : a.fonts) {
    sheets.push_back(RasterizeFont(f));
    fontHandles.push_back(page.Add(sheets.back().picture));
  }
  // Has to come after the last picture is added and before addEntry asks for a place.
  page.Pack(kPageWidth, kBorder);

  auto& sprites = w.AddChunk(std::make_unique<datafile::SpriteChunkWriter>());
  auto& fonts = w.AddChunk(std::make_unique<datafile::FontChunkWriter>());
  auto& objects = w.AddChunk(std::make_unique<datafile::ObjectChunkWriter>());
  auto& rooms = w.AddChunk(std::make_unique<datafile::RoomChunkWriter>());
  auto& entries = w.AddChunk(std::make_unique<datafile::TexturePageEntriesWriter>());
  auto& textureGroups = w.AddChunk(std::make_unique<datafile::TextureGroupsWriter>());

  // Describes a packed picture as a texture entry and returns its index. Nothing is cropped, so
  // all three sizes are equal and the offsets are 0: a 32 x 16 picture at (2, 2) becomes {2, 2,
  // 32, 16, 0, 0, 32, 16, 32, 16, 0}. Positions and sizes must fit in 16 signed bits.
  auto addEntry = [&](int handle, int width, int height) {
    const PagePlace p = page.Place(handle);
    const auto w16 = static_cast<int16_t>(width), h16 = static_cast<int16_t>(height);
    return entries.Add({static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), w16, h16, 0, 0, w16, h16, w16, h16, 0});
  };
  datafile::TextureGroupRecord group;
  group.name = "Default";
  group.pages = {0};
  for (size_t i = 0; i < a.sprites.size(); ++i) {
    const SpriteAsset& s = a.sprites[i];
    sprites.Add(SpriteRecordOf(s, addEntry(spriteHandles[i], s.picture.Width(), s.picture.Height())));
    group.sprites.push_back(static_cast<uint32_t>(i));
  }
  for (size_t i = 0; i < sheets.size(); ++i) {
    // Glyph positions stay relative to their sheet; this entry alone says where the sheet lies on
    // the page. Font entries follow those of the sprites, so with 3 sprites the first font has
    // entry 3.
    sheets[i].record.entry = addEntry(fontHandles[i], sheets[i].picture.width, sheets[i].picture.height);
    fonts.Add(sheets[i].record);
    group.fonts.push_back(static_cast<uint32_t>(i));
  }
  // The group is copied here, so its lists must be complete by now.
  textureGroups.groups.push_back(group);

  // Objects: event i of the compiled table is code entry i.
  int code = 1;  // 0 is the room's creation code
  for (const ObjectAsset& o : a.objects) {
    datafile::ObjectDef d;
    d.name = o.name;
    d.sprite = o.sprite;
    d.visible = o.visible;
    d.parent = o.parent;
    for (const std::string& e : o.events) {
      const auto [type, subtype] = EventTypeOf(e);
      // The number runs on across objects: if the first has two events, they are 1 and 2, and the
      // next object starts at 3.
      d.events.push_back({type, subtype, code++});
    }
    objects.Add(d);
  }

  // The room.
  const RoomAsset& r = a.room;
  datafile::RoomDef room;
  room.name = r.name;
  room.caption = std::string("");
  room.width = r.width;
  room.height = r.height;
  room.speed = r.speed;
  room.colour = static_cast<int32_t>(r.colour);
  room.creationCode = 0;
  room.viewsEnabled = true;
  room.clearBeforeViews = true;
  room.format = 2;
  datafile::RoomViewDef view;
  view.visible = true;
  view.viewX = r.viewX, view.viewY = r.viewY, view.viewW = r.viewW, view.viewH = r.viewH;
  // The port has the view's size, so the view is shown unscaled.
  view.portX = 0, view.portY = 0, view.portW = r.viewW, view.portH = r.viewH;
  view.hborder = view.vborder = 0;
  room.views = {view};
  std::map<std::string, std::vector<int32_t>> layerInstances;
  for (size_t i = 0; i < r.instances.size(); ++i) {
    const InstanceAsset& inst = r.instances[i];
    datafile::RoomInstanceDef d;
    d.x = inst.x;
    d.y = inst.y;
    d.objectIndex = inst.object;
    d.id = kFirstInstanceId + static_cast<int32_t>(i);
    room.instances.push_back(d);
    // Collects the ids by layer name, since the layer records list their instances while an
    // instance only names its layer.
    layerInstances[inst.layer].push_back(d.id);
  }
  int layerId = 1;
  for (const LayerAsset& l : r.layers) {
    datafile::RoomLayerDef d;
    d.name = l.name;
    d.id = layerId++;
    d.kind = l.kind;
    d.depth = l.depth;
    if (l.kind == 1) {
      d.background.sprite = l.backgroundSprite;
      d.background.tiledX = d.background.tiledY = true;
    } else {
      // A layer without instances gets an empty list, which the lookup also adds to the map. The
      // check below passes it, as its name is one of the room's.
      d.instances = layerInstances[l.name];
    }
    room.layers.push_back(d);
  }
  // An instance on a misspelt layer would be in the room but on no layer's list, so the build
  // stops instead.
  for (const auto& entry : layerInstances) {
    const std::string& name = entry.first;
    if (std::none_of(r.layers.begin(), r.layers.end(), [&](const LayerAsset& l) { return l.name == name; }))
      throw std::runtime_error("an instance stands on a layer the room lacks: " + name);
  }
  rooms.Add(room);

  // Code entries: one per event of the compiled table, under its name. The
  // compiled game binds its native functions to them; without it they do nothing.
  const std::vector<uint32_t> empty = datafile::Assemble("exit");
  // The entries must be added in exactly this order, because the objects refer to them by number.
  for (const std::string& name : CodeEntryNames(a.objects, a.room)) w.Code().Add(name, empty);

  auto& pages = w.AddChunk(std::make_unique<datafile::TexturePagesWriter>());
  result.pagePng = page.Png();
  // Flags of 0 leave bit 0 clear, so the global texture scale does not reduce this page. It is
  // page 0, the one that the texture entries and the group name.
  pages.Add({0, 0, result.pagePng});
  auto& audio = w.AddChunk(std::make_unique<datafile::AudioChunkWriter>());
  // Keeps the order in which the sounds were numbered; the data is moved out, so the list is spent
  // afterwards.
  for (auto& f : audioFiles) audio.Add(std::move(f));

  // Comes last, when every chunk writer has been filled.
  result.file = w.Build();
  return result;
}

}  // namespace gamedata
