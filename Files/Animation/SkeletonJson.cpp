// Skeleton data from skeleton JSON: "bones", "slots", "skins" (the object
// form keyed by skin name or the array form with "name" and "attachments"),
// "events" and "animations". Unknown keys are read past.
#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Animation/SkeletonRuntime.h"

namespace sk {

namespace {

struct JsonFree {
  void operator()(json_object* o) const { json_object_put(o); }
};

json_object* Get(json_object* o, const char* key) {
  json_object* v = nullptr;
  if (!o || !json_object_is_type(o, json_type_object)) return nullptr;
  return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

// A double as a float: non-finite values give the fallback, values past
// the float range are clamped to it.
float ToFloat(double d, float fallback = 0.0f) {
  if (!std::isfinite(d)) return fallback;
  if (d > 3.0e38) return 3.0e38f;
  if (d < -3.0e38) return -3.0e38f;
  return static_cast<float>(d);
}

float Num(json_object* o, const char* key, float fallback) {
  json_object* v = Get(o, key);
  if (!v || !(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int))) return fallback;
  return ToFloat(json_object_get_double(v), fallback);
}

// A whole number of a key, clamped to the 32-bit range.
int Int(json_object* o, const char* key, int fallback) {
  const float f = Num(o, key, static_cast<float>(fallback));
  if (f >= 2147483520.0f) return 2147483647;
  if (f <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(f);
}

std::string Str(json_object* o, const char* key, const char* fallback) {
  json_object* v = Get(o, key);
  return v && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : fallback;
}

bool IsArray(json_object* o) { return o && json_object_is_type(o, json_type_array); }
bool IsObject(json_object* o) { return o && json_object_is_type(o, json_type_object); }

int HexByte(const std::string& s, size_t i) {
  if (s.size() < i * 2 + 2) return -1;
  char buf[3] = {s[i * 2], s[i * 2 + 1], 0};
  char* end = nullptr;
  const long v = std::strtol(buf, &end, 16);
  return end == buf + 2 ? static_cast<int>(v) : -1;
}

// "rrggbbaa" (or "rrggbb" with alpha 1).
Colour ParseColour(const std::string& s, const Colour& fallback) {
  Colour c = fallback;
  const int r = HexByte(s, 0), g = HexByte(s, 1), b = HexByte(s, 2), a = HexByte(s, 3);
  if (r < 0 || g < 0 || b < 0) return c;
  c.r = static_cast<float>(r) / 255.0f;
  c.g = static_cast<float>(g) / 255.0f;
  c.b = static_cast<float>(b) / 255.0f;
  c.a = a < 0 ? 1.0f : static_cast<float>(a) / 255.0f;
  return c;
}

class Reader {
 public:
  Reader(const Atlas* atlas, SkeletonData* data) : m_atlas(atlas), m_data(data) {}
  std::string error;

  bool Fail(const std::string& text) {
    if (error.empty()) error = text;
    return false;
  }

  bool ReadBones(json_object* bones) {
    if (!IsArray(bones)) return Fail("skeleton has no bones");
    const size_t n = json_object_array_length(bones);
    for (size_t i = 0; i < n; ++i) {
      json_object* b = json_object_array_get_idx(bones, i);
      BoneData bd;
      bd.index = static_cast<int>(i);
      bd.name = Str(b, "name", "");
      const std::string parent = Str(b, "parent", "");
      if (!parent.empty()) {
        bd.parent = m_data->FindBone(parent);
        if (bd.parent < 0) return Fail("Parent bone not found: " + parent);
      }
      bd.length = Num(b, "length", 0);
      bd.x = Num(b, "x", 0);
      bd.y = Num(b, "y", 0);
      bd.rotation = Num(b, "rotation", 0);
      bd.scaleX = Num(b, "scaleX", 1);
      bd.scaleY = Num(b, "scaleY", 1);
      bd.shearX = Num(b, "shearX", 0);
      bd.shearY = Num(b, "shearY", 0);
      m_data->bones.push_back(bd);
    }
    if (m_data->bones.empty()) return Fail("skeleton has no bones");
    return true;
  }

  bool ReadSlots(json_object* slots) {
    if (!slots) return true;
    if (!IsArray(slots)) return Fail("slots is not a list");
    const size_t n = json_object_array_length(slots);
    for (size_t i = 0; i < n; ++i) {
      json_object* s = json_object_array_get_idx(slots, i);
      SlotData sd;
      sd.index = static_cast<int>(i);
      sd.name = Str(s, "name", "");
      const std::string bone = Str(s, "bone", "");
      sd.bone = m_data->FindBone(bone);
      if (sd.bone < 0) return Fail("Slot bone not found: " + bone);
      sd.colour = ParseColour(Str(s, "color", ""), Colour{});
      const std::string dark = Str(s, "dark", "");
      if (!dark.empty()) {
        sd.hasDark = true;
        sd.dark = ParseColour(dark, Colour{0, 0, 0, 1});
      }
      sd.attachmentName = Str(s, "attachment", "");
      const std::string blend = Str(s, "blend", "normal");
      sd.blendMode = blend == "additive" ? BLEND_ADDITIVE
                     : blend == "multiply" ? BLEND_MULTIPLY
                     : blend == "screen"   ? BLEND_SCREEN
                                           : BLEND_NORMAL;
      m_data->slots.push_back(sd);
    }
    return true;
  }

  bool ReadVertices(json_object* a, VertexAttachment* v, int vertexCount) {
    json_object* list = Get(a, "vertices");
    std::vector<float> raw;
    if (IsArray(list)) {
      const size_t n = json_object_array_length(list);
      raw.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        const double d = json_object_get_double(json_object_array_get_idx(list, i));
        raw.push_back(ToFloat(d));
      }
    }
    if (vertexCount < 0) return Fail("negative vertex count in " + v->name);
    v->worldVerticesLength = vertexCount * 2;
    if (raw.size() == static_cast<size_t>(vertexCount) * 2) {
      v->vertices = std::move(raw);
      return true;
    }
    // Weighted: per vertex a bone count, then (bone, x, y, weight) per bone.
    size_t i = 0;
    for (int k = 0; k < vertexCount; ++k) {
      if (i >= raw.size()) return Fail("vertex list of " + v->name + " is too short");
      const float countF = raw[i++];
      if (!(countF >= 0 && countF <= 64)) return Fail("bad bone count in " + v->name);
      const int count = static_cast<int>(countF);
      v->bones.push_back(count);
      if (raw.size() - i < static_cast<size_t>(count) * 4) return Fail("vertex list of " + v->name + " is too short");
      for (int b = 0; b < count; ++b) {
        const float bone = raw[i++];
        if (!(bone >= 0 && bone < static_cast<float>(m_data->bones.size())))
          return Fail("bad bone index in " + v->name);
        v->bones.push_back(static_cast<int>(bone));
        v->vertices.push_back(raw[i++]);
        v->vertices.push_back(raw[i++]);
        v->vertices.push_back(raw[i++]);
      }
    }
    return true;
  }

  std::unique_ptr<Attachment> ReadAttachment(json_object* a, int slot, const std::string& key) {
    const std::string name = Str(a, "name", key.c_str());
    const std::string type = Str(a, "type", "region");
    const std::string path = Str(a, "path", name.c_str());
    if (type == "region") {
      auto r = std::make_unique<RegionAttachment>();
      r->type = AttachmentType::Region;
      r->name = name;
      r->path = path;
      r->x = Num(a, "x", 0);
      r->y = Num(a, "y", 0);
      r->rotation = Num(a, "rotation", 0);
      r->scaleX = Num(a, "scaleX", 1);
      r->scaleY = Num(a, "scaleY", 1);
      r->width = Num(a, "width", 32);
      r->height = Num(a, "height", 32);
      r->colour = ParseColour(Str(a, "color", ""), Colour{});
      const AtlasRegion* region = m_atlas ? m_atlas->FindRegion(path) : nullptr;
      if (!region) {
        Fail("Region not found in atlas: " + path + " (region attachment: " + name + ")");
        return nullptr;
      }
      r->SetRegion(m_atlas, region);
      return r;
    }
    if (type == "mesh" || type == "skinnedmesh" || type == "weightedmesh") {
      auto m = std::make_unique<MeshAttachment>();
      m->type = AttachmentType::Mesh;
      m->name = name;
      m->path = path;
      m->colour = ParseColour(Str(a, "color", ""), Colour{});
      json_object* uvs = Get(a, "uvs");
      json_object* tris = Get(a, "triangles");
      if (!IsArray(uvs) || !IsArray(tris)) {
        Fail("mesh " + name + " lacks uvs or triangles");
        return nullptr;
      }
      const size_t nu = json_object_array_length(uvs);
      for (size_t i = 0; i < nu; ++i) {
        const double d = json_object_get_double(json_object_array_get_idx(uvs, i));
        m->regionUVs.push_back(ToFloat(d));
      }
      if (nu % 2 != 0 || !ReadVertices(a, m.get(), static_cast<int>(nu / 2))) {
        Fail("bad vertex list in mesh " + name);
        return nullptr;
      }
      const size_t nt = json_object_array_length(tris);
      const int64_t vertexCount = static_cast<int64_t>(nu / 2);
      for (size_t i = 0; i < nt; ++i) {
        const int64_t t = json_object_get_int64(json_object_array_get_idx(tris, i));
        if (t < 0 || t >= vertexCount || t > 65535) {
          Fail("triangle index out of range in mesh " + name);
          return nullptr;
        }
        m->triangles.push_back(static_cast<uint16_t>(t));
      }
      m->triangles.resize(m->triangles.size() / 3 * 3);
      const AtlasRegion* region = m_atlas ? m_atlas->FindRegion(path) : nullptr;
      if (!region) {
        Fail("Region not found in atlas: " + path + " (mesh attachment: " + name + ")");
        return nullptr;
      }
      m->region = region;
      m->atlas = m_atlas;
      m->UpdateUVs();
      return m;
    }
    if (type == "boundingbox" || type == "clipping") {
      std::unique_ptr<VertexAttachment> v;
      if (type == "boundingbox") {
        v = std::make_unique<BoundingBoxAttachment>();
        v->type = AttachmentType::BoundingBox;
      } else {
        auto c = std::make_unique<ClippingAttachment>();
        c->type = AttachmentType::Clipping;
        const std::string endSlot = Str(a, "end", "");
        c->endSlot = endSlot.empty() ? -1 : m_data->FindSlot(endSlot);
        v = std::move(c);
      }
      v->name = name;
      const float count = Num(a, "vertexCount", 0);
      if (!(count >= 0 && count <= 65536) || !ReadVertices(a, v.get(), static_cast<int>(count))) {
        Fail("bad vertex list in " + name);
        return nullptr;
      }
      return v;
    }
    (void)slot;
    return nullptr;  // point, path, linked meshes: not drawn or tested
  }

  bool ReadSkinAttachments(Skin* skin, json_object* slots) {
    if (!IsObject(slots)) return true;
    json_object_object_foreach(slots, slotName, slotMap) {
      const int slot = m_data->FindSlot(slotName);
      if (slot < 0) return Fail(std::string("Slot not found: ") + slotName);
      if (!IsObject(slotMap)) continue;
      json_object_object_foreach(slotMap, key, value) {
        std::unique_ptr<Attachment> a = ReadAttachment(value, slot, key);
        if (!error.empty()) return false;
        if (a) skin->attachments[{slot, key}] = std::move(a);
      }
    }
    return true;
  }

  bool ReadSkins(json_object* skins) {
    if (IsArray(skins)) {
      const size_t n = json_object_array_length(skins);
      for (size_t i = 0; i < n; ++i) {
        json_object* s = json_object_array_get_idx(skins, i);
        auto skin = std::make_unique<Skin>();
        skin->name = Str(s, "name", "");
        if (!ReadSkinAttachments(skin.get(), Get(s, "attachments"))) return false;
        m_data->skins.push_back(std::move(skin));
      }
    } else if (IsObject(skins)) {
      json_object_object_foreach(skins, name, s) {
        auto skin = std::make_unique<Skin>();
        skin->name = name;
        if (!ReadSkinAttachments(skin.get(), s)) return false;
        m_data->skins.push_back(std::move(skin));
      }
    }
    for (auto& s : m_data->skins)
      if (s->name == "default") m_data->defaultSkin = s.get();
    return true;
  }

  bool ReadEvents(json_object* events) {
    if (!IsObject(events)) return true;
    json_object_object_foreach(events, name, e) {
      auto ed = std::make_unique<EventData>();
      ed->name = name;
      ed->intValue = Int(e, "int", 0);
      ed->floatValue = Num(e, "float", 0);
      ed->stringValue = Str(e, "string", "");
      m_data->events.push_back(std::move(ed));
    }
    return true;
  }

  static Curve ReadCurve(json_object* key) {
    Curve c;
    json_object* v = Get(key, "curve");
    if (!v) return c;
    if (json_object_is_type(v, json_type_string)) {
      if (std::strcmp(json_object_get_string(v), "stepped") == 0) c.kind = Curve::Stepped;
      return c;
    }
    if (IsArray(v) && json_object_array_length(v) >= 4) {
      c.kind = Curve::Bezier;
      for (int i = 0; i < 4; ++i) {
        const double d = json_object_get_double(json_object_array_get_idx(v, static_cast<size_t>(i)));
        c.c[i] = ToFloat(d);
      }
      return c;
    }
    if (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)) {
      c.kind = Curve::Bezier;
      const double d = json_object_get_double(v);
      c.c[0] = ToFloat(d);
      c.c[1] = Num(key, "c2", 0);
      c.c[2] = Num(key, "c3", 1);
      c.c[3] = Num(key, "c4", 1);
    }
    return c;
  }

  // Keyed values of one timeline; false on a non-list.
  bool ReadKeys(json_object* keys, Timeline& t, float* duration,
                const std::function<void(json_object*, Timeline&)>& readValues) {
    if (!IsArray(keys)) return Fail("timeline is not a list");
    const size_t n = json_object_array_length(keys);
    for (size_t i = 0; i < n; ++i) {
      json_object* k = json_object_array_get_idx(keys, i);
      t.times.push_back(Num(k, "time", 0));
      t.curves.push_back(ReadCurve(k));
      readValues(k, t);
    }
    for (size_t i = 1; i < t.times.size(); ++i)
      if (t.times[i] < t.times[i - 1]) return Fail("timeline keys out of order");
    if (!t.times.empty() && t.times.back() > *duration) *duration = t.times.back();
    return true;
  }

  bool ReadAnimation(const char* name, json_object* map) {
    auto anim = std::make_unique<Animation>();
    anim->name = name;
    float duration = 0;
    if (json_object* slots = Get(map, "slots"); IsObject(slots)) {
      json_object_object_foreach(slots, slotName, timelines) {
        const int slot = m_data->FindSlot(slotName);
        if (slot < 0) return Fail(std::string("Slot not found: ") + slotName);
        if (!IsObject(timelines)) continue;
        json_object_object_foreach(timelines, kind, keys) {
          Timeline t;
          t.target = slot;
          if (std::strcmp(kind, "attachment") == 0) {
            t.type = TimelineType::Attachment;
            if (!ReadKeys(keys, t, &duration, [](json_object* k, Timeline& tl) {
                  tl.names.push_back(Str(k, "name", ""));
                }))
              return false;
          } else if (std::strcmp(kind, "color") == 0 || std::strcmp(kind, "rgba") == 0) {
            t.type = TimelineType::Colour;
            if (!ReadKeys(keys, t, &duration, [](json_object* k, Timeline& tl) {
                  const Colour c = ParseColour(Str(k, "color", Str(k, "rgba", "").c_str()), Colour{});
                  tl.values.insert(tl.values.end(), {c.r, c.g, c.b, c.a});
                }))
              return false;
          } else {
            continue;
          }
          anim->timelines.push_back(std::move(t));
        }
      }
    }
    if (json_object* bones = Get(map, "bones"); IsObject(bones)) {
      json_object_object_foreach(bones, boneName, timelines) {
        const int bone = m_data->FindBone(boneName);
        if (bone < 0) return Fail(std::string("Bone not found: ") + boneName);
        if (!IsObject(timelines)) continue;
        json_object_object_foreach(timelines, kind, keys) {
          Timeline t;
          t.target = bone;
          if (std::strcmp(kind, "rotate") == 0) {
            t.type = TimelineType::Rotate;
            if (!ReadKeys(keys, t, &duration, [](json_object* k, Timeline& tl) {
                  tl.values.push_back(Num(k, "angle", Num(k, "value", 0)));
                }))
              return false;
          } else if (std::strcmp(kind, "translate") == 0 || std::strcmp(kind, "scale") == 0 ||
                     std::strcmp(kind, "shear") == 0) {
            const bool scale = std::strcmp(kind, "scale") == 0;
            t.type = scale ? TimelineType::Scale
                           : (std::strcmp(kind, "shear") == 0 ? TimelineType::Shear : TimelineType::Translate);
            const float fallback = scale ? 1.0f : 0.0f;
            if (!ReadKeys(keys, t, &duration, [fallback](json_object* k, Timeline& tl) {
                  tl.values.push_back(Num(k, "x", fallback));
                  tl.values.push_back(Num(k, "y", fallback));
                }))
              return false;
          } else {
            continue;
          }
          anim->timelines.push_back(std::move(t));
        }
      }
    }
    json_object* drawOrder = Get(map, "drawOrder");
    if (!drawOrder) drawOrder = Get(map, "draworder");
    if (IsArray(drawOrder)) {
      Timeline t;
      t.type = TimelineType::DrawOrder;
      const int slotCount = static_cast<int>(m_data->slots.size());
      bool ok = true;
      if (!ReadKeys(drawOrder, t, &duration, [&](json_object* k, Timeline& tl) {
            std::vector<int> order;
            json_object* offsets = Get(k, "offsets");
            if (IsArray(offsets)) {
              order.assign(static_cast<size_t>(slotCount), -1);
              std::vector<int> unchanged;
              int original = 0;
              const size_t n = json_object_array_length(offsets);
              for (size_t i = 0; i < n; ++i) {
                json_object* o = json_object_array_get_idx(offsets, i);
                const int slot = m_data->FindSlot(Str(o, "slot", ""));
                if (slot < 0 || slot < original) {
                  ok = false;
                  return;
                }
                while (original != slot) unchanged.push_back(original++);
                const int64_t at = int64_t{original} + Int(o, "offset", 0);
                if (at < 0 || at >= slotCount || order[static_cast<size_t>(at)] != -1) {
                  ok = false;
                  return;
                }
                order[static_cast<size_t>(at)] = original++;
              }
              while (original < slotCount) unchanged.push_back(original++);
              size_t u = unchanged.size();
              for (int i = slotCount - 1; i >= 0; --i)
                if (order[static_cast<size_t>(i)] == -1) {
                  if (u == 0) {
                    ok = false;
                    return;
                  }
                  order[static_cast<size_t>(i)] = unchanged[--u];
                }
            }
            tl.drawOrders.push_back(std::move(order));
          }))
        return false;
      if (!ok) return Fail("bad draw order in animation " + anim->name);
      anim->timelines.push_back(std::move(t));
    }
    if (json_object* events = Get(map, "events"); IsArray(events)) {
      Timeline t;
      t.type = TimelineType::Event;
      bool ok = true;
      if (!ReadKeys(events, t, &duration, [&](json_object* k, Timeline& tl) {
            Event e;
            e.data = m_data->FindEvent(Str(k, "name", ""));
            if (!e.data) {
              ok = false;
              return;
            }
            e.time = Num(k, "time", 0);
            e.intValue = Int(k, "int", e.data->intValue);
            e.floatValue = Num(k, "float", e.data->floatValue);
            if (Get(k, "string")) {
              e.hasString = true;
              e.stringValue = Str(k, "string", "");
            }
            tl.events.push_back(std::move(e));
          }))
        return false;
      if (!ok) return Fail("Event not found in animation " + anim->name);
      anim->timelines.push_back(std::move(t));
    }
    anim->duration = duration;
    m_data->animations.push_back(std::move(anim));
    return true;
  }

  bool ReadAnimations(json_object* animations) {
    if (!IsObject(animations)) return true;
    json_object_object_foreach(animations, name, map) {
      if (!ReadAnimation(name, map)) return false;
    }
    return true;
  }

 private:
  const Atlas* m_atlas;
  SkeletonData* m_data;
};

}  // namespace

std::unique_ptr<SkeletonData> ReadSkeletonJson(const char* text, size_t length, const Atlas* atlas,
                                               std::string* error) {
  auto fail = [&](const std::string& e) -> std::unique_ptr<SkeletonData> {
    if (error) *error = e;
    return nullptr;
  };
  if (!text || length == 0) return fail("Invalid skeleton JSON: empty text");
  if (length > 0x7FFFFFFF) return fail("Invalid skeleton JSON: text too long");
  json_tokener* tok = json_tokener_new();
  if (!tok) return fail("Invalid skeleton JSON: out of memory");
  std::unique_ptr<json_object, JsonFree> root(json_tokener_parse_ex(tok, text, static_cast<int>(length)));
  const json_tokener_error jerr = json_tokener_get_error(tok);
  json_tokener_free(tok);
  if (!root || jerr != json_tokener_success)
    return fail(std::string("Invalid skeleton JSON: ") + json_tokener_error_desc(jerr));
  if (!IsObject(root.get())) return fail("Invalid skeleton JSON: not an object");
  auto data = std::make_unique<SkeletonData>();
  Reader r(atlas, data.get());
  if (!r.ReadBones(Get(root.get(), "bones")) || !r.ReadSlots(Get(root.get(), "slots")) ||
      !r.ReadEvents(Get(root.get(), "events")) || !r.ReadSkins(Get(root.get(), "skins")) ||
      !r.ReadAnimations(Get(root.get(), "animations")))
    return fail(r.error);
  return data;
}

}  // namespace sk
