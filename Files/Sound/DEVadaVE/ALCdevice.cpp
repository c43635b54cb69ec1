// The device base, opening and closing the output device (with the fallback
// to the null device) and the device queries.
#include "Files/Sound/DEVadaVE/ALCdevice.h"

#include "Files/Sound/DEVadaVE/ALu.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

// Defined with the capture device: rebuilds the list of capture endpoint names.
const char* ALC_EnumerateCaptureDevices();

// Opens and closes the output device and answers queries about devices. The open steps return
// nothing, so alcOpenDevice reads the shared AL error after each one and changes to the null
// device at the first failure. Each device owns one thread object, which its subclass starts and
// which must have ended before the device's memory goes.
ALCdevice_struct::ALCdevice_struct() : thread(new Thread()) {}

// The wait comes first because the null device's thread writes into mixBuffer until it exits.
ALCdevice_struct::~ALCdevice_struct() {
  thread->WaitForExit();
  delete thread;
  if (mixBuffer) MemoryManager_Free(mixBuffer);
}

// Only raises the flag and does not wait, so the thread may still finish the block it is mixing.
void ALCdevice_struct::SignalStop() {
  thread->termMutex.Lock();
  thread->stop = true;
  thread->termMutex.Unlock();
}

// Sample type and size must both match: 32-bit integer or 24-bit streams give 0, as do 3 or 5
// channels.
int32_t ALC_FormatFromStreamFormat(const AudioStreamFormat& stream) {
  if (stream.isFloat && stream.bitsPerSample == 32) {
    switch (stream.channels) {
      case 1: return AL_FORMAT_MONO_FLOAT32;
      case 2: return AL_FORMAT_STEREO_FLOAT32;
      case 4: return AL_FORMAT_QUAD32;
      case 6: return AL_FORMAT_51CHN32;
      case 7: return AL_FORMAT_61CHN32;
      case 8: return AL_FORMAT_71CHN32;
      default: return 0;
    }
  }
  if (!stream.isFloat && stream.bitsPerSample == 16) {
    switch (stream.channels) {
      case 1: return AL_FORMAT_MONO16;
      case 2: return AL_FORMAT_STEREO16;
      case 4: return AL_FORMAT_QUAD16;
      case 6: return AL_FORMAT_51CHN16;
      case 7: return AL_FORMAT_61CHN16;
      case 8: return AL_FORMAT_71CHN16;
      default: return 0;
    }
  }
  return 0;
}

ALCdevice_struct* alcOpenDevice(const char*) {
  // An error left by an earlier call must not read as a failure of this open.
  const int32_t pending = alGetError();
  ALCdevice_struct* device = new ALCdevice_wasapi();
  device->OpenPlayback("null");
  // Reading the error also clears it, so a failed step leaves nothing behind for the fallback.
  bool ok = alGetError() == AL_NO_ERROR;
  if (ok) {
    ALC_ConfigureDevice(device);
    ok = alGetError() == AL_NO_ERROR;
  }
  if (ok) {
    device->ResetPlayback();
    ok = alGetError() == AL_NO_ERROR;
  }
  if (ok) {
    device->StartPlayback();
    ok = alGetError() == AL_NO_ERROR;
  }
  if (!ok) {
    delete device;
    g_DebugConsole->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    device = new ALCdevice_null();
    device->OpenPlayback("null");
    ALC_ConfigureDevice(device);
    device->ResetPlayback();
    device->StartPlayback();
  }
  // Puts the caller's earlier error back, so alGetError still reports it after the open.
  if (pending != AL_NO_ERROR) AL_SetError(nullptr, pending);
  return device;
}

bool alcCloseDevice(ALCdevice_struct* device) {
  if (!device) return false;
  // The stop flag is set before the endpoint stops; the delete then waits for the thread before
  // releasing what it uses.
  device->StopPlayback();
  device->ClosePlayback();
  delete device;
  return true;
}

const char* alcGetString(ALCdevice_struct* device, int32_t parameter) {
  if (parameter == ALC_DEVICE_SPECIFIER) return device ? "DEVadaVE Device" : nullptr;
  if (parameter == ALC_CAPTURE_DEVICE_SPECIFIER) {
    // This also rebuilds the list that alcCaptureOpenDevice searches, so enumerate before opening
    // by name. The next enumeration overwrites the returned text.
    if (!device) return ALC_EnumerateCaptureDevices();
    g_ReleaseConsole->Output("DEVadaVe alcGetString currently does not support getting the name of a device\n");
    return nullptr;
  }
  g_ReleaseConsole->Output("DEVadaVe alcGetIntegerv currently does not support parameter %d\n", parameter);
  return nullptr;
}

void alcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* values) {
  if (parameter != ALC_CAPTURE_SAMPLES) {
    g_ReleaseConsole->Output("DEVadaVe alcGetIntegerv currently does not support parameter %d\n", parameter);
    return;
  }
  // Output devices report 0 through the base method; a null device or an empty array leaves values
  // untouched.
  if (device && values && size > 0) values[0] = device->AvailableSamples();
}
