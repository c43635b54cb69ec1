// What the game's asset sources (game/assets/) hand the data-file builder:
// sprites as pictures, fonts as faces at a size, sounds as sample tracks,
// and the object and room tables. Indices are positions in these lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata/Canvas.h"

namespace gamedata {

// Where the builder finds what the sources need at build time.
struct AssetContext {
  std::string fontFolder;  // holds DejaVuSans.ttf and DejaVuSans-Bold.ttf
  std::string Font(const std::string& file) const { return fontFolder + "/" + file; }
};

struct SpriteAsset {
  std::string name;
  Canvas picture{1, 1};
  int xOrigin = 0, yOrigin = 0;
  bool precise = false;  // collision by the picture's mask, else by its box
};

struct FontAsset {
  std::string name;
  std::string file;  // a path
  int pixelSize = 12;
  uint32_t first = 32, last = 126;
};

struct SoundAsset {
  std::string name;
  std::vector<int16_t> pcm;  // mono
  int rate = 32000;
  bool compressed = false;  // stored as Ogg Vorbis (decoded while it plays), else WAV
};

// One event of an object: the event's name as the compiled event table
// spells it ("Create_0", "Step_2", "KeyPress_27", ...).
struct ObjectAsset {
  std::string name;
  int sprite = -1;
  bool visible = true;
  int parent = -1;
  std::vector<std::string> events;  // in the compiled event table's order
};

struct InstanceAsset {
  int object = 0;
  int x = 0, y = 0;
  std::string layer;
};

struct LayerAsset {
  std::string name;
  int depth = 0;
  int kind = 2;                 // 1 background, 2 instances
  int backgroundSprite = -1;    // kind 1: tiled both ways
};

struct RoomAsset {
  std::string name;
  int width = 640, height = 360;
  int speed = 60;
  uint32_t colour = 0;  // 0xBBGGRR
  int viewX = 0, viewY = 0, viewW = 640, viewH = 360;
  std::vector<LayerAsset> layers;
  std::vector<InstanceAsset> instances;
};

struct GameAssets {
  std::string projectName, displayName;
  int windowWidth = 640, windowHeight = 360;
  std::vector<SpriteAsset> sprites;
  std::vector<FontAsset> fonts;
  std::vector<SoundAsset> sounds;
  std::vector<ObjectAsset> objects;
  RoomAsset room;
};

// The sources (game/assets/*.cpp).
std::vector<SpriteAsset> GameSprites(const AssetContext& context);
std::vector<FontAsset> GameFonts(const AssetContext& context);
std::vector<SoundAsset> GameSounds();
std::vector<ObjectAsset> GameObjects();
RoomAsset GameRoom();
// The project name (the save folder's) and the window's title.
void GameNames(std::string* project, std::string* display);

}  // namespace gamedata
