// A small skeleton made in code: two bones, a red region on the root, a green
// mesh on the arm (additive), two bounding boxes, a one-second animation that
// moves the arm 16 units right with an event at half time, and a 1.5-second
// animation. The atlas page is 8 x 4 texels: red on the left half, green on
// the right.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics_API/ImageCodecs.h"

namespace skeletontest {

inline std::string Json() {
  return R"({
  "skeleton": {"spine": "3.8"},
  "bones": [
    {"name": "root"},
    {"name": "arm", "parent": "root", "length": 10}
  ],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "body"},
    {"name": "arm", "bone": "arm", "attachment": "tri", "blend": "additive"},
    {"name": "hit", "bone": "root", "attachment": "box", "color": "ff0000ff"},
    {"name": "hit2", "bone": "arm", "attachment": "box2"}
  ],
  "skins": [{"name": "default", "attachments": {
    "body": {"body": {"width": 16, "height": 16}},
    "arm": {"tri": {"type": "mesh", "uvs": [0, 1, 1, 1, 1, 0, 0, 0],
                    "vertices": [8, -4, 16, -4, 16, 4, 8, 4], "triangles": [0, 3, 2, 2, 1, 0], "hull": 4}},
    "hit": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-8, -8, 8, -8, 8, 8, -8, 8]}},
    "hit2": {"box2": {"type": "boundingbox", "vertexCount": 3, "vertices": [8, -4, 16, -4, 16, 4]}}
  }}, {"name": "alt", "attachments": {
    "body": {"body": {"path": "tri", "width": 8, "height": 8}}
  }}],
  "events": {"ping": {"int": 7, "float": 0.5, "string": "hello"}},
  "animations": {
    "move": {
      "bones": {"arm": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 16, "y": 0}]}},
      "events": [{"time": 0.5, "name": "ping"}]
    },
    "slow": {
      "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1.5, "angle": 90}]}},
      "slots": {"body": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 1.5, "color": "00ff00ff"}]}}
    }
  }
})";
}

// A skeleton for constraints and vertex keys: a two-bone arm reaching a
// target bone by IK, a bone following another by a transform constraint, a
// mesh with deform keys, two linked meshes over it (one following its
// deform keys, one not), a point at the arm's end and a slot with a dark
// colour; the animation "bend" fades the IK out, the transform mixes out, the
// deform in and the slot colours over one second.
inline std::string PoseJson() {
  return R"({
  "bones": [
    {"name": "root"},
    {"name": "upper", "parent": "root", "length": 10},
    {"name": "lower", "parent": "upper", "x": 10, "length": 10},
    {"name": "target", "parent": "root", "x": 10, "y": 10},
    {"name": "follower", "parent": "root", "x": -5},
    {"name": "spin", "parent": "root", "rotation": 45, "x": 4, "y": 6}
  ],
  "slots": [
    {"name": "sheet", "bone": "root", "attachment": "sheet", "dark": "000000"},
    {"name": "tip", "bone": "lower", "attachment": "tip"}
  ],
  "ik": [{"name": "reach", "order": 1, "bones": ["upper", "lower"], "target": "target"}],
  "transform": [{"name": "follow", "order": 0, "bones": ["follower"], "target": "spin", "rotation": 10,
                 "mixRotate": 1, "mixX": 0.5, "mixScaleX": 0, "mixShearY": 0}],
  "skins": [{"name": "default", "attachments": {
    "sheet": {"sheet": {"type": "mesh", "path": "tri", "uvs": [0, 0, 1, 0, 0, 1],
                        "vertices": [0, 0, 10, 0, 0, 10], "triangles": [0, 1, 2]},
              "copy": {"type": "linkedmesh", "path": "body", "parent": "sheet"},
              "still": {"type": "linkedmesh", "path": "body", "parent": "copy", "deform": false}},
    "tip": {"tip": {"type": "point", "x": 10, "rotation": 90}}
  }}],
  "animations": {
    "bend": {
      "attachments": {"default": {"sheet": {"sheet": {"deform": [
          {"time": 0}, {"time": 1, "offset": 2, "vertices": [5, 0]}]}}}},
      "slots": {"sheet": {"rgba2": [{"time": 0, "light": "ffffffff", "dark": "000000"},
                                    {"time": 1, "light": "ff0000ff", "dark": "ff0000"}]}},
      "ik": {"reach": [{"time": 0}, {"time": 1, "mix": 0, "bendPositive": false}]},
      "transform": {"follow": [{"time": 0}, {"time": 1, "mixRotate": 0, "mixX": 0, "mixScaleX": 0, "mixShearY": 0}]}
    }
  }
})";
}

// A straight path attachment from (0, 0) up to (0, 30) with two 10-long
// bones placed along it from half-way up; "down" moves them to its start and
// mixes their rotation out.
inline std::string PathJson() {
  return R"({"bones": [{"name": "root"}, {"name": "b1", "parent": "root", "length": 10},
    {"name": "b2", "parent": "b1", "x": 10, "length": 10}],
    "slots": [{"name": "rail", "bone": "root", "attachment": "rail"}],
    "path": [{"name": "ride", "bones": ["b1", "b2"], "target": "rail", "position": 0.5}],
    "skins": {"default": {"rail": {"rail": {"type": "path", "vertexCount": 6,
      "vertices": [0, -1, 0, 0, 0, 10, 0, 20, 0, 30, 0, 31], "lengths": [30]}}}},
    "animations": {"down": {"path": {"ride": {"position": [{"time": 0, "value": 0.5}, {"time": 1, "value": 0}],
                                              "mix": [{"time": 0}, {"time": 1, "mixRotate": 0}]}}}}})";
}

// The atlas over `pages` pages (regions on the first page).
inline std::string Atlas(int pages = 1) {
  std::string a = "\npage.png\nsize: 8,4\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
                  "body\n  rotate: false\n  xy: 0, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n"
                  "tri\n  rotate: false\n  xy: 4, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n";
  for (int p = 2; p <= pages; ++p) a += "\npage" + std::to_string(p) + ".png\nsize: 8,4\nfilter: Nearest,Nearest\n";
  return a;
}

// The page image, as a PNG file's bytes.
inline std::vector<uint8_t> PagePng() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      rgba.insert(rgba.end(), {static_cast<uint8_t>(x < 4 ? 255 : 0), static_cast<uint8_t>(x < 4 ? 0 : 255), 0, 255});
  std::vector<uint8_t> png;
  PNG_EncodeToMemory(rgba.data(), 8, 4, &png);
  return png;
}

struct Texture {
  int32_t width, height;
  std::vector<uint8_t> bytes;
};

// The bytes of a version 2 skeleton block after its 16-byte header.
inline std::vector<uint8_t> BlockV2Body(const std::string& json, const std::string& atlas,
                                        const std::vector<Texture>& textures) {
  std::vector<uint8_t> b(json.begin(), json.end());
  b.insert(b.end(), atlas.begin(), atlas.end());
  auto word = [&](int32_t v) {
    uint8_t w[4];
    std::memcpy(w, &v, 4);
    b.insert(b.end(), w, w + 4);
  };
  for (const Texture& t : textures) {
    word(t.width);
    word(t.height);
    word(static_cast<int32_t>(t.bytes.size()));
    b.insert(b.end(), t.bytes.begin(), t.bytes.end());
  }
  return b;
}

}  // namespace skeletontest
