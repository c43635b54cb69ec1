// The layer element built-ins: element kind, layer and moves, the instance of
// an instance element, and the create, destroy, exists, find, set and get
// families of background, sprite, tile and tilemap elements.
#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Room/Layer_FunctionRows.h"
#include "Files/Room/Layer_Functions.h"

namespace layerfn {
namespace {

// Returns void so that a built-in can report and leave in one statement, as in "return Warn(...)";
// the result must already be set by then. The text goes through "%s", so a percent sign in it is
// printed as it stands. Without a release console the message is dropped.
void Warn(const char* text) {
  if (g_ReleaseConsole) g_ReleaseConsole->Output("%s", text);
}

// ---------------------------------------------------------------------------
// Any element

TESSARO_BUILTIN(F_LayerGetElementType) {
  // The fallback is stored before the first check, so each early return below leaves a defined
  // result. The other built-ins here keep the same order.
  SetReal(result, -1);
  if (!ArgsOkText(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return Warn("layer_get_element_type() - room is invalid\n");
  CLayerElementBase* e = Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr);
  if (!e) return Warn("layer_get_element_type() - can't find specified element\n");
  SetReal(result, e->m_kind);
}

TESSARO_BUILTIN(F_LayerGetElementLayer) {
  SetReal(result, -1);
  if (!ArgsOkText(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return Warn("layer_get_element_layer() - room is invalid\n");
  // Layer_FindElement reports the owning layer through its last parameter. It starts as null, so
  // an element found without a layer is told apart from an element that was not found, and each
  // case gets its own message.
  CLayer* layer = nullptr;
  CLayerElementBase* e = Layer_FindElement(room, Arg_GetInt32(args, 0), &layer);
  if (!e) return Warn("layer_get_element_layer() - can't find specified element\n");
  if (!layer) return Warn("layer_get_element_layer() - element is not on a valid layer\n");
  SetReal(result, layer->m_id);
}

// Moves an element to another layer of the target room. The result is -1 after a successful move
// too, so a script can't read success from it.
TESSARO_BUILTIN(F_LayerElementMove) {
  SetReal(result, -1);
  if (!ArgsOkText(argc, 2, "layer_element_move() - takes two parameters")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return Warn("layer_element_move() - room is invalid\n");
  CLayer* present = nullptr;
  CLayerElementBase* e = Layer_FindElement(room, Arg_GetInt32(args, 0), &present);
  if (!e) return Warn("layer_element_move() - can't find specified element\n");
  // The target is looked up by id only; unlike the built-ins that use LayerArg, this one doesn't
  // take a layer name.
  CLayer* target = Layer_FindById(room, Arg_GetInt32(args, 1));
  if (!target) return Warn("layer_element_move() - can't find target layer\n");
  // Moving an element to the layer it is already on ends here, before Layer_MoveElement is called
  // and without a message.
  if (target == present) return;
  Layer_MoveElement(room, e, target);
}

TESSARO_BUILTIN(F_LayerInstanceGetInstance) {
  // The fallback is -4 here, not -1. It stands for a wrong argument count as well as for an id
  // that isn't an instance element.
  SetReal(result, -4);
  if (!ArgsOk(argc, 1, "layer_instance_get_instance")) return;
  if (auto* e = ElementArg<CLayerInstanceElement>(args, 0)) SetReal(result, e->m_instanceId);
}

// The four destroy built-ins: any kind; an emptied run-time layer goes too.
template <Name N>
TESSARO_BUILTIN(ElementDestroy) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, N.text)) return;
  // The kind of the element isn't compared with the built-in's name: N serves only the
  // argument-count message. The result stays -1 whether or not something was removed.
  Layer_RemoveElementById(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), true, false);
}

// Whether the layer holds an element of kind E with that id; with Report a
// missing layer is reported.
template <Name N, typename E, bool Report>
TESSARO_BUILTIN(ElementExists) {
  SetReal(result, 0);
  if (!ArgsOk(argc, 2, N.text)) return;
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) {
    // The wording can name a tilemap because only the tilemap rows of the table below pass Report
    // as true. The background and sprite rows stay silent and just answer 0.
    if (Report && g_ReleaseConsole) g_ReleaseConsole->Output("%s() - specified tilemap not found\n", N.text);
    return;
  }
  CLayerElementBase* e = Layer_FindElementInLayer(layer, Arg_GetInt32(args, 1));
  // Both id and kind must match: asking layer_sprite_exists about the id of a tile on that layer
  // gives 0.
  if (e && e->m_kind == E::kKind) SetReal(result, 1);
}

// The element of kind E named after its own layer (how room data names them).
template <Name N, typename E, bool Report>
TESSARO_BUILTIN(ElementIdByLayerName) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, N.text)) return;
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) {
    if (Report && g_ReleaseConsole) g_ReleaseConsole->Output("%s() - specified tilemap not found\n", N.text);
    return;
  }
  // The kind is checked after the look-up by name, not during it. If the element returned for the
  // layer's name is of another kind, the result stays -1 and no further element is tried.
  CLayerElementBase* e = Layer_FindElementByName(layer, layer->m_name);
  if (e && e->m_kind == E::kKind) SetReal(result, e->m_id);
}

// Here the script passes the element's name as the second argument, while ElementIdByLayerName
// uses the name of the layer itself. A missing layer, an unknown name and an element of another
// kind all give -1 without a message.
TESSARO_BUILTIN(F_LayerSpriteGetId) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "layer_sprite_get_id")) return;
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) return;
  CLayerElementBase* e = Layer_FindElementByName(layer, Arg_GetString(args, 1));
  if (e && e->m_kind == LAYER_ELEMENT_SPRITE) SetReal(result, e->m_id);
}

// Adds a made element to the layer; its run-time part is built now only in
// the current room.
int32_t AddMade(CRoom* room, CLayer* layer, CLayerElementBase* e) {
  return Layer_AddElement(room, layer, e, room == g_RunRoom);
}

// ---------------------------------------------------------------------------
// Background elements

TESSARO_BUILTIN(F_LayerBackgroundCreate) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, "layer_background_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  // The layer is checked before anything is allocated, so this return has nothing to free. The
  // sprite, tile and tilemap creators follow the same order.
  if (!layer) {
    Error_Report("layer_background_create() - could not find specified layer in current room");
    return;
  }
  auto* e = static_cast<CLayerBackgroundElement*>(Layer_NewElement(LAYER_ELEMENT_BACKGROUND));
  auto* b = new LayerBackground();
  b->spriteIndex = Arg_GetInt32(args, 1);
  b->blend = 0xFFFFFFFFu;
  b->imageSpeed = 1.0f;
  // The element holds its background through a plain pointer, so one that it already has must be
  // deleted before the pointer is replaced, or it would leak. Deleting null does nothing.
  delete e->m_background;
  e->m_background = b;
  SetReal(result, AddMade(room, layer, e));
}

// Folds two cases into one null: the id names no background element, or the element has no
// background attached. The getters and setters below therefore need a single test.
LayerBackground* BackgroundArg(const RValue* args) {
  auto* e = ElementArg<CLayerBackgroundElement>(args, 0);
  return e ? e->m_background : nullptr;
}

// Makes a getter for one background field with three possible outcomes. For
// layer_background_get_xscale, a wrong argument count gives -1, an id without a background gives
// the default 1, and otherwise the field is returned. Signed selects how a 32-bit value is turned
// into a number.
template <Name N, auto M, int Default, bool Signed = false>
TESSARO_BUILTIN(BackgroundGet) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, N.text)) return;
  SetReal(result, Default);
  LayerBackground* b = BackgroundArg(args);
  if (!b) return;
  // Reads the 32 bits as a signed number. The blend 0xFFFFFFFF that layer_background_create stores
  // comes back as -1, where ToReal on an unsigned field would give 4294967295.
  if constexpr (Signed) SetReal(result, static_cast<int32_t>(b->*M));
  else SetReal(result, ToReal(b->*M));
}

// Makes a setter for one background field. The field's type is taken from the member pointer and
// picks the ReadArg specialisation, so a field of a new type needs a specialisation of its own.
// The result stays -1 even when the field was written.
template <Name N, auto M>
TESSARO_BUILTIN(BackgroundSet) {
  using T = typename MemberOf<decltype(M)>::Type;
  SetReal(result, -1);
  if (!ArgsOk(argc, 2, N.text)) return;
  if (LayerBackground* b = BackgroundArg(args)) b->*M = ReadArg<T>(args, 1);
}

// ---------------------------------------------------------------------------
// Sprite elements

TESSARO_BUILTIN(F_LayerSpriteCreate) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 4, "layer_sprite_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (!layer) {
    Error_Report("layer_sprite_create() - could not find specified layer in current room\n");
    return;
  }
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
  const int32_t sprite = Arg_GetInt32(args, 3);
  auto* e = static_cast<CLayerSpriteElement*>(Layer_NewElement(LAYER_ELEMENT_SPRITE));
  // Only the sprite and the position come from the script. The remaining fields keep what
  // Layer_NewElement gave them.
  e->m_spriteIndex = sprite;
  e->m_x = x;
  e->m_y = y;
  SetReal(result, AddMade(room, layer, e));
}

// ---------------------------------------------------------------------------
// Tile elements

TESSARO_BUILTIN(F_LayerTileCreate) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 8, "layer_tile_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  // A missing layer is only a console message here, while the background, sprite and tilemap
  // creators call Error_Report.
  if (!layer) return Warn("layer_tile_create() - could not find specified layer in current room\n");
  auto* e = static_cast<CLayerTileElement*>(Layer_NewElement(LAYER_ELEMENT_TILE));
  e->m_x = Arg_GetFloat(args, 1);
  e->m_y = Arg_GetFloat(args, 2);
  e->m_spriteIndex = Arg_GetInt32(args, 3);
  e->m_srcLeft = Arg_GetInt32(args, 4);
  e->m_srcTop = Arg_GetInt32(args, 5);
  e->m_width = Arg_GetInt32(args, 6);
  e->m_height = Arg_GetInt32(args, 7);
  e->m_visible = true;
  SetReal(result, AddMade(room, layer, e));
}

TESSARO_BUILTIN(F_LayerTileExists) {
  SetReal(result, 0);
  if (argc != 1 && argc != 2) {
    Error_Report("layer_tile_exists() - takes one or two parameters");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  // With one argument it is an element id searched for in the whole target room, and the kind
  // isn't compared. With two, the first names a layer by name or id, the second is the element id
  // within it, and the element must be a tile.
  if (argc == 1) {
    if (Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr)) SetReal(result, 1);
    return;
  }
  CLayer* layer = LayerArg(room, args, 0);
  // A missing layer counts as a missing element: the answer is 0 and nothing is reported.
  CLayerElementBase* e = layer ? Layer_FindElementInLayer(layer, Arg_GetInt32(args, 1)) : nullptr;
  if (e && e->m_kind == LAYER_ELEMENT_TILE) SetReal(result, 1);
}

// Replaces all four values of the source region at once, in the order left, top, width, height.
// layer_tile_get_region returns them in the same order, so its items can be passed straight back.
TESSARO_BUILTIN(F_LayerTileRegion) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 5, "layer_tile_region")) return;
  auto* e = ElementArg<CLayerTileElement>(args, 0);
  if (!e) return;
  e->m_srcLeft = Arg_GetInt32(args, 1);
  e->m_srcTop = Arg_GetInt32(args, 2);
  e->m_width = Arg_GetInt32(args, 3);
  e->m_height = Arg_GetInt32(args, 4);
}

TESSARO_BUILTIN(F_LayerTileGetRegion) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 1, "layer_tile_get_region")) return;
  auto* e = ElementArg<CLayerTileElement>(args, 0);
  // Without a tile the result is the number -1, not an empty array, so a script has to tell the
  // two apart before indexing.
  if (!e) return;
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, nullptr);
  // The array must have its four slots before the loop writes to m_items directly.
  Array_Resize(a, 4);
  const int32_t region[4] = {e->m_srcLeft, e->m_srcTop, e->m_width, e->m_height};
  for (int i = 0; i < 4; ++i) RValue_SetReal(&a->m_items[i], region[i]);
}

TESSARO_BUILTIN(F_LayerTileVisible) {
  SetReal(result, -1);
  if (!QuotedArgsOk(argc, 2, "layer_tile_visible")) return;
  // The argument is read as a float and compared with zero, so 0.5 and -1 both show the tile and
  // only zero hides it.
  if (auto* e = ElementArg<CLayerTileElement>(args, 0)) e->m_visible = Arg_GetFloat(args, 1) != 0.0f;
}

TESSARO_BUILTIN(F_LayerTileBlend) {
  SetReal(result, -1);
  if (!QuotedArgsOk(argc, 2, "layer_tile_blend")) return;
  auto* e = ElementArg<CLayerTileElement>(args, 0);
  if (!e) return;
  // A float holds whole numbers exactly up to 16777216, so each colour from 0 to 0xFFFFFF arrives
  // unchanged. The range test that follows is needed because converting a float outside the 64-bit
  // range is undefined in C++. A NaN fails both comparisons and becomes 0 as well.
  const float colour = Arg_GetFloat(args, 1);
  // Truncated toward zero to 64 bits, of which the low 32 are kept; a value
  // outside the 64-bit range keeps nothing.
  const int64_t wide = colour > -9.2233720368547758e18f && colour < 9.2233720368547758e18f
                           ? static_cast<int64_t>(colour)
                           : 0;
  // The narrowing is modulo 2 to the power 32: -1 becomes 0xFFFFFFFF, and 4294967296 becomes 0.
  e->m_blend = static_cast<uint32_t>(wide);
}

// ---------------------------------------------------------------------------
// Tilemap elements

TESSARO_BUILTIN(F_LayerTilemapCreate) {
  SetReal(result, -1);
  if (!ArgsOk(argc, 6, "layer_tilemap_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (!layer) {
    Error_Report("layer_tilemap_create() - could not find specified layer in current room\n");
    return;
  }
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
  const int32_t tileset = Arg_GetInt32(args, 3);
  const int32_t width = Arg_GetInt32(args, 4), height = Arg_GetInt32(args, 5);
  // The product is formed in 64 bits because two valid 32-bit sizes can overflow: 65536 by 65536
  // is 4294967296, which doesn't fit an int32_t and could slip past the limit. Zero is accepted
  // for either side.
  if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > TILEMAP_MAX_CELLS) {
    Error_Report("layer_tilemap_create() - tilemap size out of range");
    return;
  }
  auto* e = static_cast<CLayerTilemapElement*>(Layer_NewElement(LAYER_ELEMENT_TILEMAP));
  e->m_tileSet = tileset;
  e->m_x = x;
  e->m_y = y;
  e->m_width = width;
  e->m_height = height;
  // A tilemap with a zero side is still created and added, but gets no cell array, so code that
  // reads m_cells must respect the width and height.
  if (width > 0 && height > 0) {
    // The closing parentheses set each cell to zero; without them the cells would hold
    // indeterminate values. m_cellsOwned is set together with the pointer to mark the array as
    // belonging to this element.
    e->m_cells = new uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]();
    e->m_cellsOwned = true;
  }
  e->m_mask = 0x7FFFFFFFu;
  SetReal(result, AddMade(room, layer, e));
}

using B = LayerBackground;
using S = CLayerSpriteElement;
using Ti = CLayerTileElement;
using Tm = CLayerTilemapElement;
// Shortens the tile rows below. It makes CheckCount use QuotedArgsOk, so that the generated tile
// routines word a wrong count like the handwritten ones that call QuotedArgsOk themselves.
constexpr Quote kQ = Quote::kQuoted;

// Each row holds the script name, the routine and an argument count. The count equals the one the
// routine checks, except for layer_tile_exists, which takes one or two. The name inside the
// template arguments is separate and appears only in messages: layer_background_change shares its
// routine with layer_background_sprite and reports under that name. Getter defaults differ by
// field: -1 for sprite and image index, 1 for scales and background visibility, 0 for the rest,
// tile visibility included.
constexpr BuiltinRow kElementRows[] = {
    {"layer_get_element_type", &F_LayerGetElementType, 1},
    {"layer_get_element_layer", &F_LayerGetElementLayer, 1},
    {"layer_element_move", &F_LayerElementMove, 2},
    {"layer_instance_get_instance", &F_LayerInstanceGetInstance, 1},
    // Backgrounds.
    {"layer_background_get_id", &ElementIdByLayerName<"layer_background_get_id", CLayerBackgroundElement, false>, 1},
    {"layer_background_exists", &ElementExists<"layer_background_exists", CLayerBackgroundElement, false>, 2},
    {"layer_background_create", &F_LayerBackgroundCreate, 2},
    {"layer_background_destroy", &ElementDestroy<"layer_background_destroy">, 1},
    {"layer_background_visible", &BackgroundSet<"layer_background_visible", &B::visible>, 2},
    {"layer_background_change", &BackgroundSet<"layer_background_sprite", &B::spriteIndex>, 2},
    {"layer_background_sprite", &BackgroundSet<"layer_background_sprite", &B::spriteIndex>, 2},
    {"layer_background_htiled", &BackgroundSet<"layer_background_htiled", &B::tiledX>, 2},
    {"layer_background_vtiled", &BackgroundSet<"layer_background_vtiled", &B::tiledY>, 2},
    {"layer_background_stretch", &BackgroundSet<"layer_background_stretch", &B::stretch>, 2},
    {"layer_background_yscale", &BackgroundSet<"layer_background_yscale", &B::yscale>, 2},
    {"layer_background_xscale", &BackgroundSet<"layer_background_xscale", &B::xscale>, 2},
    {"layer_background_blend", &BackgroundSet<"layer_background_blend", &B::blend>, 2},
    {"layer_background_alpha", &BackgroundSet<"layer_background_alpha", &B::alpha>, 2},
    {"layer_background_index", &BackgroundSet<"layer_background_index", &B::imageIndex>, 2},
    {"layer_background_speed", &BackgroundSet<"layer_background_speed", &B::imageSpeed>, 2},
    {"layer_background_get_visible", &BackgroundGet<"layer_background_get_visible", &B::visible, 1>, 1},
    {"layer_background_get_sprite", &BackgroundGet<"layer_background_get_sprite", &B::spriteIndex, -1>, 1},
    {"layer_background_get_htiled", &BackgroundGet<"layer_background_get_htiled", &B::tiledX, 0>, 1},
    {"layer_background_get_vtiled", &BackgroundGet<"layer_background_get_vtiled", &B::tiledY, 0>, 1},
    {"layer_background_get_stretch", &BackgroundGet<"layer_background_get_stretch", &B::stretch, 0>, 1},
    {"layer_background_get_yscale", &BackgroundGet<"layer_background_get_yscale", &B::yscale, 1>, 1},
    {"layer_background_get_xscale", &BackgroundGet<"layer_background_get_xscale", &B::xscale, 1>, 1},
    {"layer_background_get_blend", &BackgroundGet<"layer_background_get_blend", &B::blend, 0, true>, 1},
    {"layer_background_get_alpha", &BackgroundGet<"layer_background_get_alpha", &B::alpha, 0>, 1},
    {"layer_background_get_index", &BackgroundGet<"layer_background_get_index", &B::imageIndex, -1>, 1},
    {"layer_background_get_speed", &BackgroundGet<"layer_background_get_speed", &B::imageSpeed, 0>, 1},
    // Sprites.
    {"layer_sprite_get_id", &F_LayerSpriteGetId, 2},
    {"layer_sprite_exists", &ElementExists<"layer_sprite_exists", S, false>, 2},
    {"layer_sprite_create", &F_LayerSpriteCreate, 4},
    {"layer_sprite_destroy", &ElementDestroy<"layer_sprite_destroy">, 1},
    {"layer_sprite_change", &ElementSet<"layer_sprite_change", &S::m_spriteIndex>, 2},
    {"layer_sprite_index", &ElementSet<"layer_sprite_index", &S::m_imageIndex>, 2},
    {"layer_sprite_speed", &ElementSet<"layer_sprite_speed", &S::m_imageSpeed>, 2},
    {"layer_sprite_xscale", &ElementSet<"layer_sprite_xscale", &S::m_xscale>, 2},
    {"layer_sprite_yscale", &ElementSet<"layer_sprite_yscale", &S::m_yscale>, 2},
    {"layer_sprite_angle", &ElementSet<"layer_sprite_angle", &S::m_angle>, 2},
    {"layer_sprite_blend", &ElementSet<"layer_sprite_blend", &S::m_blend>, 2},
    {"layer_sprite_alpha", &ElementSet<"layer_sprite_alpha", &S::m_alpha>, 2},
    {"layer_sprite_x", &ElementSet<"layer_sprite_x", &S::m_x>, 2},
    {"layer_sprite_y", &ElementSet<"layer_sprite_y", &S::m_y>, 2},
    {"layer_sprite_get_sprite", &ElementGet<"layer_sprite_get_sprite", &S::m_spriteIndex, -1>, 1},
    {"layer_sprite_get_index", &ElementGet<"layer_sprite_get_index", &S::m_imageIndex, -1>, 1},
    {"layer_sprite_get_speed", &ElementGet<"layer_sprite_get_speed", &S::m_imageSpeed, 0>, 1},
    {"layer_sprite_get_xscale", &ElementGet<"layer_sprite_get_xscale", &S::m_xscale, 1>, 1},
    {"layer_sprite_get_yscale", &ElementGet<"layer_sprite_get_yscale", &S::m_yscale, 1>, 1},
    {"layer_sprite_get_angle", &ElementGet<"layer_sprite_get_angle", &S::m_angle, 0>, 1},
    {"layer_sprite_get_blend", &ElementGet<"layer_sprite_get_blend", &S::m_blend, 0>, 1},
    {"layer_sprite_get_alpha", &ElementGet<"layer_sprite_get_alpha", &S::m_alpha, 0>, 1},
    {"layer_sprite_get_x", &ElementGet<"layer_sprite_get_x", &S::m_x, 0>, 1},
    {"layer_sprite_get_y", &ElementGet<"layer_sprite_get_y", &S::m_y, 0>, 1},
    // Tiles.
    {"layer_tile_exists", &F_LayerTileExists, 2},
    {"layer_tile_create", &F_LayerTileCreate, 8},
    {"layer_tile_destroy", &ElementDestroy<"layer_tile_destroy">, 1},
    {"layer_tile_change", &ElementSet<"layer_tile_change", &Ti::m_spriteIndex, kQ>, 2},
    {"layer_tile_xscale", &ElementSet<"layer_tile_xscale", &Ti::m_xscale, kQ>, 2},
    {"layer_tile_yscale", &ElementSet<"layer_tile_yscale", &Ti::m_yscale, kQ>, 2},
    {"layer_tile_blend", &F_LayerTileBlend, 2},
    {"layer_tile_alpha", &ElementSet<"layer_tile_alpha", &Ti::m_alpha, kQ>, 2},
    {"layer_tile_x", &ElementSet<"layer_tile_x", &Ti::m_x, kQ>, 2},
    {"layer_tile_y", &ElementSet<"layer_tile_y", &Ti::m_y, kQ>, 2},
    {"layer_tile_region", &F_LayerTileRegion, 5},
    {"layer_tile_visible", &F_LayerTileVisible, 2},
    {"layer_tile_get_sprite", &ElementGet<"layer_tile_get_sprite", &Ti::m_spriteIndex, -1, kQ>, 1},
    {"layer_tile_get_xscale", &ElementGet<"layer_tile_get_xscale", &Ti::m_xscale, 1, kQ>, 1},
    {"layer_tile_get_yscale", &ElementGet<"layer_tile_get_yscale", &Ti::m_yscale, 1, kQ>, 1},
    {"layer_tile_get_blend", &ElementGet<"layer_tile_get_blend", &Ti::m_blend, 0, kQ>, 1},
    {"layer_tile_get_alpha", &ElementGet<"layer_tile_get_alpha", &Ti::m_alpha, 0, kQ>, 1},
    {"layer_tile_get_x", &ElementGet<"layer_tile_get_x", &Ti::m_x, 0, kQ>, 1},
    {"layer_tile_get_y", &ElementGet<"layer_tile_get_y", &Ti::m_y, 0, kQ>, 1},
    {"layer_tile_get_region", &F_LayerTileGetRegion, 1},
    {"layer_tile_get_visible", &ElementGet<"layer_tile_get_visible", &Ti::m_visible, 0, kQ>, 1},
    // Tilemaps on layers.
    {"layer_tilemap_get_id", &ElementIdByLayerName<"layer_tilemap_get_id", Tm, true>, 1},
    {"layer_tilemap_exists", &ElementExists<"layer_tilemap_exists", Tm, true>, 2},
    {"layer_tilemap_create", &F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", &ElementDestroy<"layer_tilemap_destroy">, 1},
};

}  // namespace

// The routines and the table sit in an unnamed namespace, so this function is how other source
// files get them registered.
void ElementRows_Add() { Function_AddRows(kElementRows); }

}  // namespace layerfn
