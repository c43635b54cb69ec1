// The gpu_* built-ins over the requested render and sampler states, the state
// stack and its ds-map form, draw_flush and draw_texture_flush; and
// D3D_RegisterFunctions, which registers them with the matrix and legacy 3D
// families.
#include <cstdio>
#include <cstring>
#include <utility>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Textures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Platform/GameData.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"

namespace {


// The keys of the ds-map form of the state.
struct StateKey {
  // In kRenderKeys this is the whole map key. In kSamplerKeys it is only a prefix, and the sampler
  // number follows it, as in "magfilter0".
  const char* key;
  // The state's index for GPUState_GetRenderState or GPUState_GetSamplerState, depending on which
  // table the row is in. The getter and setter tables use the same numbers, so 12 is blendenable
  // in all of them.
  int index;
  // True when the 32-bit state word holds a float's bit pattern, so it must go through BitsFloat
  // and FloatBits instead of an integer conversion.
  bool isFloat;
};
// gpu_get_state writes these keys and gpu_set_state matches them exactly, so a renamed key is no
// longer recognised in a map that was filled under the old name.
constexpr StateKey kRenderKeys[18] = {
    {"blendenable", 12, false},   {"ztestenable", 1, false},     {"zfunc", 9, false},
    {"zwriteenable", 4, false},   {"fogenable", 13, false},      {"fogcolor", 15, false},
    {"fogstart", 17, true},       {"fogend", 18, true},          {"cullmode", 8, false},
    {"srcblend", 6, false},       {"destblend", 7, false},       {"srcblendalpha", 34, false},
    {"destblendalpha", 35, false}, {"sepalphaenable", 33, false}, {"colorwriteenable", 24, false},
    {"alphatestenable", 5, false}, {"alphatestref", 10, false},  {"alphatestfunc", 11, false},
};
// No key here is the beginning of another one. SetStateEntry depends on that, because it settles
// on the first prefix that matches.
constexpr StateKey kSamplerKeys[10] = {
    {"magfilter", 0, false}, {"minfilter", 1, false}, {"mipfilter", 4, false}, {"addressu", 2, false},
    {"addressv", 3, false},  {"mipmip", 5, true},     {"maxmip", 6, true},     {"mipbias", 7, true},
    {"maxaniso", 8, false},  {"mipenable", 9, false},
};

// Copies the bytes instead of casting pointers, which would break the aliasing rules. 1.0f gives
// 0x3F800000.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
// The inverse of FloatBits: 0x3F800000 gives 1.0f again.
float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
// Integer words are read as unsigned, so 0xFF000000 becomes 4278190080 and not a negative number.
// StateWord turns either form back into the same word.
double StateValue(uint32_t bits, bool isFloat) { return isFloat ? BitsFloat(bits) : static_cast<double>(bits); }
// A script number as a state word: floats by their pattern, integers as
// their low 32 bits (an unsigned number above 2^31 keeps its bits).
uint32_t StateWord(const RValue* v, bool isFloat) {
  const double d = RValue_ToReal(v);
  if (isFloat) return FloatBits(static_cast<float>(d));
  // Only NaN differs from itself. The limits lie just inside the int64_t range (about 9.22e18),
  // since converting a double outside that range is undefined; such values give 0.
  if (!(d == d) || d >= 9.2e18 || d <= -9.2e18) return 0;
  // The fraction is dropped first, then the high half: 2.9 gives 2, -1 gives 0xFFFFFFFF and
  // 4278190080 gives 0xFF000000.
  return static_cast<uint32_t>(static_cast<int64_t>(d));
}

// The number of values listed becomes the array's length, and they keep the order in which they
// are listed. They pass through float, so this suits small integers such as blend factors and mask
// bits, not full 32-bit words.
void ReturnReals(RValue* result, std::initializer_list<float> values) {
  Graphics_ReturnRealArray(result, values.begin(), static_cast<int>(values.size()));
}

// The range check for a stage that comes from script: 0 up to, but not including,
// GPU_SAMPLER_COUNT.
bool ValidStage(int stage) { return stage >= 0 && stage < GPU_SAMPLER_COUNT; }

// ---------------------------------------------------------------------------
// Getters.
enum GetKind { G_RS_BOOL, G_RS, G_SS_EQ1, G_SS_EQ0, G_SS, G_SS_FLOAT, G_BLENDMODE, G_BLEND_EXT, G_BLEND_SEP, G_COLOUR };
// One row for each simple getter. F_get is instantiated once per row and uses kind to choose how
// the state word becomes a script value.
struct Getter {
  const char* name;
  GetKind kind;
  // A render state index for the G_RS kinds and G_COLOUR, a sampler state index for the G_SS
  // kinds. The three blend kinds name their states in the code and leave this at 0.
  int state;
  int args;  // 0, or 1 for a stage
  // What the script gets when the argument count is wrong or the stage is out of range.
  double initial;
  const char* message;
};
// Position matters: GPUState_RegisterFunctions registers rows 0 to 3, then gpu_get_fog, then the
// rest. A row inserted among the first four shifts that split.
constexpr Getter kGetters[] = {
    {"gpu_get_blendenable", G_RS_BOOL, 12, 0, 0, "gpu_get_blendenable() - shouldn't take any arguments"},
    {"gpu_get_ztestenable", G_RS_BOOL, 1, 0, 0, "gpu_get_ztestenable() - shouldn't take any arguments"},
    {"gpu_get_zfunc", G_RS, 9, 0, 0, "gpu_get_zfunc() - shouldn't take any arguments"},
    {"gpu_get_zwriteenable", G_RS_BOOL, 4, 0, 0, "gpu_get_zwriteenable() - shouldn't take any arguments"},
    {"gpu_get_cullmode", G_RS, 8, 0, 0, "gpu_get_cullmode() - shouldn't take any arguments"},
    {"gpu_get_blendmode", G_BLENDMODE, 0, 0, -1, "gpu_get_blendmode() - shouldn't take any arguments"},
    {"gpu_get_blendmode_ext", G_BLEND_EXT, 0, 0, -1, "gpu_get_blendmode_ext() - shouldn't take any arguments"},
    {"gpu_get_blendmode_ext_sepalpha", G_BLEND_SEP, 0, 0, -1,
     "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments"},
    {"gpu_get_blendmode_src", G_RS, 6, 0, 0, "gpu_get_blendmode_src() - shouldn't take any arguments"},
    {"gpu_get_blendmode_dest", G_RS, 7, 0, 0, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
    {"gpu_get_blendmode_srcalpha", G_RS, 34, 0, 0, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
    {"gpu_get_blendmode_destalpha", G_RS, 35, 0, 0, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
    {"gpu_get_colorwriteenable", G_COLOUR, 24, 0, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
    {"gpu_get_colourwriteenable", G_COLOUR, 24, 0, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
    {"gpu_get_alphatestenable", G_RS_BOOL, 5, 0, 0, "gpu_get_alphatestenable() - shouldn't take any arguments"},
    {"gpu_get_alphatestref", G_RS, 10, 0, 0, "gpu_get_alphatestref() - shouldn't take any arguments"},
    {"gpu_get_texfilter", G_SS_EQ1, 0, 0, 0, "gpu_get_texfilter() - shouldn't take any arguments"},
    {"gpu_get_tex_filter", G_SS_EQ1, 0, 0, 0, "gpu_get_texfilter() - shouldn't take any arguments"},
    {"gpu_get_texfilter_ext", G_SS_EQ1, 0, 1, 0,
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {"gpu_get_tex_filter_ext", G_SS_EQ1, 0, 1, 0,
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {"gpu_get_texrepeat", G_SS_EQ0, 2, 0, 0, "gpu_get_texrepeat() - shouldn't take any arguments"},
    {"gpu_get_tex_repeat", G_SS_EQ0, 2, 0, 0, "gpu_get_texrepeat() - shouldn't take any arguments"},
    {"gpu_get_texrepeat_ext", G_SS_EQ0, 2, 1, 0,
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {"gpu_get_tex_repeat_ext", G_SS_EQ0, 2, 1, 0,
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {"gpu_get_tex_mip_filter", G_SS, 4, 0, -1, "gpu_get_texmipfilter() - shouldn't take any arguments"},
    {"gpu_get_tex_mip_filter_ext", G_SS, 4, 1, -1,
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {"gpu_get_tex_mip_bias", G_SS_FLOAT, 7, 0, -1, "gpu_get_texmipbias() - shouldn't take any parameters"},
    {"gpu_get_tex_mip_bias_ext", G_SS_FLOAT, 7, 1, -1,
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {"gpu_get_tex_min_mip", G_SS_FLOAT, 5, 0, -1, "gpu_get_texminmip() - shouldn't take any parameters"},
    {"gpu_get_tex_min_mip_ext", G_SS_FLOAT, 5, 1, -1,
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {"gpu_get_tex_max_mip", G_SS_FLOAT, 6, 0, -1, "gpu_get_texmaxmip() - shouldn't take any parameters"},
    {"gpu_get_tex_max_mip_ext", G_SS_FLOAT, 6, 1, -1, "gpu_get_texmaxmip_ext() - should take stage index"},
    {"gpu_get_tex_max_aniso", G_SS, 8, 0, -1, "gpu_get_texmaxaniso() - shouldn't take any parameters"},
    {"gpu_get_tex_max_aniso_ext", G_SS, 8, 1, -1, "gpu_get_texmaxaniso_ext() - should take stage index"},
    {"gpu_get_tex_mip_enable", G_SS, 9, 0, -1, "gpu_get_texmipenable() - shouldn't take any parameters"},
    {"gpu_get_tex_mip_enable_ext", G_SS, 9, 1, -1, "gpu_get_texmipenable_ext() - should take stage index"},
};

// Works the simple blend mode out from the source and destination factors, the reverse of kModes
// in F_set. Factors 5 and 2 give mode 1; a pair outside those four gives -1.
int BlendMode() {
  const uint32_t s = GPUState_GetRenderState(6), d = GPUState_GetRenderState(7);
  // A simple mode uses the same factors for colour and alpha, so a difference between the two
  // pairs means that no single mode describes the state. State 33 is not consulted: separate
  // factors 5, 6, 5, 6 still count as mode 0.
  if (s != GPUState_GetRenderState(34) || d != GPUState_GetRenderState(35)) return -1;
  if (s == 5 && d == 6) return 0;
  if (s == 5 && d == 2) return 1;
  if (s == 5 && d == 4) return 2;
  if (s == 1 && d == 4) return 3;
  return -1;
}

// The row index is a template argument, so every table row has a function of its own to register
// and needs no lookup by name at run time.
template <int I>
TESSARO_BUILTIN(F_get) {
  constexpr const Getter& g = kGetters[I];
  // Set before the checks, so that both early returns below leave the row's initial value as the
  // result.
  RValue_SetReal(result, g.initial);
  if (argc != g.args) {
    Error_Report("%s", g.message);
    return;
  }
  // The forms without a stage report sampler 0, even though their setters write every sampler.
  // After a call to an _ext setter the other samplers may differ from it.
  const int stage = g.args ? Arg_GetInt32(args, 0) : 0;
  // A stage out of range is not reported; the script just gets the initial value.
  if (!ValidStage(stage)) return;
  const uint32_t rs = GPUState_GetRenderState(g.state);
  const uint32_t ss = GPUState_GetSamplerState(stage, g.state);
  switch (g.kind) {
    case G_RS_BOOL: RValue_SetReal(result, rs != 0 ? 1.0 : 0.0); break;
    case G_RS: RValue_SetReal(result, rs); break;
    case G_SS_EQ1: RValue_SetReal(result, ss == 1 ? 1.0 : 0.0); break;
    // Sampler value 0 stands for repeat being on, the reverse of the script's boolean.
    // gpu_set_texrepeat(true) stores 0, and this turns it back into 1.
    case G_SS_EQ0: RValue_SetReal(result, ss == 0 ? 1.0 : 0.0); break;
    case G_SS: RValue_SetReal(result, ss); break;
    // The word is a bit pattern: 0xBF000000 is reported as -0.5, not as a large integer.
    case G_SS_FLOAT: RValue_SetReal(result, BitsFloat(ss)); break;
    case G_BLENDMODE: RValue_SetReal(result, BlendMode()); break;
    case G_BLEND_EXT:
      ReturnReals(result, {float(GPUState_GetRenderState(6)), float(GPUState_GetRenderState(7))});
      break;
    case G_BLEND_SEP:
      ReturnReals(result, {float(GPUState_GetRenderState(6)), float(GPUState_GetRenderState(7)),
                           float(GPUState_GetRenderState(34)), float(GPUState_GetRenderState(35))});
      break;
    case G_COLOUR:
      // Takes the mask apart from bit 0 up, in the order gpu_set_colourwriteenable puts it
      // together. Mask 5 gives 1, 0, 1, 0.
      ReturnReals(result, {float(rs & 1), float((rs >> 1) & 1), float((rs >> 2) & 1), float((rs >> 3) & 1)});
      break;
  }
}

// Gives enable, colour, start and end, the order gpu_set_fog accepts, so the array can be passed
// straight back to it.
TESSARO_BUILTIN(F_gpu_get_fog) {
  (void)argc, (void)args;
  // Doubles are used because a float cannot hold every 32-bit colour: 0xFF0000FF would be rounded
  // to 0xFF000100.
  const double v[4] = {GPUState_GetRenderState(13) != 0 ? 1.0 : 0.0, double(GPUState_GetRenderState(15)),
                       BitsFloat(GPUState_GetRenderState(17)), BitsFloat(GPUState_GetRenderState(18))};
  RefDynamicArrayOfRValue* a = Array_MakeIn(result, nullptr);
  // The array needs its four items before the loop below writes to them.
  Array_Resize(a, 4);
  for (int i = 0; i < 4; ++i) RValue_SetReal(&a->m_items[i], v[i]);
}

// ---------------------------------------------------------------------------
// Setters.
enum SetKind {
  S_RS_INT, S_RS_BOOL, S_FILTER, S_REPEAT, S_SS_INT, S_SS_FLOAT, S_ANISO, S_BLENDMODE,
};
// One row for each simple setter. F_set uses kind to choose how the argument is read and which
// states it goes to.
struct Setter {
  const char* name;
  SetKind kind;
  // Used by the S_RS, S_SS and S_ANISO kinds. S_FILTER, S_REPEAT and S_BLENDMODE write fixed
  // states in F_set, so changing this number in their rows has no effect.
  int state;
  int args;  // 1: value (every sampler for sampler kinds); 2: stage, value
  const char* message;
};
// Rows 0 to 3, rows 4 and 5, and the rows from 6 on are registered as separate ranges with other
// built-ins between them. Inserting a row before row 6 means adjusting the ranges in
// GPUState_RegisterFunctions.
constexpr Setter kSetters[] = {
    {"gpu_set_blendenable", S_RS_INT, 12, 1,
     "gpu_set_blendenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {"gpu_set_ztestenable", S_RS_INT, 1, 1,
     "gpu_set_ztestenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {"gpu_set_zfunc", S_RS_INT, 9, 1, "gpu_set_zfunc() - should be passed a single parameter"},
    {"gpu_set_zwriteenable", S_RS_BOOL, 4, 1,
     "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {"gpu_set_cullmode", S_RS_INT, 8, 1, "gpu_set_cullmode() - should be passed a single parameter"},
    {"gpu_set_blendmode", S_BLENDMODE, 0, 1, "gpu_set_blendmode() - should be passed a single parameter"},
    {"gpu_set_alphatestenable", S_RS_BOOL, 5, 1,
     "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {"gpu_set_alphatestref", S_RS_INT, 10, 1,
     "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
    {"gpu_set_texfilter", S_FILTER, 0, 1, "gpu_set_texfilter() - should be passed a single parameter"},
    {"gpu_set_tex_filter", S_FILTER, 0, 1, "gpu_set_texfilter() - should be passed a single parameter"},
    {"gpu_set_texfilter_ext", S_FILTER, 0, 2,
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {"gpu_set_tex_filter_ext", S_FILTER, 0, 2,
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {"gpu_set_texrepeat", S_REPEAT, 2, 1, "gpu_set_texrepeat() - should be passed a single parameter"},
    {"gpu_set_tex_repeat", S_REPEAT, 2, 1, "gpu_set_texrepeat() - should be passed a single parameter"},
    {"gpu_set_texrepeat_ext", S_REPEAT, 2, 2,
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {"gpu_set_tex_repeat_ext", S_REPEAT, 2, 2,
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {"gpu_set_tex_mip_filter", S_SS_INT, 4, 1, "gpu_set_texmipfilter() - should be passed a single parameter"},
    {"gpu_set_tex_mip_filter_ext", S_SS_INT, 4, 2,
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {"gpu_set_tex_mip_bias", S_SS_FLOAT, 7, 1, "gpu_set_texmipbias() - should be passed a single parameter"},
    {"gpu_set_tex_mip_bias_ext", S_SS_FLOAT, 7, 2,
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {"gpu_set_tex_min_mip", S_SS_FLOAT, 5, 1, "gpu_set_texminmip() - should be passed a single parameter"},
    {"gpu_set_tex_min_mip_ext", S_SS_FLOAT, 5, 2,
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {"gpu_set_tex_max_mip", S_SS_FLOAT, 6, 1, "gpu_set_texmaxmip() - should be passed a single parameter"},
    {"gpu_set_tex_max_mip_ext", S_SS_FLOAT, 6, 2,
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {"gpu_set_tex_max_aniso", S_ANISO, 8, 1, "gpu_set_texmaxaniso() - should be passed a single parameter"},
    {"gpu_set_tex_max_aniso_ext", S_ANISO, 8, 2,
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {"gpu_set_tex_mip_enable", S_SS_INT, 9, 1, "gpu_set_texmipenable() - should be passed a single parameter"},
    {"gpu_set_tex_mip_enable_ext", S_SS_INT, 9, 2,
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
};

// A negative stage means every sampler, and one past the end does nothing. Callers must therefore
// check a stage that came from script first, or a script's -1 would change all the samplers.
void SetSamplers(int stage, int state, uint32_t value) {
  if (stage < 0) {
    for (int s = 0; s < GPU_SAMPLER_COUNT; ++s) GPUState_SetSamplerState(s, state, value);
  } else if (ValidStage(stage)) {
    GPUState_SetSamplerState(stage, state, value);
  }
}

// Writes all five blend states together, so that no alpha factor or separate flag is left over
// from an earlier blend call.
void SetBlend(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate) {
  GPUState_SetRenderState(6, src);
  GPUState_SetRenderState(7, dest);
  GPUState_SetRenderState(34, srcAlpha);
  GPUState_SetRenderState(35, destAlpha);
  GPUState_SetRenderState(33, separate);
}

template <int I>
TESSARO_BUILTIN(F_set) {
  constexpr const Setter& s = kSetters[I];
  // Setters return -1 whether they succeed or not, so the result tells a script nothing about
  // failure.
  RValue_SetReal(result, -1.0);
  if (argc != s.args) {
    Error_Report("%s", s.message);
    return;
  }
  // The one-argument forms get -1, which SetSamplers takes as every sampler.
  const int stage = s.args == 2 ? Arg_GetInt32(args, 0) : -1;
  switch (s.kind) {
    // Negative numbers keep their bits: -1 is stored as 0xFFFFFFFF, which a G_RS getter then
    // reports as 4294967295. The enable rows of this kind store the number as given, and their
    // getters reduce it to 0 or 1.
    case S_RS_INT: GPUState_SetRenderState(s.state, static_cast<uint32_t>(Arg_GetInt32(args, 0))); break;
    case S_RS_BOOL: GPUState_SetRenderState(s.state, Arg_GetBool(args, 0) ? 1 : 0); break;
    case S_FILTER:
      // Only the _ext form is checked, since the -1 of the one-argument form is intended. The same
      // test guards the other sampler kinds.
      if (s.args == 2 && !ValidStage(stage)) break;
      // The value is always the last argument: index 0 in the one-argument form, index 1 after a
      // stage. Magnification (0) and minification (1) are set alike, so the getter needs to look
      // only at state 0.
      SetSamplers(stage, 0, Arg_GetBool(args, s.args - 1) ? 1 : 0);
      SetSamplers(stage, 1, Arg_GetBool(args, s.args - 1) ? 1 : 0);
      break;
    case S_REPEAT:
      if (s.args == 2 && !ValidStage(stage)) break;
      // Inverted, because 0 is the repeating address mode here. Both axes, states 2 and 3, get the
      // same value.
      SetSamplers(stage, 2, Arg_GetBool(args, s.args - 1) ? 0 : 1);
      SetSamplers(stage, 3, Arg_GetBool(args, s.args - 1) ? 0 : 1);
      break;
    case S_SS_INT:
      if (s.args == 2 && !ValidStage(stage)) break;
      SetSamplers(stage, s.state, static_cast<uint32_t>(Arg_GetInt32(args, s.args - 1)));
      break;
    case S_SS_FLOAT:
      if (s.args == 2 && !ValidStage(stage)) break;
      SetSamplers(stage, s.state, FloatBits(Arg_GetFloat(args, s.args - 1)));
      break;
    case S_ANISO: {
      const int v = Arg_GetInt32(args, s.args - 1);
      // Checked before the stage, so a bad value prints this line even when the stage is invalid
      // too. It goes to the console and not through Error_Report, and the old setting stays.
      if (v < 1 || v > 16) {
        g_ReleaseConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
        break;
      }
      if (s.args == 2 && !ValidStage(stage)) break;
      SetSamplers(stage, s.state, static_cast<uint32_t>(v));
      break;
    }
    case S_BLENDMODE: {
      // Source and destination factors for modes 0 to 3. BlendMode tests for the same four pairs,
      // so a change here needs the matching change there.
      static constexpr uint32_t kModes[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};
      int mode = Arg_GetInt32(args, 0);
      // Unknown modes fall back to mode 0: gpu_set_blendmode(7) sets factors 5 and 6, and
      // gpu_get_blendmode then gives 0.
      if (mode < 0 || mode > 3) mode = 0;
      SetBlend(kModes[mode][0], kModes[mode][1], kModes[mode][0], kModes[mode][1], 0);
      break;
    }
  }
}

// The values of a setter that takes n separate arguments or one array of n
// (at least n with atLeast); false after the report.
bool ReadValues(int32_t argc, RValue* args, int n, bool atLeast, const char* countMessage, const char* arrayMessage,
                const RValue** out) {
  // The callers pass 2 or 4 for n, so this form cannot be confused with the single array below.
  if (argc == n) {
    for (int i = 0; i < n; ++i) out[i] = &args[i];
    return true;
  }
  if (argc == 1) {
    const RefDynamicArrayOfRValue* a = args[0].Kind() == VALUE_ARRAY ? args[0].pArray : nullptr;
    // With atLeast, extra items are ignored, so a three-item array works for two values. Without
    // it the length must be exactly n.
    if (!a || (atLeast ? a->m_length < n : a->m_length != n)) {
      Error_Report("%s", arrayMessage);
      return false;
    }
    // These point into the array itself, so the caller must read them before anything resizes or
    // releases it.
    for (int i = 0; i < n; ++i) out[i] = &a->m_items[i];
    return true;
  }
  Error_Report("%s", countMessage);
  return false;
}

// Treats one value as a list of one argument, so array items are converted by the same rules as
// direct arguments.
int32_t IntOf(const RValue* v) { return Arg_GetInt32(v, 0); }

TESSARO_BUILTIN(F_gpu_set_fog) {
  RValue_SetReal(result, -1.0);
  const RValue* v[4];
  if (!ReadValues(argc, args, 4, false,
                  "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                  "gpu_set_fog() - invalid array (must be 4 values)", v))
    return;
  const int32_t enable = IntOf(v[0]);
  GPUState_SetRenderState(13, static_cast<uint32_t>(enable));
  // Turning fog off leaves the colour, start and end as they were, and the other three values are
  // not read.
  if (enable == 0) return;
  // Keeps the low 24 bits of the colour and forces the top byte to 255: 0x0000FF becomes
  // 0xFF0000FF. A colour read back by gpu_get_fog can be passed in again unchanged.
  GPUState_SetRenderState(15, (static_cast<uint32_t>(IntOf(v[1])) & 0x00FFFFFFu) | 0xFF000000u);
  GPUState_SetRenderState(17, FloatBits(Arg_GetFloat(v[2], 0)));
  GPUState_SetRenderState(18, FloatBits(Arg_GetFloat(v[3], 0)));
}

TESSARO_BUILTIN(F_gpu_set_blendmode_ext) {
  RValue_SetReal(result, -1.0);
  const RValue* v[2];
  if (!ReadValues(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                  "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v))
    return;
  const auto src = static_cast<uint32_t>(IntOf(v[0])), dest = static_cast<uint32_t>(IntOf(v[1]));
  // Alpha gets the same factors as colour, so gpu_get_blendmode can still recognise the pair: 5
  // and 2 read back as mode 1.
  SetBlend(src, dest, src, dest, 0);
}

TESSARO_BUILTIN(F_gpu_set_blendmode_ext_sepalpha) {
  RValue_SetReal(result, -1.0);
  const RValue* v[4];
  if (!ReadValues(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                  "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v))
    return;
  // The order is source, destination, source alpha, destination alpha, as
  // gpu_get_blendmode_ext_sepalpha returns them. The final 1 turns separate alpha on.
  SetBlend(static_cast<uint32_t>(IntOf(v[0])), static_cast<uint32_t>(IntOf(v[1])), static_cast<uint32_t>(IntOf(v[2])),
           static_cast<uint32_t>(IntOf(v[3])), 1);
}

TESSARO_BUILTIN(F_gpu_set_colourwriteenable) {
  RValue_SetReal(result, -1.0);
  const RValue* v[4];
  if (!ReadValues(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                  "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v))
    return;
  uint32_t mask = 0;
  for (int i = 0; i < 4; ++i)
    if (RValue_ToReal(v[i]) != 0.0) mask |= 1u << i;
  GPUState_SetRenderState(24, mask);
}

TESSARO_BUILTIN(F_gpu_push_state) {
  (void)result, (void)argc, (void)args;
  GPUState_Push();
}

TESSARO_BUILTIN(F_gpu_pop_state) {
  (void)result, (void)argc, (void)args;
  GPUState_Pop();
}

// The key is given a defined kind before it receives the string, and is cleared once the map has
// taken the entry. The value is a plain real and holds nothing to release.
void AddReal(CDS_Map* map, const char* key, double value) {
  RValue k, v;
  RValue_SetUndefined(&k);
  RValue_SetString(&k, key);
  RValue_SetReal(&v, value);
  map->Add(&k, &v);
  RValue_Clear(&k);
}

// Each call creates a new map and nothing here destroys it, so the script has to. The lock covers
// both creation and filling, which keeps other users of the lock from seeing a half-filled map.
TESSARO_BUILTIN(F_gpu_get_state) {
  (void)argc, (void)args;
  DsMutexScope lock;
  const int32_t index = DsMap_Create();
  RValue_SetReal(result, index);
  CDS_Map* map = DS_Map(index);
  if (!map) return;
  for (const StateKey& k : kRenderKeys) AddReal(map, k.key, StateValue(GPUState_GetRenderState(k.index), k.isFloat));
  char key[32];
  for (const StateKey& k : kSamplerKeys)
    for (int s = 0; s < GPU_SAMPLER_COUNT; ++s) {
      // Gives keys such as "addressu3". The longest prefix has nine characters, so the buffer has
      // ample room for the number.
      std::snprintf(key, sizeof key, "%s%d", k.key, s);
      AddReal(map, key, StateValue(GPUState_GetSamplerState(s, k.index), k.isFloat));
    }
}

// The sampler number after a prefix: false unless it is all decimal digits.
bool SamplerNumber(const char* text, int* out) {
  // A bare prefix such as "magfilter" names no sampler.
  if (!*text) return false;
  long n = 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
    // Stops adding digits once n reaches 1000, so a long number cannot overflow: "12345" ends as
    // 1234. The loop still checks the remaining characters, so "12345x" is refused.
    if (n < 1000) n = n * 10 + (*text - '0');
  }
  *out = static_cast<int>(n);
  return true;
}

// Applies one map entry. Entries with unknown or non-string keys are skipped silently, so a map
// may hold other data, and one with only a few state keys changes only those states.
void SetStateEntry(const DsMapEntry* e) {
  if (e->key.Kind() != VALUE_STRING) return;
  const char* key = RValue_GetString(&e->key);
  if (!key) return;
  for (const StateKey& k : kRenderKeys)
    if (std::strcmp(key, k.key) == 0) {
      GPUState_SetRenderState(k.index, StateWord(&e->value, k.isFloat));
      return;
    }
  for (const StateKey& k : kSamplerKeys) {
    const size_t n = std::strlen(k.key);
    // For "addressu3" the row with prefix "addressu" matches, the rest reads as sampler 3, and
    // state 2 of that sampler is set.
    if (std::strncmp(key, k.key, n) != 0) continue;
    int sampler = -1;
    if (SamplerNumber(key + n, &sampler) && ValidStage(sampler))
      GPUState_SetSamplerState(sampler, k.index, StateWord(&e->value, k.isFloat));
    // Ends the search even when the number was unusable, since no other prefix can match the same
    // key.
    return;
  }
}

TESSARO_BUILTIN(F_gpu_set_state) {
  RValue_SetReal(result, -1.0);
  if (argc != 1) {
    Error_Report("gpu_set_state() - wrong number of arguments - should take ds_map");
    return;
  }
  // Carries the outcome out of the locked block, so that the report can wait until after it.
  bool found = false;
  {
    DsMutexScope lock;
    if (CDS_Map* map = DsMap_Get(Arg_GetInt32(args, 0))) {
      found = true;
      // The map is only read, so the script still owns it and can apply it again.
      for (CDS_Map::Node* n = map->FirstNode(); n; n = map->NextNode(n)) SetStateEntry(&n->entry);
    }
  }
  // Reported once the lock is released: a report may run script code.
  if (!found) Error_Report("gpu_set_state() - ds_map index is invalid");
}

TESSARO_BUILTIN(F_draw_flush) {
  (void)argc, (void)args;
  GR_FlushBatch();
  RValue_SetReal(result, 0.0);
}

TESSARO_BUILTIN(F_draw_texture_flush) {
  (void)argc, (void)args;
  // The batch goes first, because its waiting vertices may still use the textures that are about
  // to be flushed.
  GR_FlushBatch();
  GR_Texture_FlushAll(false);
  if (g_LayerMode && !g_DebugMode) Debug_QueueMessage(4, "Flushed all textures");
  RValue_SetReal(result, 0.0);
}

TESSARO_BUILTIN(F_draw_enable_alphablend) {
  (void)result, (void)argc;
  // Writes the same state as gpu_set_blendenable. Registered outside layer mode, where the gpu_*
  // rows are not.
  GPUState_SetRenderState(12, static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}

// Rows [B, E) of the setter or getter table, in order.
template <size_t B, size_t... I>
void AddSetterRows(std::index_sequence<I...>) {
  (Function_Add(kSetters[B + I].name, F_set<B + I>, kSetters[B + I].args), ...);
}
// Registers the half-open range from B to E: AddSetters<4, 6> makes the indices 0 and 1 and so
// adds rows 4 and 5. The comma fold keeps them in table order.
template <size_t B, size_t E>
void AddSetters() {
  AddSetterRows<B>(std::make_index_sequence<E - B>());
}
template <size_t B, size_t... I>
void AddGetterRows(std::index_sequence<I...>) {
  (Function_Add(kGetters[B + I].name, F_get<B + I>, kGetters[B + I].args), ...);
}
// The getter counterpart of AddSetters, with the same half-open range.
template <size_t B, size_t E>
void AddGetters() {
  AddGetterRows<B>(std::make_index_sequence<E - B>());
}

}  // namespace

// The ranges must meet without gaps or overlaps, or a row would be left out or added twice. The
// calls between them add the built-ins that need code of their own.
void GPUState_RegisterFunctions() {
  constexpr size_t kSetterCount = sizeof kSetters / sizeof kSetters[0];
  constexpr size_t kGetterCount = sizeof kGetters / sizeof kGetters[0];
  AddSetters<0, 4>();  // blendenable .. zwriteenable
  // Registered with -1 because it accepts four values or one array; ReadValues checks the count
  // instead.
  Function_Add("gpu_set_fog", F_gpu_set_fog, -1);
  AddSetters<4, 6>();  // cullmode, blendmode
  Function_Add("gpu_set_blendmode_ext", F_gpu_set_blendmode_ext, -1);
  Function_Add("gpu_set_blendmode_ext_sepalpha", F_gpu_set_blendmode_ext_sepalpha, -1);
  // Both spellings share one function, so its messages use the second spelling for either.
  Function_Add("gpu_set_colorwriteenable", F_gpu_set_colourwriteenable, -1);
  Function_Add("gpu_set_colourwriteenable", F_gpu_set_colourwriteenable, -1);
  // The end comes from the table's size, so rows appended to kSetters are registered without a
  // change here. The getters below work the same way.
  AddSetters<6, kSetterCount>();
  AddGetters<0, 4>();  // blendenable .. zwriteenable
  Function_Add("gpu_get_fog", F_gpu_get_fog, 0);
  AddGetters<4, kGetterCount>();
  Function_Add("gpu_push_state", F_gpu_push_state, 0);
  Function_Add("gpu_pop_state", F_gpu_pop_state, 0);
  Function_Add("gpu_get_state", F_gpu_get_state, 0);
  Function_Add("gpu_set_state", F_gpu_set_state, 1);
}

void D3D_RegisterFunctions() {
  // g_LayerMode must have its final value before this runs, because it decides which names exist:
  // the legacy 3D rows and alpha blend names without it, the matrix stack, gpu_* and light rows
  // with it.
  if (!g_LayerMode) {
    Legacy3D_RegisterFunctions();
    Function_Add("Qubo_EnableAlphaBlend", F_draw_enable_alphablend, 1);
    Function_Add("draw_enable_alphablend", F_draw_enable_alphablend, 1);
  }
  Matrix_RegisterFunctions();
  Function_Add("draw_texture_flush", F_draw_texture_flush, 0);
  Function_Add("draw_flush", F_draw_flush, 0);
  if (g_LayerMode) {
    // Registration also resets drawing state here: the draw colour starts with every bit set,
    // which is opaque white.
    g_DrawState.colour = 0xFFFFFFFFu;
    MatrixStack_RegisterFunctions();
    GPUState_RegisterFunctions();
    Legacy3D_RegisterLightFunctions();
  }
}
