/*
 * Exercises the rules for sound buffers through the al calls: what alBufferData accepts, when a
 * buffer may be refilled or deleted, and what goes with it when it is deleted. Each test acts on
 * the current context of the MixerTest fixture and reads alGetError after a call, which also
 * clears the error for the next check. Where the API has no query, the tests look at
 * context->bufferHead, which works because those tests make a single buffer.
 */
#include <cstring>

#include "MixerFixture.h"
#include "Platform/MemoryManager.h"

using BufferTest = MixerTest;

TEST_F(BufferTest, BufferDataIsCheckedBeforeAnythingIsStored) {
  int32_t b = 0;
  alGenBuffers(1, &b);
  const uint8_t bytes[8] = {};
  struct Case {
    int32_t name;
    int32_t format;
    const void* data;
    int32_t size;
    int32_t error;
  };
  const Case cases[] = {
      {b, AL_FORMAT_STEREO16, bytes, 3, AL_INVALID_VALUE},   // not a whole frame
      {b, AL_FORMAT_QUAD8, bytes, 4, AL_INVALID_ENUM},       // no mixing input
      {b, AL_FORMAT_STEREO_DOUBLE_EXT, bytes, 8, AL_INVALID_VALUE},  // frames of 16 bytes
      {b, 0x7777, bytes, 4, AL_INVALID_ENUM},
      {b, AL_FORMAT_MONO8, bytes, 0, AL_INVALID_VALUE},
      {b, AL_FORMAT_MONO8, nullptr, 4, AL_INVALID_VALUE},
      {b + 50, AL_FORMAT_MONO8, bytes, 4, AL_INVALID_NAME},
      {0, AL_FORMAT_MONO8, bytes, 4, AL_INVALID_NAME},
  };
  // Reading the error in each round clears it, so no case can pass on the error of the one before.
  for (const Case& c : cases) {
    alBufferData(c.name, c.format, c.data, c.size, 22050);
    EXPECT_EQ(alGetError(), c.error) << std::hex << c.format << " size " << c.size;
  }
  int32_t size = -1;
  alGetBufferi(b, AL_SIZE, &size);
  EXPECT_EQ(size, 0);  // nothing stored by the refused calls

  alBufferData(b, AL_FORMAT_STEREO16, bytes, 8, 22050);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  struct Query {
    int32_t parameter;
    int32_t value;
  };
  for (Query q : {Query{AL_FREQUENCY, 22050}, Query{AL_BITS, 16}, Query{AL_CHANNELS, 2}, Query{AL_SIZE, 8}}) {
    int32_t v = -1;
    alGetBufferi(b, q.parameter, &v);
    EXPECT_EQ(v, q.value) << std::hex << q.parameter;
  }
  // 8 bytes at 2 channels of 2 bytes each make 2 frames.
  EXPECT_EQ(context->bufferHead->frameCount, 2);
  alGetBufferi(b, AL_PITCH, &size);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  alGetBufferi(b, AL_SIZE, nullptr);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(BufferTest, BuffersInUseAreNeitherRefilledNorDeleted) {
  std::vector<int16_t> pcm(64, 5);
  int32_t current = NewBuffer(AL_FORMAT_MONO16, pcm);
  int32_t queued = NewBuffer(AL_FORMAT_MONO16, pcm);
  int32_t onDeleted = NewBuffer(AL_FORMAT_MONO16, pcm);
  int32_t s = NewSource();
  alSourcei(s, AL_BUFFER, current);
  int32_t q = NewSource();
  alSourceQueueBuffers(q, 1, &queued);
  // A deleted source keeps its buffer for its reuse, so the buffer stays in use.
  int32_t d = NewSource();
  alSourcei(d, AL_BUFFER, onDeleted);
  alDeleteSources(1, &d);

  for (int32_t name : {current, queued, onDeleted}) {
    // 2 bytes are one whole mono frame, so the refusal comes from the buffer being in use and not
    // from its size.
    alBufferData(name, AL_FORMAT_MONO16, pcm.data(), 2, 48000);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alDeleteBuffers(1, &name);
    EXPECT_TRUE(alIsBuffer(name));
  }
  // Detached, they go.
  alSourcei(s, AL_BUFFER, 0);
  // Stopping counts the queued buffer as processed, and only processed buffers can be unqueued.
  alSourceStop(q);
  int32_t out = 0;
  alSourceUnqueueBuffers(q, 1, &out);
  EXPECT_EQ(out, queued);
  // The names 0 and 999 match no buffer here and must not keep the others from going. onDeleted is
  // left out because the deleted source still holds it.
  const int32_t both[] = {current, queued, 0, 999};
  alDeleteBuffers(4, both);
  EXPECT_FALSE(alIsBuffer(current));
  EXPECT_FALSE(alIsBuffer(queued));
  EXPECT_FALSE(alIsBuffer(0));
  int32_t next = 0;
  alGenBuffers(1, &next);
  EXPECT_EQ(next, onDeleted + 1);  // buffer names only grow
}

TEST_F(BufferTest, OwnedDataAndNamesAreFreedWithTheBuffer) {
  int32_t b = 0;
  alGenBuffers(1, &b);
  EXPECT_STREQ(context->bufferHead->debugName, "test");
  // The block comes from MemoryManager because alBufferOwnData hands it to the buffer; the test
  // must not free it as well.
  void* data = MemoryManager_Alloc(400, __FILE__, __LINE__, true);
  alBufferData(b, AL_FORMAT_MONO16, data, 400, 48000);
  alBufferOwnData(b);
  alBufferName(b, "click");
  // Renaming replaces the earlier name, and name 0 leaves this buffer's name alone.
  alBufferName(b, "clack");
  alBufferName(0, "nothing");
  EXPECT_STREQ(context->bufferHead->debugName, "clack");
  alDeleteBuffers(1, &b);  // frees the data and the name (the sanitizer build checks)
  EXPECT_FALSE(alIsBuffer(b));
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}
