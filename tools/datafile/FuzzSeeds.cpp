/*
 * Builds the in-memory files that the fuzz targets start from. EveryChunkGame assembles a game
 * with the Add helpers, whose records refer to each other by position, so the order of the Add
 * calls fixes the indexes that rooms, objects and code lists use. The seed functions take such a
 * game, or build a small file around one chunk, and many then add a framing: a version byte in
 * front, or an offset and length over the first eight bytes. Damaged seeds overwrite words at
 * computed offsets and so depend on the layout the chunk writers produce.
 */
#include "tools/datafile/FuzzSeeds.h"

#include <cstring>
#include <memory>

#include "tools/datafile/AnimCurveChunk.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/ExtensionChunk.h"
#include "tools/datafile/FontChunk.h"
#include "tools/datafile/ObjectChunk.h"
#include "tools/datafile/PathChunk.h"
#include "tools/datafile/RoomChunk.h"
#include "tools/datafile/Samples.h"
#include "tools/datafile/SequenceChunk.h"
#include "tools/datafile/ScriptChunk.h"
#include "tools/datafile/SoundChunks.h"
#include "tools/datafile/TextureChunks.h"
#include "tools/datafile/TimelineChunk.h"
#include "tools/datafile/VectorBlock.h"

namespace datafile {

namespace {

// Stores v low byte first over four bytes that must already exist, as b is indexed and not grown:
// 0x10000000 becomes 00 00 00 10.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Code ids of the sample game's code entries.
enum : int32_t {
  // The order must match kNames in AddCode, which adds the entries in a loop, so that each value
  // is the position of its entry: kCodeScript is 3, and kNames[3] is the script's name.
  kCodeCreate = 0,
  kCodeStep,
  kCodeCollision,
  kCodeScript,
  kCodeRoom,
  kCodeInstance,
  kCodeMoment,
  kCodeGlobal,
  kCodeCount
};

// Fills the code, function and variable chunks. The comparison with 15 has to agree with the
// format switch of the function writer, because the call encoding and the local lists both change
// there.
void AddCode(DataFileWriter& w, uint8_t version) {
  static const char* const kNames[kCodeCount] = {
      "tsl_Object_obj_parent_Create_0", "tsl_Object_obj_child_Step_0", "tsl_Object_obj_parent_Collision_1",
      "tsl_Script_scr_a",               "tsl_Room_rm_first_Create",    "tsl_RoomCC_rm_first_0_Create",
      "tsl_Timeline_tl_a_moment_0",     "tsl_GlobalScript_init"};
  // The top byte selects the instruction: call is 0xD9020000 from version 15 on and 0xDF020000
  // before it, push is 0xC0050000.
  const uint32_t call = (version >= 15 ? 0xD9u : 0xDFu) << 24 | 2u << 16;
  const uint32_t push = 0xC0u << 24 | 5u << 16;
  for (int i = 0; i < kCodeCount; ++i) {
    // Only the script entry holds a call. Its word 0 is the site registered for "abs" below; from
    // version 15 on the occurrence chain goes 4 bytes further, into the operand word.
    if (i == kCodeScript) w.Code().Add(kNames[i], {call, 0, 0x41020000u, 7});
    else w.Code().Add(kNames[i], {push, 0xA0000000u});
  }
  w.Functions().Add("abs", {{kCodeScript, 0}});
  if (version >= 15) w.Functions().AddLocals("tsl_Script_scr_a", {"i", "j"});
  auto& vars = w.Variables();
  vars.SetCounts(2, 1, 2);
  vars.Add("money", -1, 0);
  vars.Add("stage", -5, 1);
  vars.Add("score", -1, -6);
}

// Adds obj_parent, obj_other and obj_child as objects 0, 1 and 2 and an empty slot as 3. The rooms
// and the parent link of the child use these positions, so an object inserted earlier would shift
// them.
void AddObjects(DataFileWriter& w) {
  auto& objects = w.AddChunk(std::make_unique<ObjectChunkWriter>());
  ObjectDef parent;
  parent.name = "obj_parent";
  parent.sprite = 0;
  parent.solid = true;
  parent.depth = -10;
  parent.usesPhysics = true;
  parent.points = {{0, 0}, {8, 0}, {8, 8}};
  // The last event carries -1 in place of a code id, so it names no code entry.
  parent.events = {{0, 0, kCodeCreate}, {4, 2, kCodeCollision}, {7, 4, -1}};
  objects.Add(parent);
  ObjectDef other;
  other.name = "obj_other";
  other.persistent = true;
  other.mask = 1;
  objects.Add(other);
  ObjectDef child;
  child.name = "obj_child";
  child.parent = 0;
  child.visible = false;
  // Both events share one code entry, and the list is not in ascending order: 3 comes before 2.
  child.events = {{3, 0, kCodeStep}, {2, 0, kCodeStep}};
  objects.Add(child);
  objects.AddEmpty();
}

RoomLayerDef Layer(const char* name, int32_t id, int32_t kind, int32_t depth) {
  RoomLayerDef l;
  l.name = name;
  l.id = id;
  l.kind = kind;
  l.depth = depth;
  return l;
}

// Adds rm_first as room 0, an empty slot as 1 and rm_second as 2. With layerMode the first room
// gets layers, otherwise the older background and tile lists. The sequences flag has an effect
// only in layer mode, where it adds a sequence element and raises the format of the first room
// from 2 to 3.
void AddRooms(DataFileWriter& w, bool layerMode, bool sequences) {
  auto& rooms = w.AddChunk(std::make_unique<RoomChunkWriter>());
  RoomDef first;
  first.name = "rm_first";
  first.caption = "First";
  first.creationCode = kCodeRoom;
  first.physics = true;
  first.gravityX = 0.5f;
  first.gravityY = 9.8f;
  RoomInstanceDef a;
  a.x = 32;
  a.y = 48;
  a.objectIndex = 0;
  a.id = 100001;
  a.creationCode = kCodeInstance;
  a.xscale = 2.0f;
  a.colour = 0x80FF8040u;
  RoomInstanceDef b;
  b.objectIndex = 2;
  b.id = 100002;
  b.angle = 45.0f;
  RoomInstanceDef persistent;
  persistent.objectIndex = 1;
  persistent.id = 100003;
  // The object indexes are 0, 2 and 1: a parent, its child, and the object marked persistent.
  first.instances = {a, b, persistent};
  RoomViewDef view;
  view.visible = true;
  view.followObject = 0;
  first.viewsEnabled = true;
  first.views = {view};
  if (layerMode) {
    first.format = sequences ? 3 : 2;
    RoomLayerDef instances = Layer("Instances", 1, 2, 0);
    // A layer names its instances by id and not by position, so these must be the ids given to the
    // three instances above.
    instances.instances = {100001, 100002, 100003};
    RoomLayerDef background = Layer("Background", 2, 1, 100);
    background.background.sprite = 0;
    background.background.tiledX = true;
    background.background.imageSpeed = 1.0f;
    RoomLayerDef assets = Layer("Assets", 3, 3, 50);
    RoomLayerTileDef tile;
    tile.sprite = 0;
    tile.id = 10000001;
    assets.tiles = {tile};
    RoomLayerSpriteDef sprite;
    sprite.name = "graphic_1";
    sprite.index = 0;
    sprite.x = 4;
    assets.sprites = {sprite};
    RoomLayerSpriteDef sequence;
    sequence.name = "graphic_2";
    sequence.index = 0;
    if (sequences) assets.sequences = {sequence};
    RoomLayerDef tilemap = Layer("Tiles", 4, 4, 200);
    tilemap.tileSet = 0;
    tilemap.width = 2;
    tilemap.height = 2;
    // One value for each cell: width 2 times height 2 makes four.
    tilemap.cells = {1, 0, 0x10000002u, 3};
    first.layers = {instances, background, assets, tilemap};
    if (sequences) first.sequences = {0};
  } else {
    RoomBackgroundDef bg;
    bg.visible = true;
    bg.index = 0;
    bg.stretch = true;
    first.backgrounds = {bg};
    RoomTileDef tile;
    tile.id = 10000001;
    tile.depth = 1000;
    first.tiles = {tile};
  }
  rooms.Add(first);
  rooms.AddEmpty();
  RoomDef second;
  second.name = "rm_second";
  second.persistent = true;
  RoomInstanceDef c;
  c.objectIndex = 2;
  c.id = 100004;
  c.preCreateCode = kCodeInstance;
  second.instances = {c};
  if (layerMode) {
    // This room stays at format 2 even when the first has 3, so a game with sequences holds rooms
    // of both formats.
    second.format = 2;
    RoomLayerDef instances = Layer("Instances", 7, 2, 0);
    instances.instances = {100004};
    second.layers = {instances};
  }
  rooms.Add(second);
}

// Entry 0 covers the whole 2 by 2 page and entry 1 a single pixel of it. The embedded image refers
// to entry 1, so the order of the two Add calls matters.
void AddTextures(DataFileWriter& w, bool layerMode) {
  auto& entries = w.AddChunk(std::make_unique<TexturePageEntriesWriter>());
  entries.Add({0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0});
  entries.Add({0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0});
  auto& groups = w.AddChunk(std::make_unique<TextureGroupsWriter>());
  groups.groups.push_back({"Default", {0}, {0}, {}, {}, {0}});
  auto& embedded = w.AddChunk(std::make_unique<EmbeddedImagesWriter>());
  embedded.images.push_back({"pt_shape_pixel", 1});
  auto& pages = w.AddChunk(std::make_unique<TexturePagesWriter>());
  // Four bytes for each of the 2 * 2 pixels, 16 in all.
  std::vector<uint8_t> pixels(2 * 2 * 4, 0xFF);
  pages.Add({1, layerMode ? 1u : 0u, RawImageBlock(2, 2, 0, pixels)});
}

}  // namespace

// Walks the chunk headers from byte 8, behind the file's own tag and length. A header is a 4-byte
// tag and a 4-byte length, so a chunk at 8 with length 20 is followed by one at 8 + 8 + 20 = 36.
void FrameChunk(std::vector<uint8_t>& file, const char* tag) {
  for (size_t at = 8; at + 8 <= file.size();) {
    uint32_t length = 0;
    std::memcpy(&length, &file[at + 4], 4);
    if (std::memcmp(&file[at], tag, 4) == 0) {
      // The offset is that of the payload, behind the chunk's tag and length. The eight bytes are
      // overwritten and not inserted, so absolute offsets within the file still hold afterwards.
      PutU32(file, 0, static_cast<uint32_t>(at + 8));
      PutU32(file, 4, length);
      return;
    }
    at += 8 + length;
  }
}

// Layers need both a major above 1 and version 8 or later, and the sequence parts also version 14.
// So (17, 2) gives layers with sequences, (13, 1) gives the older lists, and (5, 2) would give the
// older lists too.
std::vector<uint8_t> EveryChunkGame(uint8_t version, uint32_t major) {
  const bool layerMode = major > 1 && version >= 8;
  DataFileWriter w;
  HeaderInfo h;
  h.bytecodeVersion = version;
  h.major = major;
  h.displayName = "Every chunk";
  // Slot 1 is the empty room, so the order goes straight from rm_first to rm_second.
  h.roomOrder = {0, 2};
  h.gameSpeed = 30.0f;
  h.lastInstanceId = 100100;  // new instances continue after the rooms' ids
  w.Header(h);
  AddCode(w, version);
  auto& scripts = w.AddChunk(std::make_unique<ScriptChunkWriter>());
  scripts.Add("scr_a", kCodeScript);
  scripts.AddEmpty();
  w.Globals({kCodeGlobal});
  // The game-end list reuses the create entry of obj_parent, as no code entry is kept for it
  // alone.
  w.GameEnd({kCodeCreate});
  auto& paths = w.AddChunk(std::make_unique<PathChunkWriter>());
  paths.Add({std::string("pth_loop"), 1, 1, 4, {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}}});
  paths.AddEmpty();
  auto& timelines = w.AddChunk(std::make_unique<TimelineChunkWriter>());
  // The moment at 0 has a code entry, the one at 30 has -1 and so none.
  timelines.Add({std::string("tl_a"), {{0, kCodeMoment}, {30, -1}}});
  AddObjects(w);
  AddRooms(w, layerMode, layerMode && version >= 14);
  AddTextures(w, layerMode);
  // With a length of 0 the header of the next chunk follows this one directly.
  w.AddRawChunk("DAFL", {});
  w.AddRawChunk("STAT", {0, 0, 0, 0});
  return w.Build();
}

std::vector<uint8_t> TwinInstanceIdsGame() {
  DataFileWriter w;
  HeaderInfo h;
  h.roomOrder = {0, 1};
  h.lastInstanceId = 100100;
  w.Header(h);
  auto& objects = w.AddChunk(std::make_unique<ObjectChunkWriter>());
  // The second record's object is deeper, so its instance comes first in the
  // room's list and leaves the room before the first.
  ObjectDef o;
  o.name = "obj_twin";
  objects.Add(o);
  o.name = "obj_twin_front";
  o.depth = -10;
  objects.Add(o);
  auto& rooms = w.AddChunk(std::make_unique<RoomChunkWriter>());
  RoomDef r;
  r.name = "rm_twins";
  r.format = 2;
  RoomInstanceDef a;
  a.id = 100007;
  // The copy keeps id 100007, so the two records differ only in x and object. The layer below
  // lists the id twice, once for each record, and a lookup by id alone cannot tell them apart.
  RoomInstanceDef b = a;
  b.x = 10;
  b.objectIndex = 1;
  r.instances = {a, b};
  RoomLayerDef layer = Layer("Instances", 1, 2, 0);
  layer.instances = {100007, 100007};
  r.layers = {layer};
  rooms.Add(r);
  RoomDef next;
  next.name = "rm_next";
  rooms.Add(next);
  return w.Build();
}

SeedList DataFileSeeds() {
  SeedList out = SampleFiles();
  out.emplace_back("every_chunk_v17_layers", EveryChunkGame(17, 2));
  out.emplace_back("every_chunk_v14_legacy", EveryChunkGame(14, 1));
  out.emplace_back("every_chunk_v8_legacy", EveryChunkGame(8, 1));
  // A chunk of one byte at the end of the file, too short for its count.
  for (const char* tag : {"GLOB", "GMEN", "TPAG"}) {
    DataFileWriter w;
    w.Header(HeaderInfo{});
    // Placing the strings now puts them ahead of the raw chunk, which would otherwise not be the
    // last one in the file.
    w.PlaceStrings();
    w.AddRawChunk(tag, {1});
    out.emplace_back(std::string("short_") + tag + "_at_the_end", w.Build());
  }
  {
    // A second "OBJT" chunk whose first record loads (the first chunk's) and
    // whose second lies outside the file.
    DataFileWriter w;
    w.Header(HeaderInfo{});
    AddObjects(w);
    // Twelve bytes leave room for a count and two record offsets. They are filled in after Build,
    // because the offset of the first chunk's record is known only then.
    w.AddRawChunk("OBJT", std::vector<uint8_t>(12, 0));
    std::vector<uint8_t> b = w.Build();
    size_t first = 0, second = 0;
    for (size_t at = 8; at + 8 <= b.size();) {
      uint32_t length = 0;
      std::memcpy(&length, &b[at + 4], 4);
      // Zero means not found yet. A payload starts at 16 or later, so the first match is stored in
      // first and the next one in second.
      if (std::memcmp(&b[at], "OBJT", 4) == 0) (first ? second : first) = at + 8;
      at += 8 + length;
    }
    uint32_t record = 0;
    // The word after the count is the offset of the first record, counted from the start of the
    // file, so it can be copied into the second chunk and still point at the same record.
    std::memcpy(&record, &b[first + 4], 4);
    PutU32(b, second, 2);
    PutU32(b, second + 4, record);
    PutU32(b, second + 8, 0xFFFFFFF0u);
    out.emplace_back("second_objt_fails", std::move(b));
  }
  out.emplace_back("twin_instance_ids", TwinInstanceIdsGame());
  return out;
}

SeedList RoomSeeds() {
  SeedList out;
  const struct {
    const char* name;
    uint8_t version;
    uint32_t major;
  } kGames[] = {{"game_v17_layers", 17, 2}, {"game_v14_layers", 14, 2}, {"game_v13_legacy", 13, 1}, {"game_v5", 5, 1}};
  for (const auto& g : kGames) {
    std::vector<uint8_t> bytes = EveryChunkGame(g.version, g.major);
    // The file itself then starts at byte 1. Version 17 with major 2 gives 17 | 0x80 = 0x91,
    // version 13 with major 1 gives 0x0D. Bit 7 follows major alone, which agrees with the room
    // form EveryChunkGame picks because the table pairs major 2 only with versions from 8 on.
    bytes.insert(bytes.begin(), static_cast<uint8_t>(g.version | (g.major > 1 ? 0x80 : 0)));
    out.emplace_back(g.name, std::move(bytes));
  }
  std::vector<uint8_t> twins = TwinInstanceIdsGame();
  // The twin game takes no version argument, so the byte is written out here, with bit 7 set
  // because its first room has layers.
  twins.insert(twins.begin(), static_cast<uint8_t>(17 | 0x80));
  out.emplace_back("twin_instance_ids", std::move(twins));
  return out;
}

SeedList ObjectSeeds() {
  SeedList out;
  for (uint8_t version : {uint8_t(17), uint8_t(8), uint8_t(5)}) {
    // Major 1 keeps the rooms in the older form at all three versions, so the leading byte is the
    // plain version without bit 7.
    std::vector<uint8_t> bytes = EveryChunkGame(version, 1);
    bytes.insert(bytes.begin(), version);
    out.emplace_back("game_v" + std::to_string(version), std::move(bytes));
  }
  return out;
}

SeedList PathTimelineSeeds() {
  SeedList out;
  for (const char* tag : {"PATH", "TMLN"}) {
    // Each tag gets its own build, since the framed bytes are moved into the list.
    std::vector<uint8_t> bytes = EveryChunkGame(17, 2);
    FrameChunk(bytes, tag);
    out.emplace_back(std::string("game_") + tag, std::move(bytes));
  }
  return out;
}

SeedList AnimCurveSeeds() {
  DataFileWriter w;
  w.Header(HeaderInfo{});
  auto& curves = w.AddChunk(std::make_unique<AnimCurveChunkWriter>());
  curves.Add({std::string("ac_linear"), {{std::string("x"), 0, 16, {{0, 0, 0}, {0.5f, 4, 0}, {1, 10, 0}}}}});
  curves.Add({std::string("ac_smooth"),
              {{std::string("a"), 1, 8, {{0, 0, 0}, {0.25f, 3, 0}, {0.75f, -2, 0}, {1, 1, 0}}},
               {std::string("b"), 2, 4, {{0, 1, 0}, {1, 0, 0}}},
               {std::string("c"), 2, 0, {{0.5f, 1, 7}}}}});
  curves.Add({std::nullopt, {}});
  std::vector<uint8_t> bytes = w.Build();
  FrameChunk(bytes, "ACRV");
  SeedList out;
  out.emplace_back("game_ACRV", bytes);
  uint32_t at = 0, record = 0;
  // After framing, the word at 0 is the start of the curve payload. The offset of the first curve
  // record stands 8 bytes into the payload, that of the second 12 bytes in; both count from the
  // start of the file, so they index bytes directly.
  std::memcpy(&at, &bytes[0], 4);
  std::memcpy(&record, &bytes[at + 8], 4);
  // A curve offset of 0, a first channel with more points than the chunk
  // holds, and a curve record that starts past the chunk's end.
  std::vector<uint8_t> zero = bytes;
  PutU32(zero, at + 8, 0);
  out.emplace_back("zero_offset", std::move(zero));
  std::vector<uint8_t> points = bytes;
  // Byte 24 of the first curve's record begins the point count of its first channel, which is
  // really 3.
  PutU32(points, record + 24, 0x10000000u);
  out.emplace_back("points_past_chunk", std::move(points));
  std::vector<uint8_t> outside = bytes;
  // Four bytes before the end is still inside the file, so comparing the offset with the file size
  // does not reject it; only the bounds of the chunk do.
  PutU32(outside, at + 12, uint32_t(bytes.size() - 4));
  out.emplace_back("record_outside_chunk", std::move(outside));
  return out;
}

// Builds seq_a, a gap and seq_b as sequences 0, 1 and 2; the nested keyframes use these indexes,
// so the Add order is what closes the loops between them. Records are assembled from the inside
// out, and the three lambdas only shorten that.
SeedList SequenceSeeds() {
  auto frame = [](float key, float length, std::vector<SequenceKeyRecord> channels) {
    SequenceKeyframeRecord k;
    k.key = key;
    k.length = length;
    k.channels = std::move(channels);
    return k;
  };
  auto key = [](int32_t channel, int32_t index) {
    SequenceKeyRecord k;
    k.channel = channel;
    k.index = index;
    return k;
  };
  auto track = [](const char* type, const char* name) {
    SequenceTrackRecord t;
    t.typeName = type;
    t.name = name;
    return t;
  };
  SequenceRecord a;
  a.name = "seq_a";
  a.loopMode = 1;
  a.length = 60;
  SequenceKeyRecord msg;
  msg.messages = {std::string("go"), std::nullopt};
  // One keyframe with one record of two messages, the second absent. The damaged copy further down
  // steps over this list by fixed sizes, so a change here moves the offset it must use.
  a.messages = {frame(5, 0, {msg})};
  SequenceTrackRecord graphic = track("TQGraphicTrack", "g");
  graphic.keyframes = {frame(0, 30, {key(0, 0)}), frame(30, 0, {key(0, 1)})};
  SequenceTrackRecord pos = track("TQRealTrack", "position");
  pos.subType = 14;
  SequenceKeyRecord x;
  x.value = 4;
  SequenceKeyRecord y;
  y.channel = 1;
  // The y record takes its values from an embedded curve, while x holds the plain value 4.
  y.curve = EmbeddedCurveRecord{{{std::string("c"), 1, 4, {{0, 0, 0}, {1, 5, 0}}}}};
  pos.keyframes = {frame(0, 60, {x, y})};
  pos.owned = {{std::string("TQAnimCurve"), EmbeddedCurveRecord{{{std::string("o"), 0, 8, {{0, 1, 0}}}}}}};
  SequenceTrackRecord colour = track("TQColourTrack", "blend_multiply");
  colour.subType = 10;
  SequenceKeyRecord red;
  red.colour = 0xFF0000FFu;
  colour.keyframes = {frame(0, 60, {red})};
  // The braces copy both tracks, so pos and colour must be complete here; later changes to them
  // would not reach graphic. The same holds for the tracks gathered into a and b.
  graphic.subTracks = {pos, colour};
  graphic.tags = {{1, 0}, {9, 0}};
  SequenceTrackRecord nested = track("TQSequenceTrack", "nested");
  nested.keyframes = {frame(0, 60, {key(0, 0)}), frame(60, 10, {key(0, 2)})};  // names itself, then seq 2
  SequenceTrackRecord clip = track("TQClipMaskTrack", "clip");
  clip.subTracks = {track("TQClipMask_Mask", "mask"), track("TQClipMask_Subject", "subject")};
  SequenceTrackRecord inst = track("TQInstanceTrack", "i");
  // Two records share this keyframe, kept apart by their channels 0 and 1.
  inst.keyframes = {frame(0, 10, {key(0, 0), key(1, 3)})};
  SequenceTrackRecord sound = track("TQAudioTrack", "a");
  SequenceKeyRecord s0 = key(0, 0);
  s0.playbackMode = 1;
  sound.keyframes = {frame(4, 10, {s0})};
  SequenceTrackRecord frames = track("TQSpriteFramesTrack", "f");
  frames.keyframes = {frame(0, 2, {key(0, 1)})};
  SequenceTrackRecord words = track("TQStringTrack", "w");
  SequenceKeyRecord text;
  text.text = "t";
  words.keyframes = {frame(0, 1, {text})};
  SequenceTrackRecord flag = track("TQBoolTrack", "b");
  SequenceKeyRecord on;
  on.flag = true;
  flag.keyframes = {frame(0, 1, {on})};
  SequenceTrackRecord group = track("TQGroupTrack", "group");
  group.subTracks = {words, flag};
  a.tracks = {graphic, nested, clip, inst, sound, frames, group};
  // The second event has the key -1 and no script name.
  a.eventScripts = {{3, std::string("scr_step")}, {-1, std::nullopt}};
  SequenceKeyRecord moment;
  moment.text = "scr_moment";
  a.moments = {frame(10, 0, {moment})};

  SequenceRecord b;
  b.name = "seq_b";
  b.loopMode = 2;
  b.length = 10;
  SequenceTrackRecord back = track("TQSequenceTrack", "back");
  back.keyframes = {frame(0, 10, {key(0, 0)})};  // seq_b -> seq_a -> seq_a
  b.tracks = {back};

  DataFileWriter w;
  w.Header(HeaderInfo{});
  auto& seqs = w.AddChunk(std::make_unique<SequenceChunkWriter>());
  seqs.Add(a);
  seqs.Add(std::nullopt);
  seqs.Add(b);
  std::vector<uint8_t> bytes = w.Build();
  FrameChunk(bytes, "SEQN");
  SeedList out;
  out.emplace_back("game_SEQN", bytes);
  uint32_t at = 0, record = 0;
  std::memcpy(&at, &bytes[0], 4);
  std::memcpy(&record, &bytes[at + 8], 4);
  // A track count past the chunk and a record that starts past its end.
  std::vector<uint8_t> tracks = bytes;
  // 36 + 20 + 8 + 8 = 72 bytes into the record of seq_a, behind its message list, stands the track
  // count, which is really 7.
  PutU32(tracks, record + 36 + 20 + 8 + 8, 0x10000000u);
  out.emplace_back("counts_past_chunk", std::move(tracks));
  std::vector<uint8_t> outside = bytes;
  // As with the curves, the offset stays within the file, so that only the chunk's own end rules
  // it out.
  PutU32(outside, at + 8, uint32_t(bytes.size() - 4));
  out.emplace_back("record_outside_chunk", std::move(outside));
  return out;
}

SeedList StartupSeeds() {
  SeedList out;
  out.emplace_back("twin_instance_ids", TwinInstanceIdsGame());
  out.emplace_back("game_v17_layers", EveryChunkGame(17, 2));
  out.emplace_back("game_v14_layers", EveryChunkGame(14, 2));
  out.emplace_back("game_v13_legacy", EveryChunkGame(13, 1));
  return out;
}

// Writes the same three slots for versions 17 and 16, one on each side of the layout change, so
// the ascender offset set below reaches only the first file.
SeedList FontSeeds() {
  SeedList out;
  for (uint8_t version : {uint8_t(17), uint8_t(16)}) {
    DataFileWriter w;
    HeaderInfo h;
    h.bytecodeVersion = version;
    w.Header(h);
    auto& fonts = w.AddChunk(std::make_unique<FontChunkWriter>());
    FontRecord title;
    title.name = "fnt_title";
    title.fontName = "Body Face";
    title.sizeWord = version >= 17 ? FontRecord::FractionalSize(12.5f) : 12;
    title.bold = 1;
    // The word is 0x03010020: first character 32, charset 1, and antialias level 2 stored as 3.
    title.firstWord = 32u | 1u << 16 | 3u << 24;
    title.entry = 0;
    title.xScale = 2.0f;
    title.ascenderOffset = 3;
    // The range ends at the default 127, yet the last glyph is 9647, so glyphs have to be found by
    // their own character and not by a position in the range. The pair of 65 with 89 names a
    // character that has no glyph here.
    title.glyphs = {{32, 0, 0, 0, 14, 5, 0, {}},
                    {65, 1, 2, 9, 18, 10, -1, {{86, -2}, {89, -1}}},
                    {86, 11, 2, 8, 18, 9, 0, {{65, -2}}},
                    {9647, 20, 2, 8, 16, 9, 1, {}}};
    fonts.Add(title);
    fonts.AddEmpty();
    FontRecord plain;
    plain.name = "fnt_plain";
    plain.fontName = "Plain";
    plain.firstWord = 48;
    plain.last = 57;
    // The range 48 to 57 spans ten characters but only two have glyphs, and entry stays -1, so
    // this font has no sheet.
    plain.glyphs = {{48, 0, 0, 6, 8, 7, 0, {}}, {49, 6, 0, 4, 8, 7, 1, {}}};
    fonts.Add(plain);
    // This is entry 0, which the title font refers to. Its 30 by 20 area holds all the title
    // glyphs: the rightmost ends at x 20 + 8 = 28, the lowest at y 2 + 18 = 20.
    w.AddChunk(std::make_unique<TexturePageEntriesWriter>()).Add({0, 0, 30, 20, 0, 0, 30, 20, 30, 20, 0});
    std::vector<uint8_t> bytes = w.Build();
    bytes.insert(bytes.begin(), static_cast<uint8_t>(version | 0x80));
    out.emplace_back("fonts_v" + std::to_string(version), std::move(bytes));
  }
  return out;
}

std::vector<uint8_t> AudioGroupGame() {
  DataFileWriter w;
  auto& groups = w.AddChunk(std::make_unique<AudioGroupChunkWriter>());
  groups.Add("audiogroup_default");
  groups.Add("music");
  auto& sounds = w.AddChunk(std::make_unique<SoundChunkWriter>());
  auto& audio = w.AddChunk(std::make_unique<AudioChunkWriter>());
  // This sound is in the default group and uses the single entry stored in this file. The sounds
  // of group 1 below index the entries of the separate group file instead: 0, 2, 1 and 1, so two
  // of them share entry 1.
  sounds.Add({.name = "snd_click", .waveIndex = audio.Add(MakeWav({100, -100, 200, -200}, 1, 22050))});
  sounds.Add({.name = "snd_wav", .fileName = "a.wav", .group = 1, .waveIndex = 0});
  sounds.Add({.name = "snd_ogg", .kind = 102, .fileType = ".ogg", .fileName = "b.ogg", .group = 1, .waveIndex = 2});
  sounds.Add({.name = "snd_dec", .kind = 103, .fileType = ".ogg", .fileName = "c.ogg", .group = 1, .waveIndex = 1});
  sounds.Add({.name = "snd_wav2", .fileName = "d.wav", .group = 1, .waveIndex = 1});
  return w.Build();
}

SeedList AudioGroupSeeds() {
  auto file = [](const std::vector<std::vector<uint8_t>>& entries) {
    DataFileWriter w;
    auto& audio = w.AddChunk(std::make_unique<AudioChunkWriter>());
    for (const auto& entry : entries) audio.Add(entry);
    return w.Build();
  };
  std::vector<int16_t> ramp;
  // Rises from -16000 to 63 * 500 - 16000 = 15500, which stays within 16 bits.
  for (int i = 0; i < 64; ++i) ramp.push_back(static_cast<int16_t>(i * 500 - 16000));
  const std::vector<uint8_t> mono = MakeWav(ramp, 1, 22050);
  // Six 8-bit samples over two channels make three frames.
  const std::vector<uint8_t> stereo8 = MakeWav8({128, 250, 5, 128, 60, 70}, 2, 11025);
  // Starts with the Ogg capture pattern but ends after 12 bytes, inside the 27-byte page header.
  const std::vector<uint8_t> junkOgg = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0};
  SeedList out;
  // The position decides which sound of AudioGroupGame gets which data: mono goes to snd_wav,
  // stereo8 to snd_dec and snd_wav2, junkOgg to snd_ogg.
  out.emplace_back("three_entries", file({mono, stereo8, junkOgg}));
  out.emplace_back("wav_everywhere", file({mono, mono, mono}));
  std::vector<uint8_t> shortList = file({mono});
  // With only entry 0 present, the wave indexes 1 and 2 of the game point past the list.
  out.emplace_back("one_entry", shortList);
  return out;
}

SeedList ExtensionSeeds() {
  auto file = [](std::vector<std::optional<ExtensionPackageRecord>> packages) {
    DataFileWriter w;
    w.AddChunk(std::make_unique<ExtensionChunkWriter>()).packages = std::move(packages);
    return w.Build();
  };
  ExtensionFileRecord lib{.fileName = "lib.so", .finalName = "lib_final", .initName = "lib_init", .kind = 1};
  lib.functions.push_back({.name = "lib_add", .id = 0, .externalName = "add", .argTypes = {2, 2}});
  lib.functions.push_back({.name = "lib_text", .id = 2, .resultType = 1, .externalName = "text", .argTypes = {1, 2}});
  // Twenty arguments, against two for the other functions. The ids 0, 2 and 5 leave gaps, so an id
  // is not a position in the list.
  lib.functions.push_back({.name = "lib_wide", .id = 5, .kind = 12, .externalName = "wide",
                           .argTypes = std::vector<int32_t>(20, 2)});
  // The file record is copied into both packages, so its functions must be complete by now.
  ExtensionPackageRecord package{.name = "pkg", .secondText = "second", .files = {lib, std::nullopt}};
  ExtensionPackageRecord qubo{.name = "QuboGames", .files = {lib}};
  SeedList out;
  out.emplace_back("packages", file({package, std::nullopt, qubo}));
  out.emplace_back("empty", file({}));
  return out;
}

SeedList VectorSpriteSeeds() {
  SeedList seeds;
  // A square of two triangles with a solid fill and a line, in one frame.
  auto square = [](int32_t version) {
    VectorBlockRecord v;
    v.plainHeader = version == 4;
    v.version = version;
    VectorItemRecord shape;
    shape.id = 1;
    VectorSubShapeRecord sub;
    sub.fills.push_back(VectorFillRecord{});
    sub.lineColours.push_back(0xFF0000FFu);
    VectorMeshRecord mesh;
    mesh.fillStyle = 0;
    mesh.lineStyle = 0;
    // Vertices are x, y pairs, here the four corners of a 200 by 200 square. The triangles 0 1 2
    // and 0 2 3 share the diagonal from corner 0 to corner 2.
    mesh.fillVerts = {0, 0, 200, 0, 200, 200, 0, 200};
    mesh.fillTris = {0, 1, 2, 0, 2, 3};
    mesh.lineVerts = {0, 0, 200, 0, 200, 20};
    mesh.lineTris = {0, 1, 2};
    if (version >= 5) {
      mesh.fillEdges = {0, 1, 1, 2};
      // Four numbers for each edge: two edges above need eight, the single line edge below needs
      // four.
      mesh.fillVecs = {0, -1, 0, -1, 1, 0, 0, 1};
    }
    if (version >= 6) {
      mesh.lineEdges = {0, 1};
      mesh.lineVecs = {0, -1, 0, -1, 0, 1};
    }
    sub.meshes.push_back(mesh);
    shape.subShapes.push_back(sub);
    v.items.push_back(shape);
    v.right = v.bottom = 200;
    VectorFrameRecord frame;
    frame.bounds[1] = frame.bounds[3] = 200;
    frame.objects.push_back(VectorObjectRecord{});
    v.frames.push_back(frame);
    return v;
  };
  {
    VectorBlockRecord v = square(4);
    VectorItemRecord bitmap;
    bitmap.type = 2;
    bitmap.id = 7;
    bitmap.kind = 6;
    bitmap.width = bitmap.height = 2;
    // 2 * 2 pixels of 4 bytes each.
    bitmap.blocks[0].assign(16, 0x80);
    v.items.push_back(bitmap);
    seeds.emplace_back("v4_square_bitmap", WriteVectorBlock(v));
  }
  {
    VectorBlockRecord v = square(6);
    VectorItemRecord bitmap;
    bitmap.type = 2;
    bitmap.id = 9;
    bitmap.kind = 5;
    bitmap.width = 3;
    bitmap.height = 2;
    // Each row of 3 pixels is filled up to 4 bytes, so the two rows take 8.
    bitmap.blocks[0] = {0, 1, 2, 0, 1, 0, 0, 0};
    bitmap.blocks[2] = {255, 0, 0, 255, 0, 255, 0, 128};
    // Putting the bitmap in front moves the square from index 0 to 1, which is why the lines below
    // address items[1] and set the shape to 1.
    v.items.insert(v.items.begin(), bitmap);
    VectorFillRecord fill;
    fill.type = 3;
    fill.bitmapId = 9;
    v.items[1].subShapes[0].fills.push_back(fill);
    // Selects the fill just appended, which finds its bitmap through id 9.
    v.items[1].subShapes[0].meshes[0].fillStyle = 1;
    v.frames[0].objects[0].shape = 1;
    VectorObjectRecord mask;
    mask.shape = 1;
    mask.clipDepth = 3;
    // The mask goes in front of the square it clips. Inserting it earlier would make objects[0]
    // above the mask and not the square.
    v.frames[0].objects.insert(v.frames[0].objects.begin(), mask);
    v.maskWidth = v.maskHeight = 10;
    v.masks.push_back({0x80 | 49, 0x31});
    seeds.emplace_back("v6_palette_mask", WriteVectorBlock(v));
  }
  {
    VectorBlockRecord v = square(8);
    VectorFillRecord gradient;
    gradient.type = 2;
    gradient.gradientKind = 1;
    gradient.pageEntry = 0;
    gradient.stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
    v.items[0].subShapes[0].fills.push_back(gradient);
    // The copy keeps the gradient stops; only the page entry, now -1 for none, and the kind
    // differ.
    VectorFillRecord own = gradient;
    own.pageEntry = -1;
    own.gradientKind = 0;
    v.items[0].subShapes[0].fills.push_back(own);
    VectorItemRecord bitmap;
    bitmap.type = 2;
    bitmap.id = 4;
    bitmap.pageEntry = 0;
    v.items.push_back(bitmap);
    // A second, identical frame. push_back accepts an element of its own vector even when the
    // storage has to grow.
    v.frames.push_back(v.frames[0]);
    seeds.emplace_back("v8_gradients_pages", WriteVectorBlock(v));
  }
  return seeds;
}

}  // namespace datafile
