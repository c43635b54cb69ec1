// The skeleton built-ins: animations on tracks, skins, attachments, bones,
// slots and their colours, bounds, the lists of a skeleton sprite's names and
// the three draws of a skeleton at a chosen pose.
#include <string>
#include <vector>

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Code/Array.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Instance/Instance.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"

namespace {


// The one-letter readers take the argument list and a zero-based position, which keeps the long
// draw calls below readable.
float F(RValue* args, int i) { return Arg_GetFloat(args, i); }
int32_t I(RValue* args, int i) { return Arg_GetInt32(args, i); }
const char* S(RValue* args, int i) { return Arg_GetString(args, i); }
void Real(RValue* result, double d) { RValue_SetReal(result, d); }
// Null text becomes an empty string, so the name getters can pass on a null from the skeleton
// code.
void Text(RValue* result, const char* text) { RValue_SetString(result, text ? text : ""); }

// The animation state of the calling instance. It is null without an instance, and the built-ins
// test it before use, leaving their default result in place.
CSkeletonInstance* State(CInstance* self) { return self ? Instance_GetSkeletonAnimation(self) : nullptr; }

// The skeleton sprite of a sprite index (null when missing or another kind).
CSkeletonSprite* SkeletonOf(int32_t index) {
  // The order matters: Sprite_Data is called only for an existing index, and m_skeleton is
  // followed only when the kind says skeleton. A skeleton that has not finished loading counts as
  // missing.
  CSprite* s = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  return s && s->m_kind == SPRITE_KIND_SKELETON && s->m_skeleton && s->m_skeleton->IsLoaded() ? s->m_skeleton
                                                                                               : nullptr;
}

// Puts the instance's image index and the frame of track 0 back to the start together, so that the
// two do not disagree.
void SetImageIndexZero(CInstance* self, CSkeletonInstance* st) {
  self->SetImageIndex(0);
  st->SetAnimationFrame(0, 0);
}

TESSARO_BUILTIN(F_skeleton_animation_set) {
  Real(result, 0);
  CSkeletonInstance* st = State(self);
  if (!st) return;
  // A false return from SetAnimation is what triggers the rewind; the script gets 1 either way, so
  // 0 means only that there was no skeleton.
  if (!st->SetAnimation(S(args, 0))) SetImageIndexZero(self, st);
  Real(result, 1);
}

TESSARO_BUILTIN(F_skeleton_animation_set_ext) {
  Real(result, -1);
  CSkeletonInstance* st = State(self);
  if (!st) return;
  const int32_t track = I(args, 1);
  const bool b = st->SetAnimationOnTrack(S(args, 0), track);
  // Only track 0 is rewound, because the rewind also moves the instance's image index. A false
  // return on track 2, for instance, changes nothing here.
  if (track == 0 && !b) SetImageIndexZero(self, st);
  Real(result, 1);
}

TESSARO_BUILTIN(F_skeleton_animation_get) {
  Text(result, "");
  CSkeletonInstance* st = State(self);
  // Two built-ins share this function: skeleton_animation_get passes no argument and reads track
  // 0, the _ext form passes the track.
  if (st) Text(result, st->GetAnimationName(argc >= 1 ? I(args, 0) : 0));
}

TESSARO_BUILTIN(F_skeleton_animation_clear) {
  // The result is 0 whether or not there was an animation state to clear.
  Real(result, 0);
  if (CSkeletonInstance* st = State(self)) st->ClearAnimation(I(args, 0));
}

TESSARO_BUILTIN(F_skeleton_animation_mix) {
  Real(result, -1);
  CSkeletonInstance* st = State(self);
  if (!st) return;
  st->SetMix(S(args, 0), S(args, 1), F(args, 2));
  // 1 says that the mix was handed over; SetMix is not asked whether both animation names exist.
  Real(result, 1);
}

TESSARO_BUILTIN(F_skeleton_animation_get_frame) {
  Real(result, -1);
  // -1 means no skeleton, which keeps it apart from frame 0.
  if (CSkeletonInstance* st = State(self)) Real(result, st->GetAnimationFrame(I(args, 0)));
}

TESSARO_BUILTIN(F_skeleton_animation_set_frame) {
  Real(result, 0);
  if (CSkeletonInstance* st = State(self)) st->SetAnimationFrame(I(args, 0), F(args, 1));
}

TESSARO_BUILTIN(F_skeleton_animation_get_duration) {
  Real(result, 0);
  CSkeletonInstance* st = State(self);
  // The duration belongs to the sprite's animation data, not to the playing state, so the state
  // must also have a sprite. Otherwise the result stays 0.
  if (st && st->sprite) Real(result, st->sprite->GetAnimationDuration(S(args, 0)));
}

TESSARO_BUILTIN(F_skeleton_animation_get_frames) {
  Real(result, 0);
  CSkeletonInstance* st = State(self);
  if (st && st->sprite) Real(result, st->sprite->GetAnimationFrames(S(args, 0)));
}

// The four list built-ins: a ds list must exist; a sprite that is not a
// skeleton is reported with the built-in's text.
template <void (CSkeletonSprite::*List)(int32_t) const>
void ListBuiltin(RValue* result, RValue* args, const char* notSkeleton, double done) {
  // Stays the result for a sprite of another kind, for a missing list and, when done is -1, for
  // success too.
  Real(result, -1);
  CSkeletonSprite* s = SkeletonOf(I(args, 0));
  if (!s) {
    Error_Report("%s", notSkeleton);
    return;
  }
  const int32_t list = I(args, 1);
  // The list is checked before the member function gets its number. A missing list ends the call
  // without a report from here.
  if (!DsList_Get(list)) return;
  (s->*List)(list);
  // Passing -1 for done leaves the result untouched; skeleton_slot_data passes 1 and so can tell
  // success from failure.
  if (done != -1) Real(result, done);
}

TESSARO_BUILTIN(F_skeleton_animation_list) {
  ListBuiltin<&CSkeletonSprite::ListAnimations>(result, args, "skeleton_animation_list: Sprite is not a Skeleton", -1);
}
TESSARO_BUILTIN(F_skeleton_skin_list) {
  ListBuiltin<&CSkeletonSprite::ListSkins>(result, args, "skeleton_skin_list: Sprite is not a Skeleton", -1);
}
TESSARO_BUILTIN(F_skeleton_bone_list) {
  ListBuiltin<&CSkeletonSprite::ListBones>(result, args, "skeleton_bone_list: Sprite is not a Skeleton", -1);
}
TESSARO_BUILTIN(F_skeleton_slot_list) {
  ListBuiltin<&CSkeletonSprite::ListSlots>(result, args, "skeleton_slot_list: Sprite is not a Skeleton", -1);
}
TESSARO_BUILTIN(F_skeleton_slot_data) {
  ListBuiltin<&CSkeletonSprite::GetSlotData>(result, args, "skeleton_slot_map: Sprite is not a Skeleton", 1);
}

// Unlike skeleton_slot_data, this takes no sprite: the data comes from the calling instance's own
// animation state, and the list is argument 0.
TESSARO_BUILTIN(F_skeleton_slot_data_instance) {
  Real(result, -1);
  CSkeletonInstance* st = State(self);
  if (!st) return;
  const int32_t list = I(args, 0);
  if (!DsList_Get(list)) return;
  st->GetSlotData(list);
  Real(result, 1);
}

TESSARO_BUILTIN(F_skeleton_skin_get) {
  Text(result, "");
  if (CSkeletonInstance* st = State(self)) Text(result, st->GetSkin());
}

TESSARO_BUILTIN(F_skeleton_skin_set) {
  Real(result, -1);
  CSkeletonInstance* st = State(self);
  if (!st) return;
  // The skin name is not checked here, so the 1 below says only that there was a state to set it
  // on.
  st->SetSkin(S(args, 0));
  Real(result, 1);
}

TESSARO_BUILTIN(F_skeleton_attachment_get) {
  Text(result, "");
  if (CSkeletonInstance* st = State(self)) Text(result, st->GetAttachment(S(args, 0)));
}

// Argument 1 is either an attachment name or a sprite index. A sprite becomes an attachment under
// its own name, and an index that names no sprite clears the slot.
TESSARO_BUILTIN(F_skeleton_attachment_set) {
  Real(result, -1);
  CSkeletonInstance* st = State(self);
  if (!st) return;
  const char* slot = S(args, 0);
  std::string name;
  bool clear = false;
  // A string is used as it is, with no attempt to create an attachment of that name.
  if (args[1].Kind() == VALUE_STRING) {
    name = S(args, 1);
  } else {
    const int32_t index = I(args, 1);
    CSprite* spr = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    if (spr) {
      name = spr->m_name ? spr->m_name : "";
      // The attachment is built only on first use; later calls find it by the sprite's name. It
      // takes image 0 and the sprite's own origin, with white at full alpha.
      if (!st->FindAttachment(slot, name.c_str()) && st->sprite)
        st->sprite->CreateAttachmentFromSprite(st, name.c_str(), spr, 0, static_cast<float>(spr->m_xOrigin),
                                               static_cast<float>(spr->m_yOrigin), 1, 1, 0, 0xFFFFFFFFu, 1);
    } else {
      // A flag is needed because the name cannot say this: an unnamed sprite gives an empty
      // string, while clearing passes a null pointer.
      clear = true;
    }
  }
  st->SetAttachment(slot, clear ? nullptr : name.c_str(), false);
  Real(result, 1);
}

// Common body of the two create built-ins. Arguments 0 to 7 mean the same in both, and only colour
// and alpha come from different places.
void AttachmentCreate(RValue* result, CInstance* self, RValue* args, uint32_t colour, float alpha) {
  Real(result, -1);
  CSkeletonInstance* st = State(self);
  if (!st) return;
  const int32_t index = I(args, 1), image = I(args, 2);
  CSprite* spr = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  // A missing sprite or a negative image gives -1 without a message; only a sprite of the wrong
  // kind is worth a line on the console.
  if (!spr || image < 0) return;
  if (spr->m_kind != SPRITE_KIND_BITMAP) {
    g_DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                           spr->m_name ? spr->m_name : "");
    return;
  }
  if (!st->sprite) return;
  // Success is read from the attachment count, because the create call's outcome is not available
  // otherwise. If the count goes from 3 to 4 the result is 1; if it stays at 3 the result is -1.
  const size_t before = st->attachments.size();
  st->sprite->CreateAttachmentFromSprite(st, S(args, 0), spr, image, F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                         F(args, 7), colour, alpha);
  if (st->attachments.size() > before) Real(result, 1);
}

// No tint: all colour bits are set and alpha is full.
TESSARO_BUILTIN(F_skeleton_attachment_create) { AttachmentCreate(result, self, args, 0xFFFFFFFFu, 1.0f); }
TESSARO_BUILTIN(F_skeleton_attachment_create_colour) {
  // The colour is read as a signed integer, and the cast keeps its bits while making it unsigned.
  AttachmentCreate(result, self, args, static_cast<uint32_t>(I(args, 8)), F(args, 9));
}

template <bool (CSkeletonInstance::*Op)(const char*, int32_t)>
void BoneMap(RValue* result, CInstance* self, RValue* args) {
  // Three results are possible: -1 for no skeleton or no map, 0 when the operation itself returns
  // false, and 1 when it succeeds.
  Real(result, -1);
  CSkeletonInstance* st = State(self);
  if (!st) return;
  const int32_t map = I(args, 1);
  // The map must exist before the operation gets its number; the lookup does its own reporting.
  if (!DsMap_GetOrReport(map)) return;
  Real(result, (st->*Op)(S(args, 0), map) ? 1 : 0);
}
template <bool (CSkeletonInstance::*Op)(const char*, int32_t) const>
void BoneMapConst(RValue* result, CInstance* self, RValue* args) {
  // Same steps and results as BoneMap. A second template is needed because a pointer to a const
  // member function is a different type, and the getters are const.
  Real(result, -1);
  CSkeletonInstance* st = State(self);
  if (!st) return;
  const int32_t map = I(args, 1);
  if (!DsMap_GetOrReport(map)) return;
  Real(result, (st->*Op)(S(args, 0), map) ? 1 : 0);
}

// The getters go through BoneMapConst and the setters through BoneMap; the member function is
// fixed at compile time. Argument 0 names the bone and argument 1 is the map.
TESSARO_BUILTIN(F_skeleton_bone_data_get) { BoneMapConst<&CSkeletonInstance::GetBoneData>(result, self, args); }
TESSARO_BUILTIN(F_skeleton_bone_data_set) { BoneMap<&CSkeletonInstance::SetBoneData>(result, self, args); }
TESSARO_BUILTIN(F_skeleton_bone_state_get) { BoneMapConst<&CSkeletonInstance::GetBoneState>(result, self, args); }
TESSARO_BUILTIN(F_skeleton_bone_state_set) { BoneMap<&CSkeletonInstance::SetBoneState>(result, self, args); }

TESSARO_BUILTIN(F_skeleton_slot_colour_get) {
  Real(result, -1);
  if (CSkeletonInstance* st = State(self)) {
    // The 64-bit value leaves room for a negative "not found" beside every 32-bit colour.
    const int64_t c = st->GetSlotColour(S(args, 0));
    // Going through uint32_t keeps large colours positive: 0xFFFFFFFF is returned as 4294967295
    // and is not mistaken for -1.
    Real(result, c < 0 ? -1.0 : static_cast<double>(static_cast<uint32_t>(c)));
  }
}

TESSARO_BUILTIN(F_skeleton_slot_colour_set) {
  Real(result, -1);
  CSkeletonInstance* st = State(self);
  if (!st) return;
  const char* slot = S(args, 0);
  // Colour and alpha are stored by separate calls, so the alpha argument is what counts for
  // transparency once both have run.
  st->SetSlotColour(slot, static_cast<uint32_t>(I(args, 1)));
  st->SetSlotAlpha(slot, F(args, 2));
  Real(result, 1);
}

TESSARO_BUILTIN(F_skeleton_slot_alpha_get) {
  Real(result, -1);
  if (CSkeletonInstance* st = State(self)) Real(result, st->GetSlotAlpha(S(args, 0)));
}

TESSARO_BUILTIN(F_skeleton_collision_draw_set) {
  Real(result, -1);
  CSkeletonInstance* st = State(self);
  if (!st) return;
  // The call only stores a flag on the instance's state; nothing is drawn here.
  st->drawCollision = Arg_GetBool(args, 0);
  Real(result, 1);
}

TESSARO_BUILTIN(F_skeleton_find_slot) {
  // The result is undefined on every path. What was found is delivered through the list in
  // argument 2.
  result->kind = VALUE_UNDEFINED;
  result->flags = 0;
  CSkeletonInstance* st = State(self);
  // The sprite comes from the instance's current index, because the search runs on the sprite's
  // skeleton with the instance's position, scale and angle.
  CSprite* spr = self && Sprite_Exists(self->m_spriteIndex) ? Sprite_Data(self->m_spriteIndex) : nullptr;
  if (!st || !spr || !spr->m_skeleton) return;
  const float px = F(args, 0), py = F(args, 1);
  const int32_t list = I(args, 2);
  if (!DsList_Get(list)) return;
  // The context instance is a global, so its old value is saved and put back after the search. All
  // early returns come before this point, so none can leave it changed.
  CInstance* previous = g_SkeletonContextInstance;
  g_SkeletonContextInstance = self;
  spr->m_skeleton->FindSlotsAtPoint(self, nullptr, nullptr, self->GetImageIndex(), self->m_x, self->m_y,
                                    self->m_imageXScale, self->m_imageYScale, self->m_imageAngle, px, py, list);
  g_SkeletonContextInstance = previous;
}

TESSARO_BUILTIN(F_skeleton_get_num_bounds) {
  Real(result, 0);
  if (CSkeletonInstance* st = State(self)) Real(result, st->GetBoundsCount());
}

TESSARO_BUILTIN(F_skeleton_get_bounds) {
  CSkeletonInstance* st = State(self);
  std::string name;
  int32_t count = 0;
  std::vector<float> points;
  // Without a skeleton or a polygon at this index the script still gets an array, [0, ""], so it
  // can read the count and the name without checking first.
  if (!st || !st->GetBoundsPolygon(I(args, 0), &name, &count, &points)) {
    RefDynamicArrayOfRValue* a = Array_MakeIn(result, nullptr);
    Array_Resize(a, 2);
    RValue_SetReal(&a->m_items[0], 0);
    RValue_SetString(&a->m_items[1], "");
    return;
  }
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, nullptr);
  // The layout is count, name, then two coordinates for each point. A polygon of 4 points needs 2
  // * 4 + 2 = 10 elements.
  Array_Resize(a, 2 * count + 2);
  RValue_SetReal(&a->m_items[0], count);
  RValue_SetString(&a->m_items[1], name.c_str());
  // The coordinates start at element 2, behind the count and the name, so points[0] lands in
  // element 2.
  for (int32_t i = 0; i < 2 * count; ++i) RValue_SetReal(&a->m_items[i + 2], points[static_cast<size_t>(i)]);
}

TESSARO_BUILTIN(F_skeleton_get_minmax) {
  // Four zeros are returned when there is no skeleton or no extent.
  double values[4] = {0, 0, 0, 0};
  if (CSkeletonInstance* st = State(self)) {
    float v[4];
    // v is not initialised, so it is copied only after GetMinMax has returned true.
    if (st->GetMinMax(&v[0], &v[1], &v[2], &v[3]))
      for (int i = 0; i < 4; ++i) values[i] = v[i];
  }
  Graphics_ReturnDoubles(result, values, 4);
}

TESSARO_BUILTIN(F_draw_skeleton) {
  // The result stays -1 even after a successful draw; the same holds for the other draw built-ins
  // below.
  Real(result, -1);
  CSkeletonSprite* s = SkeletonOf(I(args, 0));
  if (!s) return;
  const char* animation = S(args, 1);
  const char* skin = S(args, 2);
  // The calling instance takes part only if it shows the same sprite. An instance with sprite 7
  // that draws sprite 9 passes null, so its state is not applied to a foreign skeleton.
  CInstance* instance = self && self->m_spriteIndex == I(args, 0) ? self : nullptr;
  CInstance* previous = g_SkeletonContextInstance;
  // Set only around the draw, with the same instance or null that DrawAnimationFrame gets, then
  // restored so that an enclosing draw keeps its own context.
  g_SkeletonContextInstance = instance;
  // The frame is read as a whole number and then widened, so fractions do not reach the draw.
  // draw_skeleton_time passes its argument 3 as a float.
  s->DrawAnimationFrame(animation, skin, static_cast<float>(I(args, 3)), F(args, 4), F(args, 5), F(args, 6),
                        F(args, 7), F(args, 8), static_cast<uint32_t>(I(args, 9)), F(args, 10), instance);
  g_SkeletonContextInstance = previous;
}

TESSARO_BUILTIN(F_draw_skeleton_time) {
  Real(result, -1);
  CSkeletonSprite* s = SkeletonOf(I(args, 0));
  if (!s) return;
  // No instance is passed and the context instance is left alone, so the pose comes from the
  // arguments.
  s->DrawTime(S(args, 1), S(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
              static_cast<uint32_t>(I(args, 9)), F(args, 10));
}

TESSARO_BUILTIN(F_draw_skeleton_collision) {
  Real(result, -1);
  const int32_t index = I(args, 0);
  CSkeletonSprite* s = SkeletonOf(index);
  if (!s) return;
  // The call also needs the sprite itself. Sprite_Data can be used directly because SkeletonOf has
  // already established that the index exists.
  s->DrawCollision(S(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                   Sprite_Data(index));
}

// Argument 0 is an instance id here, not a sprite index. The sprite and the animation state both
// come from that instance, which need not be the caller.
TESSARO_BUILTIN(F_draw_skeleton_instance) {
  Real(result, -1);
  const int32_t id = I(args, 0);
  // A negative id skips the lookup and is reported as not found, so keywords with negative values
  // do not select an instance.
  CInstance* target = id >= 0 ? Instance_Find(id) : nullptr;
  if (!target) {
    g_ReleaseConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  CSkeletonInstance* st = Instance_GetSkeletonAnimation(target);
  if (!st) {
    g_ReleaseConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  // An instance can have a state while its sprite is not a loaded skeleton; the draw is then
  // skipped without a message.
  CSkeletonSprite* s = SkeletonOf(target->m_spriteIndex);
  if (!s) return;
  s->DrawInstance(st, S(args, 1), S(args, 2), static_cast<float>(I(args, 3)), F(args, 4), F(args, 5), F(args, 6),
                  F(args, 7), F(args, 8), static_cast<uint32_t>(I(args, 9)), F(args, 10));
}

// The last value of a row is the argument count and must cover the highest argument its function
// reads: draw_skeleton reads up to argument 10, so it needs 11. The colour and color spellings
// share one function, so a change to either reaches both.
const BuiltinRow kSkeletonRows[] = {
    {"skeleton_animation_set", F_skeleton_animation_set, 1},
    {"skeleton_animation_set_ext", F_skeleton_animation_set_ext, 2},
    {"skeleton_animation_get", F_skeleton_animation_get, 0},
    {"skeleton_animation_get_ext", F_skeleton_animation_get, 1},
    {"skeleton_animation_clear", F_skeleton_animation_clear, 1},
    {"skeleton_animation_mix", F_skeleton_animation_mix, 3},
    {"skeleton_animation_get_frame", F_skeleton_animation_get_frame, 1},
    {"skeleton_animation_set_frame", F_skeleton_animation_set_frame, 2},
    {"skeleton_animation_get_duration", F_skeleton_animation_get_duration, 1},
    {"skeleton_animation_get_frames", F_skeleton_animation_get_frames, 1},
    {"skeleton_animation_list", F_skeleton_animation_list, 2},
    {"skeleton_skin_list", F_skeleton_skin_list, 2},
    {"skeleton_bone_list", F_skeleton_bone_list, 2},
    {"skeleton_slot_list", F_skeleton_slot_list, 2},
    {"skeleton_slot_data", F_skeleton_slot_data, 2},
    {"skeleton_slot_data_instance", F_skeleton_slot_data_instance, 1},
    {"skeleton_skin_get", F_skeleton_skin_get, 0},
    {"skeleton_skin_set", F_skeleton_skin_set, 1},
    {"skeleton_attachment_get", F_skeleton_attachment_get, 1},
    {"skeleton_attachment_set", F_skeleton_attachment_set, 2},
    {"skeleton_attachment_create", F_skeleton_attachment_create, 8},
    {"skeleton_attachment_create_colour", F_skeleton_attachment_create_colour, 10},
    {"skeleton_attachment_create_color", F_skeleton_attachment_create_colour, 10},
    {"skeleton_bone_data_get", F_skeleton_bone_data_get, 2},
    {"skeleton_bone_data_set", F_skeleton_bone_data_set, 2},
    {"skeleton_bone_state_get", F_skeleton_bone_state_get, 2},
    {"skeleton_bone_state_set", F_skeleton_bone_state_set, 2},
    {"skeleton_slot_colour_get", F_skeleton_slot_colour_get, 1},
    {"skeleton_slot_color_get", F_skeleton_slot_colour_get, 1},
    {"skeleton_slot_colour_set", F_skeleton_slot_colour_set, 3},
    {"skeleton_slot_color_set", F_skeleton_slot_colour_set, 3},
    {"skeleton_slot_alpha_get", F_skeleton_slot_alpha_get, 1},
    {"skeleton_collision_draw_set", F_skeleton_collision_draw_set, 1},
    {"skeleton_find_slot", F_skeleton_find_slot, 3},
    {"skeleton_get_num_bounds", F_skeleton_get_num_bounds, 0},
    {"skeleton_get_bounds", F_skeleton_get_bounds, 1},
    {"skeleton_get_minmax", F_skeleton_get_minmax, 0},
    {"draw_skeleton", F_draw_skeleton, 11},
    {"draw_skeleton_time", F_draw_skeleton_time, 11},
    {"draw_skeleton_collision", F_draw_skeleton_collision, 9},
    {"draw_skeleton_instance", F_draw_skeleton_instance, 11},
};

}  // namespace

void Graphics_RegisterSkeletonFunctions() { Function_AddRows(kSkeletonRows); }
