// Requested and applied render and sampler states, their dirty bits and the
// state stack.
#include "Files/Graphics_API/GPUState.h"

#include <bit>
#include <cstring>

#include "Platform/Console.h"

GPUStateRecord g_GPUState;

namespace {

// Indexed by GPURenderState, so the order of the entries matters. The table holds raw 32-bit
// words; the fog start and end (entries 17 and 18) are floats stored as their bit patterns.
const uint32_t kRenderDefaults[GPU_RENDER_STATE_COUNT] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(1.0f),
    0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6,
};
// One sampler's row, which GPUState_Init repeats for all eight. Entries 5 to 7 are float bit
// patterns.
const uint32_t kSamplerDefaults[GPU_SAMPLER_STATE_COUNT] = {
    1, 1, 1, 1, 1, std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(16.0f), std::bit_cast<uint32_t>(0.0f), 16, 2,
};

// The flat index is sampler * 10 + state, spread over two 64-bit words: sampler 7, state 3 is 73,
// so word 1, bit 9.
bool SamplerBit(int flat) { return (g_GPUState.samplerDirty[flat >> 6] >> (flat & 63)) & 1; }
void SetSamplerBit(int flat, bool on) {
  const uint64_t bit = uint64_t{1} << (flat & 63);
  if (on) g_GPUState.samplerDirty[flat >> 6] |= bit;
  else g_GPUState.samplerDirty[flat >> 6] &= ~bit;
}
// Must run after every change to the dirty words, because GPUState_IsDirty reads only this summary
// flag.
void RecomputeCombined() {
  GPUStateRecord& s = g_GPUState;
  s.combinedDirty = s.renderDirty != 0 || s.samplerDirty[0] != 0 || s.samplerDirty[1] != 0;
}

}  // namespace

void GPUState_Init() {
  GR_D3D_ResetRememberedOptions();
  GPUStateRecord& s = g_GPUState;
  for (int i = 0; i < GPU_RENDER_STATE_COUNT; ++i) s.appliedRender[i] = s.requestedRender[i] = kRenderDefaults[i];
  for (int i = 0; i < GPU_SAMPLER_FLAT_COUNT; ++i)
    s.appliedSampler[i] = s.requestedSampler[i] = kSamplerDefaults[i % GPU_SAMPLER_STATE_COUNT];
  // Requested and applied values now agree, yet every bit is set, so that a following
  // GPUState_ApplyDirty hands the defaults to the backend. The 80 sampler bits fill the first word
  // and the low 16 bits of the second.
  s.renderDirty = (uint64_t{1} << GPU_RENDER_STATE_COUNT) - 1;
  s.samplerDirty[0] = ~uint64_t{0};
  s.samplerDirty[1] = (uint64_t{1} << (GPU_SAMPLER_FLAT_COUNT - 64)) - 1;
  s.combinedDirty = true;
}

void GPUState_SetRenderState(int index, uint32_t value) {
  if (index < 0 || index >= GPU_RENDER_STATE_COUNT) return;
  GPUStateRecord& s = g_GPUState;
  if (s.requestedRender[index] == value) return;
  s.requestedRender[index] = value;
  const uint64_t bit = uint64_t{1} << index;
  // Compares with the applied value, not the previous request, so a change that is undone before
  // the next apply costs nothing: with 1 applied, requesting 0 sets the bit and requesting 1 again
  // clears it.
  if (value != s.appliedRender[index]) s.renderDirty |= bit;
  else s.renderDirty &= ~bit;
  RecomputeCombined();
}

void GPUState_SetSamplerState(int sampler, int state, uint32_t value) {
  if (sampler < 0 || sampler >= GPU_SAMPLER_COUNT || state < 0 || state >= GPU_SAMPLER_STATE_COUNT) return;
  GPUStateRecord& s = g_GPUState;
  const int flat = sampler * GPU_SAMPLER_STATE_COUNT + state;
  if (s.requestedSampler[flat] == value) return;
  s.requestedSampler[flat] = value;
  SetSamplerBit(flat, value != s.appliedSampler[flat]);
  RecomputeCombined();
}

// Returns the latest request, which the backend may not have received yet. An index out of range
// gives 0, the same as a state whose value is 0.
uint32_t GPUState_GetRenderState(int index) {
  if (index < 0 || index >= GPU_RENDER_STATE_COUNT) return 0;
  return g_GPUState.requestedRender[index];
}

uint32_t GPUState_GetSamplerState(int sampler, int state) {
  if (sampler < 0 || sampler >= GPU_SAMPLER_COUNT || state < 0 || state >= GPU_SAMPLER_STATE_COUNT) return 0;
  return g_GPUState.requestedSampler[sampler * GPU_SAMPLER_STATE_COUNT + state];
}

// Unlike GPUState_GetSamplerState, this ignores requests still waiting for GPUState_ApplyDirty.
uint32_t GPUState_GetAppliedSamplerState(int sampler, int state) {
  if (sampler < 0 || sampler >= GPU_SAMPLER_COUNT || state < 0 || state >= GPU_SAMPLER_STATE_COUNT) return 0;
  return g_GPUState.appliedSampler[sampler * GPU_SAMPLER_STATE_COUNT + state];
}

void GPUState_SetRenderStateFloat(int index, float value) {
  GPUState_SetRenderState(index, std::bit_cast<uint32_t>(value));
}
float GPUState_GetRenderStateFloat(int index) { return std::bit_cast<float>(GPUState_GetRenderState(index)); }

void GPUState_ApplyDirty() {
  GPUStateRecord& s = g_GPUState;
  if (s.renderDirty != 0) {
    for (int i = 0; i < GPU_RENDER_STATE_COUNT; ++i) {
      if (!((s.renderDirty >> i) & 1)) continue;
      GR_D3D_SetRenderState(i, s.requestedRender[i]);
      // Recording the value as applied is what lets later setters tell a real change from a
      // repeated one.
      s.appliedRender[i] = s.requestedRender[i];
    }
    s.renderDirty = 0;
  }
  if (s.samplerDirty[0] != 0 || s.samplerDirty[1] != 0) {
    for (int i = 0; i < GPU_SAMPLER_FLAT_COUNT; ++i) {
      if (!SamplerBit(i)) continue;
      GR_D3D_SetSamplerState(i / GPU_SAMPLER_STATE_COUNT, i % GPU_SAMPLER_STATE_COUNT, s.requestedSampler[i]);
      s.appliedSampler[i] = s.requestedSampler[i];
    }
    s.samplerDirty[0] = s.samplerDirty[1] = 0;
  }
  s.combinedDirty = false;
}

// Sends every render state and all of sampler 0 again, even where nothing changed; samplers 1 to 7
// are sent only where they are already dirty.
void GPUState_Flush() {
  GPUStateRecord& s = g_GPUState;
  s.renderDirty = (uint64_t{1} << GPU_RENDER_STATE_COUNT) - 1;
  s.samplerDirty[0] |= (uint64_t{1} << GPU_SAMPLER_STATE_COUNT) - 1;  // all ten states of sampler 0
  RecomputeCombined();
  GPUState_ApplyDirty();
}

void GPUState_Push() {
  GPUStateRecord& s = g_GPUState;
  if (s.stackDepth >= GPU_STATE_STACK_DEPTH) {
    g_ReleaseConsole->Output("GPU state stack has run out of space\n");
    return;
  }
  // Saves the requests, including those not applied yet; the applied values and dirty bits are not
  // part of a level.
  std::memcpy(s.stack[s.stackDepth].render, s.requestedRender, sizeof s.requestedRender);
  std::memcpy(s.stack[s.stackDepth].sampler, s.requestedSampler, sizeof s.requestedSampler);
  ++s.stackDepth;
}

void GPUState_Pop() {
  GPUStateRecord& s = g_GPUState;
  if (s.stackDepth > 0) --s.stackDepth;
  else g_ReleaseConsole->Output("Attempting to drop below bottom of GPU state stack\n");
  // stackDepth counts the saved levels, so after the decrement it indexes the newest one.
  // Restoring through the setters marks only states that differ from the applied ones, and the
  // backend sees them at the next GPUState_ApplyDirty.
  const GPUStateRecord::Level& level = s.stack[s.stackDepth];
  for (int i = 0; i < GPU_RENDER_STATE_COUNT; ++i) GPUState_SetRenderState(i, level.render[i]);
  for (int i = 0; i < GPU_SAMPLER_FLAT_COUNT; ++i)
    GPUState_SetSamplerState(i / GPU_SAMPLER_STATE_COUNT, i % GPU_SAMPLER_STATE_COUNT, level.sampler[i]);
}
