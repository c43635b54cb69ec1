// Skeleton data from skeleton JSON: "bones", "slots", "skins" (the object
// form keyed by skin name or the array form with "name" and "attachments"),
// "events" and "animations". Unknown keys are read past.
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Animation/SkeletonRuntime.h"

namespace sk {

namespace {

// Gives back the one reference held on the parsed tree when reading ends, on success and on
// failure alike. The values that Get hands out are borrowed from that tree and are never released
// on their own; names and texts are copied into strings, so the finished data needs nothing from
// it.
struct JsonFree {
  void operator()(json_object* o) const { json_object_put(o); }
};

// Looks up a key and gives null for a null or non-object parent, so lookups can be chained without
// checks in between. A key that is present with a JSON null looks the same as a missing one,
// because json-c shows JSON null as a null pointer.
json_object* Get(json_object* o, const char* key) {
  json_object* v = nullptr;
  if (!o || !json_object_is_type(o, json_type_object)) return nullptr;
  return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

// A double as a float: non-finite values give the fallback, values past
// the float range are clamped to it.
float ToFloat(double d, float fallback = 0.0f) {
  if (!std::isfinite(d)) return fallback;
  // Converting a double outside the float range is undefined, so the limits are applied before the
  // cast: 1e300 becomes 3.0e38, while an infinity has already taken the fallback above.
  if (d > 3.0e38) return 3.0e38f;
  if (d < -3.0e38) return -3.0e38f;
  return static_cast<float>(d);
}

// Accepts both number kinds of json-c, since a file may write 1 or 1.0 for the same value. A
// string or a boolean is not converted; it gives the fallback just as a missing key does.
float Num(json_object* o, const char* key, float fallback) {
  json_object* v = Get(o, key);
  if (!v || !(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int))) return fallback;
  return ToFloat(json_object_get_double(v), fallback);
}

// A whole number of a key, clamped to the 32-bit range.
int Int(json_object* o, const char* key, int fallback) {
  const float f = Num(o, key, static_cast<float>(fallback));
  // 2147483520 is the largest float below 2^31, so from there on the value is pinned instead of
  // cast, as a cast outside the int range is undefined. In between, the cast cuts towards zero:
  // 2.9 gives 2 and -2.9 gives -2.
  if (f >= 2147483520.0f) return 2147483647;
  if (f <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(f);
}

// Returns a copy, which lets callers pass the c_str() of another Str call as the fallback: that
// temporary lives until the outer call has copied it. This is how one key stands in for another.
std::string Str(json_object* o, const char* key, const char* fallback) {
  json_object* v = Get(o, key);
  return v && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : fallback;
}

// A null pointer, and so a missing key or a JSON null, is neither an array nor an object here,
// which lets callers test the result of Get directly.
bool IsArray(json_object* o) { return o && json_object_is_type(o, json_type_array); }
bool IsObject(json_object* o) { return o && json_object_is_type(o, json_type_object); }

// Reads the byte at pair i, so i = 1 takes characters 2 and 3. Gives -1 when the text is too short
// or strtol does not use up both characters; ParseColour relies on that to tell a missing alpha
// from a zero one.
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
  // One bad pair among red, green and blue drops the whole colour and keeps the fallback, so an
  // empty string gives the fallback too. A bad or missing alpha alone becomes 1: "ff8000" gives 1,
  // 128/255, 0 and alpha 1.
  if (r < 0 || g < 0 || b < 0) return c;
  c.r = static_cast<float>(r) / 255.0f;
  c.g = static_cast<float>(g) / 255.0f;
  c.b = static_cast<float>(b) / 255.0f;
  c.a = a < 0 ? 1.0f : static_cast<float>(a) / 255.0f;
  return c;
}

// Fills a SkeletonData from the parsed tree, one section per method. Names are turned into indices
// or pointers as they are met, so a section can refer only to what has been read before it;
// ReadSkeletonJson calls the methods in that order. The first problem is kept in error and a false
// result travels up to end the load. The data being filled and the atlas are borrowed, not owned.
class Reader {
 public:
  Reader(const Atlas* atlas, SkeletonData* data) : m_atlas(atlas), m_data(data) {}
  std::string error;

  // Keeps the first message only. Inner readers fail with the precise cause and their callers may
  // fail again with a broader text, which is then dropped. Returning false lets callers write
  // "return Fail(...)".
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
      // The index is the position in the list. It stays equal to the position in m_data->bones
      // because a bone is either appended or ends the load; none is skipped.
      bd.index = static_cast<int>(i);
      bd.name = Str(b, "name", "");
      const std::string parent = Str(b, "parent", "");
      if (!parent.empty()) {
        // The bone itself is appended only at the end of the loop, so the search sees earlier
        // bones alone. A parent must therefore stand before its children and has a smaller index,
        // and a bone cannot be its own parent. An empty or missing parent leaves the default.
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
      // The mode may stand under "inherit" or under "transform", with "inherit" winning when both
      // are there. A word not listed below counts as normal rather than as an error.
      const std::string inherit = Str(b, "inherit", Str(b, "transform", "normal").c_str());
      bd.inherit = inherit == "onlyTranslation"          ? Inherit::OnlyTranslation
                   : inherit == "noRotationOrReflection" ? Inherit::NoRotationOrReflection
                   : inherit == "noScale"                ? Inherit::NoScale
                   : inherit == "noScaleOrReflection"    ? Inherit::NoScaleOrReflection
                                                         : Inherit::Normal;
      m_data->bones.push_back(bd);
    }
    if (m_data->bones.empty()) return Fail("skeleton has no bones");
    return true;
  }

  bool ReadSlots(json_object* slots) {
    // A skeleton without slots is accepted, but a "slots" value of another kind is an error.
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
      // The presence of a dark colour is what sets hasDark. If its text cannot be parsed the slot
      // still has one, opaque black.
      const std::string dark = Str(s, "dark", "");
      if (!dark.empty()) {
        sd.hasDark = true;
        sd.dark = ParseColour(dark, Colour{0, 0, 0, 1});
      }
      // Kept as a name and not looked up here, because the skins that hold the attachments are
      // read later.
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

  // Reads "vertices" in one of two layouts, told apart by length alone. With exactly two numbers
  // per vertex they are plain x, y pairs and v->bones stays empty. Otherwise they are weighted:
  // for one vertex, 1, 0, 5, 6, 1 gives bones {1, 0} (one bone, index 0) and vertices {5, 6, 1}
  // (x, y, weight). ReadDeform later uses the empty bones list to recognise the plain layout.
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
    // Tested before the casts to size_t below, where a negative count would turn into a huge one.
    if (vertexCount < 0) return Fail("negative vertex count in " + v->name);
    // Two world coordinates per vertex in both layouts, however many bones weigh on a vertex.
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
      // The count is stored in front of its bone indices, so the list can be walked again vertex
      // by vertex. A vertex with no bones still adds its 0, which keeps a weighted list from being
      // empty.
      v->bones.push_back(count);
      // Checks once for the four numbers per bone, which is why the loop below reads without
      // further tests. The subtraction cannot wrap, because i has moved at most to the end of raw.
      if (raw.size() - i < static_cast<size_t>(count) * 4) return Fail("vertex list of " + v->name + " is too short");
      for (int b = 0; b < count; ++b) {
        const float bone = raw[i++];
        // The index comes from the file as a float, so its range is tested before the cast; a
        // value kept here can be used to index m_data->bones.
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

  // Makes one attachment of a skin. The key is the default for the name and the name the default
  // for the path, so an entry with neither is looked up in the atlas under its key. Null has two
  // meanings: with error set the load must stop, without it the kind is unknown and is passed
  // over.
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
      // Without an atlas no region can be found, so a region, mesh or linked mesh then ends the
      // load, while boxes, clips, points and paths can still be read.
      const AtlasRegion* region = m_atlas ? m_atlas->FindRegion(path) : nullptr;
      if (!region) {
        Fail("Region not found in atlas: " + path + " (region attachment: " + name + ")");
        return nullptr;
      }
      r->SetRegion(m_atlas, region);
      return r;
    }
    if (type == "linkedmesh") {
      auto m = std::make_unique<MeshAttachment>();
      m->type = AttachmentType::Mesh;
      m->name = name;
      m->path = path;
      m->colour = ParseColour(Str(a, "color", ""), Colour{});
      const AtlasRegion* region = m_atlas ? m_atlas->FindRegion(path) : nullptr;
      if (!region) {
        Fail("Region not found in atlas: " + path + " (linked mesh attachment: " + name + ")");
        return nullptr;
      }
      m->region = region;
      m->atlas = m_atlas;
      const std::string parent = Str(a, "parent", "");
      if (parent.empty()) {
        Fail("linked mesh " + name + " has no parent");
        return nullptr;
      }
      json_object* deform = Get(a, "deform");
      // Only an explicit false switches the sharing of deform keys off; a missing key or a value
      // that is not a boolean leaves it on.
      const bool inheritDeform = !(deform && json_object_is_type(deform, json_type_boolean) &&
                                   !json_object_get_boolean(deform));
      // The parent may stand in a skin that has not been read yet, so the link is noted for
      // ResolveLinkedMeshes. The raw pointer stays good when the unique_ptr moves into the skin,
      // since the mesh itself does not move.
      m_linked.push_back({m.get(), Str(a, "skin", "default"), slot, parent, inheritDeform});
      return m;
    }
    if (type == "point") {
      auto pt = std::make_unique<PointAttachment>();
      pt->type = AttachmentType::Point;
      pt->name = name;
      pt->x = Num(a, "x", 0);
      pt->y = Num(a, "y", 0);
      pt->rotation = Num(a, "rotation", 0);
      return pt;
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
      // The vertex count comes from the uvs, two numbers each, so an odd number of them is
      // refused. When ReadVertices has already failed, its more exact message is the one that
      // stays.
      if (nu % 2 != 0 || !ReadVertices(a, m.get(), static_cast<int>(nu / 2))) {
        Fail("bad vertex list in mesh " + name);
        return nullptr;
      }
      const size_t nt = json_object_array_length(tris);
      const int64_t vertexCount = static_cast<int64_t>(nu / 2);
      for (size_t i = 0; i < nt; ++i) {
        const int64_t t = json_object_get_int64(json_object_array_get_idx(tris, i));
        // Indices are stored in 16 bits, so besides naming an existing vertex they must fit in
        // 65535. Testing the 64-bit value first means that no large or negative index is wrapped
        // into a valid one.
        if (t < 0 || t >= vertexCount || t > 65535) {
          Fail("triangle index out of range in mesh " + name);
          return nullptr;
        }
        m->triangles.push_back(static_cast<uint16_t>(t));
      }
      // Drops a trailing incomplete triangle: seven indices become six.
      m->triangles.resize(m->triangles.size() / 3 * 3);
      const AtlasRegion* region = m_atlas ? m_atlas->FindRegion(path) : nullptr;
      if (!region) {
        Fail("Region not found in atlas: " + path + " (mesh attachment: " + name + ")");
        return nullptr;
      }
      m->region = region;
      m->atlas = m_atlas;
      // Comes last because region, atlas and regionUVs must be in place by now. A linked mesh gets
      // the same call later, once it has its parent's uvs.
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
        // Slots are read before skins, so the end slot may be any slot of the skeleton, before or
        // after this one. No "end" gives -1.
        c->endSlot = endSlot.empty() ? -1 : m_data->FindSlot(endSlot);
        v = std::move(c);
      }
      v->name = name;
      const float count = Num(a, "vertexCount", 0);
      // The count is a number from the file, so it is held to 0 to 65536 before the cast to int.
      // Fail keeps a message from ReadVertices if there is one.
      if (!(count >= 0 && count <= 65536) || !ReadVertices(a, v.get(), static_cast<int>(count))) {
        Fail("bad vertex list in " + name);
        return nullptr;
      }
      return v;
    }
    if (type == "path") {
      auto path = std::make_unique<PathAttachment>();
      path->type = AttachmentType::Path;
      path->name = name;
      path->closed = Bool(a, "closed", false);
      const float count = Num(a, "vertexCount", 0);
      if (!(count >= 0 && count <= 65536) || !ReadVertices(a, path.get(), static_cast<int>(count))) {
        Fail("bad vertex list in " + name);
        return nullptr;
      }
      return path;
    }
    return nullptr;  // unknown kinds: not drawn or tested
  }

  // Reads the slot-to-attachments map of one skin. An unknown slot name ends the load even if its
  // map would be empty; a slot whose value is not an object is passed over after that check.
  bool ReadSkinAttachments(Skin* skin, json_object* slots) {
    if (!IsObject(slots)) return true;
    json_object_object_foreach(slots, slotName, slotMap) {
      const int slot = m_data->FindSlot(slotName);
      if (slot < 0) return Fail(std::string("Slot not found: ") + slotName);
      if (!IsObject(slotMap)) continue;
      json_object_object_foreach(slotMap, key, value) {
        std::unique_ptr<Attachment> a = ReadAttachment(value, slot, key);
        // A null attachment alone does not tell a failure from an unknown kind, so the error text
        // is tested. It was empty before the call, as an earlier failure would have ended the
        // reading.
        if (!error.empty()) return false;
        // Stored under the slot and the key from the file, not under the attachment's own name,
        // which may differ. Linked mesh parents and deform timelines are found by this same pair.
        if (a) skin->attachments[{slot, key}] = std::move(a);
      }
    }
    return true;
  }

  // Reads either form of the skins and then resolves the linked meshes, which has to wait until
  // the last skin is in. Anything that is neither a list nor an object leaves the skeleton without
  // skins.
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
    // Runs after the list is complete. The skins are held by unique_ptr, so the pointer kept as
    // the default does not depend on where the list stores them.
    for (auto& s : m_data->skins)
      if (s->name == "default") m_data->defaultSkin = s.get();
    return ResolveLinkedMeshes();
  }

  // A linked mesh takes its parent mesh's vertices, weights and triangles
  // with its own region (and the parent's deform keys unless told not to).
  // Parents may be linked meshes themselves, resolved first.
  bool ResolveLinkedMeshes() {
    // One flag per entry of m_linked. Passes repeat until nothing is left. If A takes from B and B
    // from a plain mesh, with A listed first, the first pass skips A and resolves B, and the
    // second resolves A.
    std::vector<bool> done(m_linked.size());
    size_t left = m_linked.size();
    while (left > 0) {
      size_t progress = 0;
      for (size_t i = 0; i < m_linked.size(); ++i) {
        if (done[i]) continue;
        const Linked& l = m_linked[i];
        Skin* skin = m_data->FindSkin(l.skin);
        if (!skin) return Fail("Skin not found: " + l.skin);
        Attachment* found = skin->Get(l.slot, l.parent);
        // The parent must be a mesh, since it is cast to one below, and must not be the linked
        // mesh itself.
        if (!found || found->type != AttachmentType::Mesh || found == l.mesh)
          return Fail("Parent mesh not found: " + l.parent);
        auto* parent = static_cast<MeshAttachment*>(found);
        bool parentPending = false;
        for (size_t k = 0; k < m_linked.size(); ++k)
          if (!done[k] && m_linked[k].mesh == parent) parentPending = true;
        // An unresolved parent has no vertices to copy yet, so this mesh waits for a later pass.
        if (parentPending) continue;
        MeshAttachment* m = l.mesh;
        m->bones = parent->bones;
        m->vertices = parent->vertices;
        m->worldVerticesLength = parent->worldVerticesLength;
        m->regionUVs = parent->regionUVs;
        m->triangles = parent->triangles;
        // The parent is resolved by now, so its own deformSource is already set when it is asked
        // for its owner. This is what makes chains of linked meshes work.
        m->deformSource = l.inheritDeform ? parent->DeformOwner() : nullptr;
        m->UpdateUVs();
        done[i] = true;
        --left;
        ++progress;
      }
      // A pass that resolves nothing would repeat forever, so it ends the load. With A naming B
      // and B naming A, each waits for the other and progress stays 0.
      if (progress == 0) return Fail("linked meshes form a loop");
    }
    m_linked.clear();
    return true;
  }

  // The bones of a constraint by name; false (with the error) when one is
  // missing.
  bool ReadBoneList(json_object* c, const std::string& name, std::vector<int>* out) {
    json_object* list = Get(c, "bones");
    if (!IsArray(list)) return Fail("constraint " + name + " has no bones");
    const size_t n = json_object_array_length(list);
    for (size_t i = 0; i < n; ++i) {
      json_object* e = json_object_array_get_idx(list, i);
      // An entry that is not a string is looked up as an empty name, so it goes through the same
      // check as an unknown bone.
      const char* boneName = e && json_object_is_type(e, json_type_string) ? json_object_get_string(e) : "";
      const int b = m_data->FindBone(boneName);
      if (b < 0) return Fail(std::string("Constraint bone not found: ") + boneName);
      out->push_back(b);
    }
    return true;
  }

  static bool Bool(json_object* o, const char* key, bool fallback) {
    json_object* v = Get(o, key);
    return v && json_object_is_type(v, json_type_boolean) ? json_object_get_boolean(v) != 0 : fallback;
  }

  // Reads the three constraint lists and merges them into one running order. Bones and slots must
  // be in place, since targets are resolved here; a path constraint targets a slot, the other two
  // a bone.
  bool ReadConstraints(json_object* ik, json_object* transform, json_object* path) {
    // Each entry is (order, (kind, index in the list of that kind)). The index is the list's size
    // just before the constraint is appended.
    std::vector<std::pair<int, std::pair<int, int>>> order;
    if (IsArray(ik)) {
      const size_t n = json_object_array_length(ik);
      for (size_t i = 0; i < n; ++i) {
        json_object* c = json_object_array_get_idx(ik, i);
        IkConstraintData d;
        d.name = Str(c, "name", "");
        d.order = Int(c, "order", 0);
        if (!ReadBoneList(c, d.name, &d.bones)) return false;
        if (d.bones.empty() || d.bones.size() > 2) return Fail("IK constraint " + d.name + " needs one or two bones");
        // With two bones, the first must be the direct parent of the second; a grandparent is
        // refused.
        if (d.bones.size() == 2 && m_data->bones[static_cast<size_t>(d.bones[1])].parent != d.bones[0])
          return Fail("IK constraint " + d.name + ": the second bone is not a child of the first");
        const std::string target = Str(c, "target", "");
        d.target = m_data->FindBone(target);
        if (d.target < 0) return Fail("IK target bone not found: " + target);
        d.mix = Num(c, "mix", 1);
        d.softness = std::max(0.0f, Num(c, "softness", 0));
        d.bendDirection = Bool(c, "bendPositive", true) ? 1 : -1;
        d.compress = Bool(c, "compress", false);
        d.stretch = Bool(c, "stretch", false);
        d.uniform = Bool(c, "uniform", false);
        order.push_back({d.order, {SkeletonData::IK, static_cast<int>(m_data->ikConstraints.size())}});
        m_data->ikConstraints.push_back(std::move(d));
      }
    }
    if (IsArray(transform)) {
      const size_t n = json_object_array_length(transform);
      for (size_t i = 0; i < n; ++i) {
        json_object* c = json_object_array_get_idx(transform, i);
        TransformConstraintData d;
        d.name = Str(c, "name", "");
        d.order = Int(c, "order", 0);
        if (!ReadBoneList(c, d.name, &d.bones)) return false;
        const std::string target = Str(c, "target", "");
        d.target = m_data->FindBone(target);
        if (d.target < 0) return Fail("Transform constraint target bone not found: " + target);
        d.offsetRotation = Num(c, "rotation", 0);
        d.offsetX = Num(c, "x", 0);
        d.offsetY = Num(c, "y", 0);
        d.offsetScaleX = Num(c, "scaleX", 0);
        d.offsetScaleY = Num(c, "scaleY", 0);
        d.offsetShearY = Num(c, "shearY", 0);
        float mixes[6];
        ReadTransformMixes(c, mixes);
        d.mixRotate = mixes[0], d.mixX = mixes[1], d.mixY = mixes[2];
        d.mixScaleX = mixes[3], d.mixScaleY = mixes[4], d.mixShearY = mixes[5];
        d.local = Bool(c, "local", false);
        d.relative = Bool(c, "relative", false);
        order.push_back({d.order, {SkeletonData::TRANSFORM, static_cast<int>(m_data->transformConstraints.size())}});
        m_data->transformConstraints.push_back(std::move(d));
      }
    }
    if (IsArray(path)) {
      const size_t n = json_object_array_length(path);
      for (size_t i = 0; i < n; ++i) {
        json_object* c = json_object_array_get_idx(path, i);
        PathConstraintData d;
        d.name = Str(c, "name", "");
        d.order = Int(c, "order", 0);
        if (!ReadBoneList(c, d.name, &d.bones)) return false;
        const std::string target = Str(c, "target", "");
        d.targetSlot = m_data->FindSlot(target);
        if (d.targetSlot < 0) return Fail("Path constraint target slot not found: " + target);
        d.positionMode = Str(c, "positionMode", "percent") == "fixed" ? PathConstraintData::Fixed
                                                                      : PathConstraintData::Percent;
        const std::string spacing = Str(c, "spacingMode", "length");
        d.spacingMode = spacing == "fixed"          ? PathConstraintData::FixedSpacing
                        : spacing == "percent"      ? PathConstraintData::PercentSpacing
                        : spacing == "proportional" ? PathConstraintData::Proportional
                                                    : PathConstraintData::Length;
        const std::string rotate = Str(c, "rotateMode", "tangent");
        d.rotateMode = rotate == "chain"        ? PathConstraintData::Chain
                       : rotate == "chainScale" ? PathConstraintData::ChainScale
                                                : PathConstraintData::Tangent;
        d.offsetRotation = Num(c, "rotation", 0);
        d.position = Num(c, "position", 0);
        d.spacing = Num(c, "spacing", 0);
        d.mixRotate = Num(c, "mixRotate", Num(c, "rotateMix", 1));
        d.mixX = Num(c, "mixX", Num(c, "translateMix", 1));
        d.mixY = Num(c, "mixY", d.mixX);
        order.push_back({d.order, {SkeletonData::PATH, static_cast<int>(m_data->pathConstraints.size())}});
        m_data->pathConstraints.push_back(std::move(d));
      }
    }
    // A stable sort keeps constraints with equal order in the sequence they were gathered: IK,
    // then transform, then path, each in file order. An IK with order 1, a transform with 0 and a
    // path with 1 run as transform, IK, path.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& o : order) m_data->constraintOrder.push_back(o.second);
    return true;
  }

  // The six mixes of a transform constraint or key (rotate, x, y, scale x,
  // scale y, shear y), under either set of key names.
  static void ReadTransformMixes(json_object* c, float* out) {
    out[0] = Num(c, "mixRotate", Num(c, "rotateMix", 1));
    out[1] = Num(c, "mixX", Num(c, "translateMix", 1));
    // The y mix falls back to the x result, not straight to 1, so a file may give one value for
    // both axes: "mixX" 0.5 alone yields 0.5 and 0.5. The scale pair below works the same way, so
    // "scaleMix" 0.25 sets both.
    out[2] = Num(c, "mixY", out[1]);
    out[3] = Num(c, "mixScaleX", Num(c, "scaleMix", 1));
    out[4] = Num(c, "mixScaleY", out[3]);
    out[5] = Num(c, "mixShearY", Num(c, "shearMix", 1));
  }

  // The values read here are the defaults for event keys, which ReadAnimation fills in when a key
  // leaves one out; events must therefore be read before animations.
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

  // Reads how a key leads to the next one. A missing curve, or a word other than "stepped", keeps
  // the default Curve. A Bezier comes as a list of four numbers or spread over the key: "curve"
  // 0.25 with "c3" 0.75 gives 0.25, 0, 0.75, 1.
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
    // Key times may repeat but not go back, so the times stay sorted and the last one is the
    // latest.
    for (size_t i = 1; i < t.times.size(); ++i)
      if (t.times[i] < t.times[i - 1]) return Fail("timeline keys out of order");
    const bool numeric = t.type != TimelineType::Attachment && t.type != TimelineType::DrawOrder &&
                         t.type != TimelineType::Event;
    // Values lie in one flat list, stride numbers per key, so three colour keys need exactly 12.
    // The check also catches a callback that gave up early. Attachment, draw order and event
    // timelines keep their data in other lists and are exempt.
    if (numeric && (t.stride <= 0 || t.values.size() != t.times.size() * static_cast<size_t>(t.stride)))
      return Fail("timeline values do not match its keys");
    // The animation lasts as long as its latest key: with a duration of 1 so far, a timeline
    // ending at 1.5 raises it to 1.5 and one ending at 0.5 changes nothing.
    if (!t.times.empty() && t.times.back() > *duration) *duration = t.times.back();
    return true;
  }

  // Builds one animation and adds it to the data only when all of it was read. Timelines are
  // appended by section: slots, bones, IK, transform, path, deform, draw order, events. A slot,
  // bone, constraint or skin that does not exist ends the load, whereas an unknown timeline kind
  // is skipped before it is appended.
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
                  // A missing or null name is stored as an empty string, so names still has one
                  // entry per key.
                  tl.names.push_back(Str(k, "name", ""));
                }))
              return false;
          } else if (std::strcmp(kind, "color") == 0 || std::strcmp(kind, "rgba") == 0 ||
                     std::strcmp(kind, "rgb") == 0) {
            t.type = TimelineType::Colour;
            t.stride = 4;
            // An "rgb" key normally has no alpha, yet the stride stays 4 and ParseColour fills in
            // 1. The flag marks that this fourth value is not one the key means to set.
            t.keepAlpha = std::strcmp(kind, "rgb") == 0;
            if (!ReadKeys(keys, t, &duration, [](json_object* k, Timeline& tl) {
                  const Colour c = ParseColour(Str(k, "color", Str(k, "rgba", "").c_str()), Colour{});
                  tl.values.insert(tl.values.end(), {c.r, c.g, c.b, c.a});
                }))
              return false;
          } else if (std::strcmp(kind, "alpha") == 0) {
            t.type = TimelineType::Alpha;
            t.stride = 1;
            if (!ReadKeys(keys, t, &duration,
                          [](json_object* k, Timeline& tl) { tl.values.push_back(Num(k, "value", 1)); }))
              return false;
          } else if (std::strcmp(kind, "twoColor") == 0 || std::strcmp(kind, "rgba2") == 0 ||
                     std::strcmp(kind, "rgb2") == 0) {
            // Light colour and dark colour (the dark one has no alpha).
            t.type = TimelineType::TwoColour;
            t.stride = 7;
            t.keepAlpha = std::strcmp(kind, "rgb2") == 0;
            if (!ReadKeys(keys, t, &duration, [](json_object* k, Timeline& tl) {
                  const Colour c = ParseColour(Str(k, "light", ""), Colour{});
                  const Colour d = ParseColour(Str(k, "dark", ""), Colour{0, 0, 0, 1});
                  // Seven numbers per key, matching the stride: light r, g, b, a and then dark r,
                  // g, b.
                  tl.values.insert(tl.values.end(), {c.r, c.g, c.b, c.a, d.r, d.g, d.b});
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
            t.stride = 1;
            if (!ReadKeys(keys, t, &duration, [](json_object* k, Timeline& tl) {
                  tl.values.push_back(Num(k, "angle", Num(k, "value", 0)));
                }))
              return false;
          } else if (std::strcmp(kind, "translate") == 0 || std::strcmp(kind, "scale") == 0 ||
                     std::strcmp(kind, "shear") == 0) {
            const bool scale = std::strcmp(kind, "scale") == 0;
            t.type = scale ? TimelineType::Scale
                           : (std::strcmp(kind, "shear") == 0 ? TimelineType::Shear : TimelineType::Translate);
            // A coordinate left out of a key means no change, which is 1 for a scale and 0 for a
            // translation or shear.
            const float fallback = scale ? 1.0f : 0.0f;
            t.stride = 2;
            if (!ReadKeys(keys, t, &duration, [fallback](json_object* k, Timeline& tl) {
                  tl.values.push_back(Num(k, "x", fallback));
                  tl.values.push_back(Num(k, "y", fallback));
                }))
              return false;
          } else if (const int axis = SingleAxis(kind, &t.type); axis != 0) {
            // One axis of translate, scale or shear: "value" per key.
            t.axis = static_cast<uint8_t>(axis);
            t.stride = 1;
            const float fallback = t.type == TimelineType::Scale ? 1.0f : 0.0f;
            if (!ReadKeys(keys, t, &duration, [fallback](json_object* k, Timeline& tl) {
                  tl.values.push_back(Num(k, "value", fallback));
                }))
              return false;
          } else {
            continue;
          }
          anim->timelines.push_back(std::move(t));
        }
      }
    }
    if (json_object* ik = Get(map, "ik"); IsObject(ik)) {
      json_object_object_foreach(ik, constraintName, keys) {
        Timeline t;
        t.type = TimelineType::Ik;
        t.stride = 5;
        t.target = FindConstraint(m_data->ikConstraints, constraintName);
        if (t.target < 0) return Fail(std::string("IK constraint not found: ") + constraintName);
        if (!ReadKeys(keys, t, &duration, [](json_object* k, Timeline& tl) {
              // The flags are stored as floats so that a key fits the one list of values: mix,
              // softness, bend direction as 1 or -1, then compress and stretch as 1 or 0.
              tl.values.insert(tl.values.end(), {Num(k, "mix", 1), Num(k, "softness", 0),
                                                 Bool(k, "bendPositive", true) ? 1.0f : -1.0f,
                                                 Bool(k, "compress", false) ? 1.0f : 0.0f,
                                                 Bool(k, "stretch", false) ? 1.0f : 0.0f});
            }))
          return false;
        anim->timelines.push_back(std::move(t));
      }
    }
    if (json_object* transform = Get(map, "transform"); IsObject(transform)) {
      json_object_object_foreach(transform, constraintName, keys) {
        Timeline t;
        t.type = TimelineType::Transform;
        t.stride = 6;
        t.target = FindConstraint(m_data->transformConstraints, constraintName);
        if (t.target < 0) return Fail(std::string("Transform constraint not found: ") + constraintName);
        if (!ReadKeys(keys, t, &duration, [](json_object* k, Timeline& tl) {
              float mixes[6];
              ReadTransformMixes(k, mixes);
              tl.values.insert(tl.values.end(), mixes, mixes + 6);
            }))
          return false;
        anim->timelines.push_back(std::move(t));
      }
    }
    if (json_object* paths = Get(map, "path"); IsObject(paths)) {
      json_object_object_foreach(paths, constraintName, timelines) {
        const int target = FindConstraint(m_data->pathConstraints, constraintName);
        if (target < 0) return Fail(std::string("Path constraint not found: ") + constraintName);
        if (!IsObject(timelines)) continue;
        json_object_object_foreach(timelines, kind, keys) {
          Timeline t;
          t.target = target;
          if (std::strcmp(kind, "position") == 0 || std::strcmp(kind, "spacing") == 0) {
            const bool position = std::strcmp(kind, "position") == 0;
            t.type = position ? TimelineType::PathPosition : TimelineType::PathSpacing;
            t.stride = 1;
            if (!ReadKeys(keys, t, &duration, [position](json_object* k, Timeline& tl) {
                  tl.values.push_back(Num(k, "value", Num(k, position ? "position" : "spacing", 0)));
                }))
              return false;
          } else if (std::strcmp(kind, "mix") == 0) {
            t.type = TimelineType::PathMix;
            t.stride = 3;
            if (!ReadKeys(keys, t, &duration, [](json_object* k, Timeline& tl) {
                  // Read first because it is also the fallback for the y mix, as in
                  // ReadTransformMixes. The order stored is rotate, x, y.
                  const float x = Num(k, "mixX", Num(k, "translateMix", 1));
                  tl.values.insert(tl.values.end(), {Num(k, "mixRotate", Num(k, "rotateMix", 1)), x, Num(k, "mixY", x)});
                }))
              return false;
          } else {
            continue;
          }
          anim->timelines.push_back(std::move(t));
        }
      }
    }
    // Deform keys: {skin: {slot: {attachment: keys}}} under "deform" (or
    // "ffd"), or {skin: {slot: {attachment: {"deform": keys}}}} under
    // "attachments".
    for (const char* key : {"deform", "ffd", "attachments"}) {
      // The three keys are tried in turn and not as alternatives, so an animation that has more
      // than one of them gets the timelines of each.
      json_object* skins = Get(map, key);
      if (!IsObject(skins)) continue;
      const bool nested = std::strcmp(key, "attachments") == 0;
      json_object_object_foreach(skins, skinName, slotMap) {
        Skin* skin = m_data->FindSkin(skinName);
        if (!skin) return Fail(std::string("Skin not found: ") + skinName);
        if (!IsObject(slotMap)) continue;
        json_object_object_foreach(slotMap, slotName, attachments) {
          const int slot = m_data->FindSlot(slotName);
          if (slot < 0) return Fail(std::string("Slot not found: ") + slotName);
          if (!IsObject(attachments)) continue;
          json_object_object_foreach(attachments, attachmentName, value) {
            json_object* keys = nested ? Get(value, "deform") : value;
            // In the nested form an attachment entry may hold no "deform"; that is not an error
            // and adds no timeline.
            if (!keys) continue;
            if (!ReadDeform(*anim, skin, slot, attachmentName, keys, &duration)) return false;
          }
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
      // Turns the moved slots of a key into a full order. With four slots and slot 2 moved by -2,
      // slots 0 and 1 go to unchanged, 2 is placed at 0, then 3 joins unchanged. Filling the free
      // places from the back gives 2, 0, 1, 3. A key without offsets stores an empty list.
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
                // The moved slots must come in rising slot order without repeats, since original
                // only moves forward; a slot below it was already handled.
                if (slot < 0 || slot < original) {
                  ok = false;
                  return;
                }
                while (original != slot) unchanged.push_back(original++);
                // Added in 64 bits, since an offset near the int limit would overflow before the
                // range test. Two slots sent to the same place are refused as well.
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
                  // Places and slots are equal in number and each moved slot fills one place, so
                  // the free places match the unchanged slots, which keep their order among
                  // themselves.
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
      // Draw order timelines are exempt from the value count check in ReadKeys, so a key given up
      // halfway is noticed only through this flag. The event timeline below depends on its own
      // flag in the same way.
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
            // What the key leaves out comes from the event's definition: an event defined with int
            // 5 and keyed without "int" fires with 5.
            e.intValue = Int(k, "int", e.data->intValue);
            e.floatValue = Num(k, "float", e.data->floatValue);
            // The flag separates a key that gives a string, even an empty one, from a key that
            // gives none.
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

  // The axis (1 x, 2 y) and kind of a single-axis bone key name; 0 for others.
  static int SingleAxis(const char* kind, TimelineType* type) {
    static const struct {
      const char* name;
      TimelineType type;
      int axis;
    } kKinds[] = {{"translatex", TimelineType::Translate, 1}, {"translatey", TimelineType::Translate, 2},
                  {"scalex", TimelineType::Scale, 1},         {"scaley", TimelineType::Scale, 2},
                  {"shearx", TimelineType::Shear, 1},         {"sheary", TimelineType::Shear, 2}};
    for (const auto& k : kKinds)
      if (std::strcmp(kind, k.name) == 0) {
        *type = k.type;
        return k.axis;
      }
    return 0;
  }

  template <class T>
  static int FindConstraint(const std::vector<T>& list, const char* name) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].name == name) return static_cast<int>(i);
    return -1;
  }

  // One deform timeline: each key holds "vertices" from "offset" on (none:
  // the setup positions); unweighted keys are offsets from the setup
  // positions.
  bool ReadDeform(Animation& anim, Skin* skin, int slot, const std::string& name, json_object* keys,
                  float* duration) {
    // Relies on the skins being read and the linked meshes resolved, since the length and the
    // setup positions are taken from the attachment here.
    Attachment* a = skin->Get(slot, name);
    // These four kinds are the ones that carry vertices, which is what makes the cast below valid;
    // a region or a point is refused.
    if (!a || (a->type != AttachmentType::Mesh && a->type != AttachmentType::BoundingBox &&
               a->type != AttachmentType::Clipping && a->type != AttachmentType::Path))
      return Fail("Deform attachment not found: " + name);
    const auto* v = static_cast<const VertexAttachment*>(a);
    const size_t length = v->DeformLength();
    if (length == 0 || length > (1u << 20)) return Fail("bad deform length of " + name);
    Timeline t;
    t.type = TimelineType::Deform;
    t.target = slot;
    // Points at the attachment owned by the skin, so the timeline is good only as long as that
    // skin keeps it.
    t.attachment = v;
    t.stride = static_cast<int>(length);
    bool ok = true;
    if (!ReadKeys(keys, t, duration, [&](json_object* k, Timeline& tl) {
          const size_t base = tl.values.size();
          // Limits one timeline to 2^24 values in total. With the greatest length of 2^20, sixteen
          // keys fit and the seventeenth is refused. After a bad key the later ones add nothing;
          // the load then fails either in the count check of ReadKeys or at the test of ok below.
          if (!ok || base + length > (size_t{1} << 24)) {  // keys past any real animation's size
            ok = false;
            return;
          }
          // Each key starts as a full set: the setup positions for plain vertices, zeros for
          // weighted ones. The file's numbers are then added on top. A setup x of 10 with a key
          // value of 3 is stored as 13 when plain and as 3 when weighted.
          if (v->bones.empty()) tl.values.insert(tl.values.end(), v->vertices.begin(), v->vertices.end());
          else tl.values.resize(base + length, 0.0f);
          json_object* list = Get(k, "vertices");
          if (!IsArray(list)) return;
          const int offset = Int(k, "offset", 0);
          const size_t n = json_object_array_length(list);
          // Compared by subtraction, so the sum of offset and count cannot wrap; the test before
          // it makes sure the subtraction does not go below zero. With a length of 8 and an offset
          // of 6, at most two values fit.
          if (offset < 0 || static_cast<size_t>(offset) > length || n > length - static_cast<size_t>(offset)) {
            ok = false;
            return;
          }
          for (size_t i = 0; i < n; ++i)
            tl.values[base + static_cast<size_t>(offset) + i] +=
                ToFloat(json_object_get_double(json_object_array_get_idx(list, i)));
        }))
      return false;
    if (!ok) return Fail("deform key past the vertices of " + name);
    anim.timelines.push_back(std::move(t));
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
  // A linked mesh waiting for its parent: the mesh to fill, and the skin, slot and attachment key
  // under which the parent is to be found. The mesh is owned by its skin.
  struct Linked {
    MeshAttachment* mesh;
    std::string skin;
    int slot;
    std::string parent;
    bool inheritDeform;
  };
  std::vector<Linked> m_linked;
};

}  // namespace

// Parses the text and reads it into new data, or returns null with the reason in error if the
// caller gave one; on success error is left as it was. Regions and meshes keep pointers to the
// atlas and its regions, so the atlas must outlive the returned data.
std::unique_ptr<SkeletonData> ReadSkeletonJson(const char* text, size_t length, const Atlas* atlas,
                                               std::string* error) {
  auto fail = [&](const std::string& e) -> std::unique_ptr<SkeletonData> {
    if (error) *error = e;
    return nullptr;
  };
  if (!text || length == 0) return fail("Invalid skeleton JSON: empty text");
  // The tokener takes the length as an int, so a longer text is refused before the cast.
  if (length > 0x7FFFFFFF) return fail("Invalid skeleton JSON: text too long");
  json_tokener* tok = json_tokener_new();
  if (!tok) return fail("Invalid skeleton JSON: out of memory");
  std::unique_ptr<json_object, JsonFree> root(json_tokener_parse_ex(tok, text, static_cast<int>(length)));
  // The error code lives in the tokener and must be fetched before it is freed. The parsed tree is
  // a separate object and stays valid afterwards.
  const json_tokener_error jerr = json_tokener_get_error(tok);
  json_tokener_free(tok);
  // Text that stops in the middle of a value gives no root and a "continue" code, so cut-off files
  // end here too.
  if (!root || jerr != json_tokener_success)
    return fail(std::string("Invalid skeleton JSON: ") + json_tokener_error_desc(jerr));
  if (!IsObject(root.get())) return fail("Invalid skeleton JSON: not an object");
  auto data = std::make_unique<SkeletonData>();
  Reader r(atlas, data.get());
  // The order matters: slots look up bones, constraints look up bones and slots, skins need slots
  // and the bone count, and animations refer to the rest. The chain stops at the first reader that
  // fails, and the half-filled data is freed on return.
  if (!r.ReadBones(Get(root.get(), "bones")) || !r.ReadSlots(Get(root.get(), "slots")) ||
      !r.ReadConstraints(Get(root.get(), "ik"), Get(root.get(), "transform"), Get(root.get(), "path")) ||
      !r.ReadEvents(Get(root.get(), "events")) || !r.ReadSkins(Get(root.get(), "skins")) ||
      !r.ReadAnimations(Get(root.get(), "animations")))
    return fail(r.error);
  return data;
}

}  // namespace sk
