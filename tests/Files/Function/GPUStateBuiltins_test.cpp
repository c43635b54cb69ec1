// The gpu_* built-ins over the requested render and sampler states.
#include <cstring>
#include <thread>

#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "tests/Files/Function/GPUBuiltinTest.h"

namespace {

// Drives the gpu_* built-ins by name and checks what they stored, both through the matching
// getters and by reading the requested render and sampler words directly. The base fixture resets
// and re-registers the function table, then resets the render state before each test, so a test
// can count on defaults but not on what an earlier one set. Error cases go through Report, which
// returns the text of a refused call and an empty string otherwise.
class GPUStateBuiltins : public GPUBuiltinTest {};

// Gives the 32-bit pattern of a float, the form a fractional sampler state has in the word array:
// 2.5f becomes 0x40200000. The copy goes through memcpy because reading a float through a uint32_t
// pointer breaks the aliasing rules.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST_F(GPUStateBuiltins, BlendModes) {
  CallBuiltinNamed("gpu_set_blendmode", {R(1)});
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_blendmode")), 1);
  // The mode is held as a pair of factors, and gpu_get_blendmode answers from them: mode 1 reads
  // back as 5 and 2, and setting the factors 1 and 4 further down reads as mode 3.
  EXPECT_EQ(Reals(CallBuiltinNamed("gpu_get_blendmode_ext")), (std::vector<double>{5, 2}));
  CallBuiltinNamed("gpu_set_blendmode_ext_sepalpha", {R(5), R(6), R(2), R(2)});
  // The colour pair 5, 6 is that of mode 0, but the alpha pair 2, 2 differs from it, so no mode
  // number fits and the answer is -1.
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_blendmode")), -1);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_SEPARATEALPHABLENDENABLE), 1u);
  CallBuiltinNamed("gpu_set_blendmode", {R(7)});  // any other value: the normal factors
  EXPECT_EQ(Reals(CallBuiltinNamed("gpu_get_blendmode_ext_sepalpha")), (std::vector<double>{5, 6, 5, 6}));
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_blendmode")), 0);
  CallBuiltinNamed("gpu_set_blendmode_ext", {A({1, 4, 99})});  // an array of at least two
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_blendmode")), 3);
  EXPECT_EQ(GPUState_GetRenderState(GPURS_SEPARATEALPHABLENDENABLE), 0u);

  EXPECT_EQ(Report("gpu_set_blendmode_ext", {A({1})}), "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
  EXPECT_EQ(Report("gpu_set_blendmode_ext_sepalpha", {R(1), R(2)}),
            "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters");
  EXPECT_EQ(Report("gpu_get_blendmode", {R(1)}), "gpu_get_blendmode() - shouldn't take any arguments");
  EXPECT_EQ(Report("gpu_set_zfunc", {}), "gpu_set_zfunc() - should be passed a single parameter");
}

TEST_F(GPUStateBuiltins, FogColourWriteAndSamplers) {
  CallBuiltinNamed("gpu_set_fog", {R(1), R(0x0000FF), R(10), R(100)});
  CallBuiltinNamed("gpu_set_fog", {A({0, 0x00FF00, 20, 200})});  // off: colour and range stay
  // The colour comes back with its top byte filled: 0x0000FF went in and 0xFF0000FF comes out,
  // compared as an unsigned value so that the double is positive.
  EXPECT_EQ(Reals(CallBuiltinNamed("gpu_get_fog")), (std::vector<double>{0, double(0xFF0000FFu), 10, 100}));
  EXPECT_EQ(Report("gpu_set_fog", {A({1, 2, 3})}), "gpu_set_fog() - invalid array (must be 4 values)");

  CallBuiltinNamed("gpu_set_colourwriteenable", {R(1), R(0), R(1), R(0)});
  EXPECT_EQ(Reals(CallBuiltinNamed("gpu_get_colorwriteenable")), (std::vector<double>{1, 0, 1, 0}));

  CallBuiltinNamed("gpu_set_texrepeat", {R(1)});
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_texrepeat")), 1);
  // The call without _ext reaches the eight samplers at once, and repeat switched on is stored as
  // address value 0.
  for (int s = 0; s < 8; ++s) EXPECT_EQ(GPUState_GetSamplerState(s, GPUSS_ADDRESSV), 0u);
  CallBuiltinNamed("gpu_set_texfilter", {R(0)});
  CallBuiltinNamed("gpu_set_texfilter_ext", {R(3), R(1)});
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_texfilter_ext", {R(3)})), 1);
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_texfilter_ext", {R(2)})), 0);
  CallBuiltinNamed("gpu_set_tex_max_mip_ext", {R(2), R(2.5)});
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_tex_max_mip_ext", {R(2)})), 2.5);

  const uint32_t aniso = GPUState_GetSamplerState(0, GPUSS_MAXANISO);
  CallBuiltinNamed("gpu_set_tex_max_aniso", {R(0)});
  EXPECT_EQ(GPUState_GetSamplerState(0, GPUSS_MAXANISO), aniso);
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_tex_max_aniso_ext", {R(9)})), -1);  // no such stage
  CallBuiltinNamed("gpu_set_tex_max_aniso_ext", {R(1), R(8)});
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_tex_max_aniso_ext", {R(1)})), 8);
}

TEST_F(GPUStateBuiltins, StateAsAMap) {
  CallBuiltinNamed("gpu_set_fog", {R(1), R(0x123456), R(1.5), R(99)});
  CallBuiltinNamed("gpu_set_tex_mip_bias", {R(-0.5)});
  const int map = static_cast<int>(Num(CallBuiltinNamed("gpu_get_state")));
  ASSERT_NE(DS_Map(map), nullptr);
  EXPECT_EQ(DS_Map(map)->Size(), 98);
  EXPECT_EQ(DS_Map(map)->FindText("fogstart")->value.val, 1.5);
  EXPECT_EQ(DS_Map(map)->FindText("fogcolor")->value.val, double(0xFF123456u));

  static GPUStateRecord before;
  before = g_GPUState;
  // A round trip: writing the unchanged map back must leave both requested arrays identical byte
  // for byte, including the fractions 1.5 and -0.5 that passed through doubles in the map.
  CallBuiltinNamed("gpu_set_state", {R(map)});
  EXPECT_EQ(std::memcmp(g_GPUState.requestedRender, before.requestedRender, sizeof before.requestedRender), 0);
  EXPECT_EQ(std::memcmp(g_GPUState.requestedSampler, before.requestedSampler, sizeof before.requestedSampler), 0);

  // Only the keys that name a state change it.
  const int small = DsMap_Create();
  RValue k, v;
  RValue_SetUndefined(&k);
  RValue_SetString(&k, "maxmip3");
  RValue_SetReal(&v, 2.5);
  DS_Map(small)->Add(&k, &v);
  // A key is a state name followed by a sampler digit. This one has a digit in range but an
  // unknown name, and "maxmip9" has a known name but a sampler past 7; both must be skipped
  // without disturbing "maxmip3".
  RValue_SetString(&k, "nothing7");
  DS_Map(small)->Add(&k, &v);
  RValue_SetString(&k, "maxmip9");
  DS_Map(small)->Add(&k, &v);
  RValue_Clear(&k);
  before = g_GPUState;
  CallBuiltinNamed("gpu_set_state", {R(small)});
  for (int s = 0; s < 8; ++s)
    for (int st = 0; st < 10; ++st)
      EXPECT_EQ(GPUState_GetSamplerState(s, st),
                s == 3 && st == GPUSS_MAXMIP ? Bits(2.5f) : before.requestedSampler[s * 10 + st])
          << s << "," << st;
  EXPECT_EQ(std::memcmp(g_GPUState.requestedRender, before.requestedRender, sizeof before.requestedRender), 0);

  // A bad index is reported with the ds lock released: another thread can take it.
  EXPECT_EQ(Report("gpu_set_state", {R(999)}), "gpu_set_state() - ds_map index is invalid");
  // The attempt is made from a second thread, as a mutex that lets its owner lock again would hide
  // a lock still held here. The join comes before the read, so the flag needs no guard of its own.
  bool locked = false;
  std::thread other([&] {
    DsMutex_Lock();
    locked = true;
    DsMutex_Unlock();
  });
  other.join();
  EXPECT_TRUE(locked);
}

TEST_F(GPUStateBuiltins, PushPopAndFlush) {
  CallBuiltinNamed("gpu_set_cullmode", {R(2)});
  CallBuiltinNamed("gpu_push_state");
  CallBuiltinNamed("gpu_set_cullmode", {R(3)});
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_cullmode")), 3);
  CallBuiltinNamed("gpu_pop_state");
  EXPECT_EQ(Num(CallBuiltinNamed("gpu_get_cullmode")), 2);
  EXPECT_EQ(Num(CallBuiltinNamed("draw_flush")), 0);
}

}  // namespace
