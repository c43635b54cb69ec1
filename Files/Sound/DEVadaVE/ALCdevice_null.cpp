// The null output device: mixes on its own clock and discards the result, so
// sources play and end on time without an output endpoint.
#include "Files/Sound/DEVadaVE/ALu.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

// Runs a thread that turns elapsed time into frames, mixes whole blocks into a scratch buffer
// nobody reads, and advances the sources as a real output would.
void ALCdevice_null::StartPlayback() { thread->Start(&MixThread, this, "ALCdevice_null thread", kThreadPriorityNormal); }

int ALCdevice_null::MixThread(Thread* thread) {
  auto* device = static_cast<ALCdevice_null*>(thread->argument);
  const ALFormatShape shape = AL_FormatShape(device->format);
  const int64_t frequency = device->frequency;
  const int32_t updateSize = device->updateSize;
  if (!device->mixBuffer) {
    device->mixBuffer = MemoryManager_Alloc(size_t(shape.bytes) * shape.channels * updateSize,
                                            "Files\\Sound\\DEVadaVE\\ALCdevice_null", 68, true);
  }
  int64_t base = Timing_Now();
  while (!thread->stop.load()) {
    int64_t available = (Timing_Now() - base) * frequency / 1000000;
    if (available < updateSize) {
      Thread_Sleep(1);
      continue;
    }
    while (available >= updateSize && !thread->stop.load()) {
      ALu_MixData(device, device->mixBuffer, updateSize);
      ALu_AdvanceSources(device, updateSize);
      available -= updateSize;
      // Moves the base by one block's duration rather than to the current time, so leftover time
      // counts towards the next block. At 48000 Hz, 1600 frames take 33333 microseconds; after
      // 50000, 2400 frames are due, one block is mixed and 800 remain.
      base += static_cast<int64_t>(static_cast<uint64_t>(updateSize) * 1000000u / static_cast<uint64_t>(frequency));
    }
  }
  return 0;
}
