// DEVadaVE, the engine's software audio library: one context with a listener,
// sources that play buffers, an output device that mixes them on its own
// thread, and capture devices that record into a ring of 16-bit mono samples.
// The calling surface follows the usual AL shape (names, enumeration values,
// error model). Every al* call takes the context lock "ALC"; alGetError and
// the alc* calls do not. Calls never throw: a failing al* call leaves its
// error for alGetError.
#pragma once

#include <atomic>
#include <cstdint>

struct ALCcontext_struct;
class ALCdevice_struct;

// Errors.
constexpr int32_t AL_NO_ERROR = 0;
constexpr int32_t AL_INVALID_NAME = 0xA001;
constexpr int32_t AL_INVALID_ENUM = 0xA002;
constexpr int32_t AL_INVALID_VALUE = 0xA003;

// Source states.
constexpr int32_t AL_INITIAL = 0x1011;
constexpr int32_t AL_PLAYING = 0x1012;
constexpr int32_t AL_PAUSED = 0x1013;
constexpr int32_t AL_STOPPED = 0x1014;

// Source and listener parameters.
constexpr int32_t AL_SOURCE_RELATIVE = 0x202;
constexpr int32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr int32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr int32_t AL_PITCH = 0x1003;
constexpr int32_t AL_POSITION = 0x1004;
constexpr int32_t AL_DIRECTION = 0x1005;
constexpr int32_t AL_VELOCITY = 0x1006;
constexpr int32_t AL_LOOPING = 0x1007;
constexpr int32_t AL_BUFFER = 0x1009;
constexpr int32_t AL_GAIN = 0x100A;
constexpr int32_t AL_MIN_GAIN = 0x100D;
constexpr int32_t AL_MAX_GAIN = 0x100E;
constexpr int32_t AL_ORIENTATION = 0x100F;
constexpr int32_t AL_SOURCE_STATE = 0x1010;
constexpr int32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr int32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr int32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr int32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr int32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr int32_t AL_MAX_DISTANCE = 0x1023;
constexpr int32_t AL_SEC_OFFSET = 0x1024;
constexpr int32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr int32_t AL_BYTE_OFFSET = 0x1026;
constexpr int32_t AL_SOURCE_TYPE = 0x1027;
constexpr int32_t AL_UNDETERMINED = 0x1030;
constexpr int32_t AL_DOPPLER_FACTOR = 0xC000;  // per source here
constexpr int32_t AL_DISTANCE_MODEL = 0xD000;  // per source here
constexpr int32_t AL_SOURCE_DIRECT = 0xE000;   // play the source unspatialised

// Distance models.
constexpr int32_t AL_NONE = 0;
constexpr int32_t AL_INVERSE_DISTANCE = 0xD001;
constexpr int32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr int32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr int32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr int32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr int32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;

// Buffer parameters.
constexpr int32_t AL_FREQUENCY = 0x2001;
constexpr int32_t AL_BITS = 0x2002;
constexpr int32_t AL_CHANNELS = 0x2003;
constexpr int32_t AL_SIZE = 0x2004;

// Device queries.
constexpr int32_t ALC_DEVICE_SPECIFIER = 0x1005;
constexpr int32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int32_t ALC_CAPTURE_SAMPLES = 0x312;

// Sample formats.
constexpr int32_t AL_FORMAT_MONO8 = 0x1100;
constexpr int32_t AL_FORMAT_MONO16 = 0x1101;
constexpr int32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr int32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr int32_t AL_FORMAT_QUAD8 = 0x1204;
constexpr int32_t AL_FORMAT_QUAD16 = 0x1205;
constexpr int32_t AL_FORMAT_QUAD32 = 0x1206;
constexpr int32_t AL_FORMAT_51CHN8 = 0x120A;
constexpr int32_t AL_FORMAT_51CHN16 = 0x120B;
constexpr int32_t AL_FORMAT_51CHN32 = 0x120C;
constexpr int32_t AL_FORMAT_61CHN8 = 0x120D;
constexpr int32_t AL_FORMAT_61CHN16 = 0x120E;
constexpr int32_t AL_FORMAT_61CHN32 = 0x120F;
constexpr int32_t AL_FORMAT_71CHN8 = 0x1210;
constexpr int32_t AL_FORMAT_71CHN16 = 0x1211;
constexpr int32_t AL_FORMAT_71CHN32 = 0x1212;
constexpr int32_t AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr int32_t AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr int32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr int32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr int32_t AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr int32_t AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;

// Bytes per sample and channel count of a format; {0, 0} for an unknown one.
struct ALFormatShape {
  int32_t bytes;
  int32_t channels;
};
ALFormatShape AL_FormatShape(int32_t format);

// Context and devices.
ALCdevice_struct* alcOpenDevice(const char* name);
bool alcCloseDevice(ALCdevice_struct* device);
ALCcontext_struct* alcCreateContext(ALCdevice_struct* device, const int32_t* attributes);
void alcDestroyContext(ALCcontext_struct* context);
bool alcMakeContextCurrent(ALCcontext_struct* context);
ALCcontext_struct* alcGetCurrentContext();
ALCdevice_struct* alcGetContextsDevice(ALCcontext_struct* context);
const char* alcGetString(ALCdevice_struct* device, int32_t parameter);
void alcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* values);
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t frequency, int32_t format, int32_t bufferSize);
bool alcCaptureCloseDevice(ALCdevice_struct* device);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t count);
void alcSetListenerMask(uint32_t mask);

// Opens the default output device and makes a current context on it. Refused
// when already done, or when exactly one of the two arguments is null.
bool ALC_Init(const void* a, const void* b);
// Selects no context, destroys it and closes its device. False when not open.
bool ALC_Quit();

// Sources.
void alGenSources(int32_t n, int32_t* names);
void alDeleteSources(int32_t n, const int32_t* names);
void alSourcef(int32_t name, int32_t parameter, float value);
void alSource3f(int32_t name, int32_t parameter, float x, float y, float z);
void alSourcei(int32_t name, int32_t parameter, int32_t value);
void alGetSourcef(int32_t name, int32_t parameter, float* out);
void alGetSourcei(int32_t name, int32_t parameter, int32_t* out);
void alSourcePlay(int32_t name);
void alSourcePause(int32_t name);
void alSourceStop(int32_t name);
void alSourceQueueBuffers(int32_t name, int32_t n, const int32_t* buffers);
void alSourceUnqueueBuffers(int32_t name, int32_t n, int32_t* buffers);
void alSourceListenerMask(int32_t name, uint32_t mask);

// Buffers. A buffer points at the caller's sample data, which must stay
// valid while the buffer holds it (or is handed over with alBufferOwnData).
void alGenBuffers(int32_t n, int32_t* names);
void alDeleteBuffers(int32_t n, const int32_t* names);
bool alIsBuffer(int32_t name);
void alBufferData(int32_t name, int32_t format, const void* data, int32_t size, int32_t frequency);
void alGetBufferi(int32_t name, int32_t parameter, int32_t* out);
void alBufferName(int32_t name, const char* text);
void alBufferOwnData(int32_t name);

// Listener and global.
void alListener3f(int32_t parameter, float x, float y, float z);
void alListenerf(int32_t parameter, float value);
void alListenerfv(int32_t parameter, const float* values);
void alDistanceModel(int32_t model);
int32_t alGetError();

// The time stamp (Timing_Now) the audio system's tick took last; the tick
// stores it before it touches any voice and alSourcePlay copies it into the
// starting source, so a start lands at its place inside the next block.
extern std::atomic<int64_t> g_AudioTickTime;
// When the previous block was mixed (Timing_Now); 0 until the first block.
// The audio tick sets it to the current time while it is still 0.
extern std::atomic<int64_t> g_LastMixTime;
