// Vertex buffers: creation, the checked and the fast writers, begin and end,
// freezing, the copies to and from binary buffers and drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BufferTestUtil.h"
#include "Files/Code/Function.h"
#include "Files/Graphics_API/GR_Surface.h"
#include "Files/Graphics_API/GR_VertexBatch.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "support/CaptureConsole.h"
#include "tests/Files/Graphics_API/BatchDevice.h"

namespace {

// Fixture that calls the built-ins by name and then looks at the buffer objects behind the
// returned numbers. SetUp registers the vertex formats the tests share, Filled and NewBuffer make
// buffers, and TearDown releases buffers and formats, so a test need not clean up after itself
// even when an assertion ends it early.
class VertexBuffers : public batchtest::BatchDevice, public BuiltinCalls {
 protected:
  void SetUp() override {
    // The base class comes first here and last in TearDown, so the device is there for as long as
    // the buffers are.
    BatchDevice::SetUp();
    RegisterFamilies();
    // Position (two floats) and colour: stride 12.
    m_posColour = Format({{VET_FLOAT2, VU_POSITION}, {VET_COLOUR, VU_COLOUR}});
    // 3D position and colour: stride 16.
    m_pos3Colour = Format({{VET_FLOAT3, VU_POSITION}, {VET_COLOUR, VU_COLOUR}});
    // Two elements of the same usage, 16 bytes a vertex, to show that repeated calls to one writer
    // fill them in turn.
    m_twoTexcoords = Format({{VET_FLOAT2, VU_TEXCOORD}, {VET_FLOAT2, VU_TEXCOORD}});
    // A 4-byte vertex, smaller than the four floats a later test writes into it.
    m_oneFloat = Format({{VET_FLOAT1, 9}});
  }
  void TearDown() override {
    // Two tests switch this to false to get the fast writers and leave it so; true brings back the
    // checked ones.
    SetReleaseMode(true);
    VertexBuffer_FreeAll();
    Buffer_FreeAll();
    for (size_t i = 0; i < m_formats.size(); ++i) {
      // The registry was given the pointer itself, so the format is unregistered before its
      // elements and the object are freed. The two vectors run in parallel: m_ids[i] belongs to
      // m_formats[i].
      VertexFormat_Unregister(m_ids[i]);
      VertexFormat_FreeElements(m_formats[i]);
      delete m_formats[i];
    }
    ReleaseKept();
    Function_Free();
    BatchDevice::TearDown();
  }
  // These tests look at bytes, errors and the pending batch, not at pixels. The pixel fixture
  // further down overrides this.
  bool UseNullDevice() const override { return true; }

  // Builds and registers a format from type and usage pairs, and returns the number that the
  // built-ins take. The format is recorded for TearDown, so a test may also call this in its own
  // body.
  int Format(std::vector<std::pair<int, int>> elements) {
    auto* f = new VertexFormat();
    int bit = 1;
    for (auto [type, usage] : elements) {
      // Each element gets a bit of its own, 1, 2, 4 and so on, so two elements of the same usage
      // can still be told apart.
      VertexFormat_AddElement(f, type, usage, bit);
      bit <<= 1;
    }
    // The layout is built once the elements are complete, and before the format is registered for
    // use.
    VertexFormat_BuildLayout(f);
    m_formats.push_back(f);
    m_ids.push_back(VertexFormat_Register(f));
    return m_ids.back();
  }
  int32_t NewBuffer() { return static_cast<int32_t>(Num("vertex_create_buffer")); }
  // A finished buffer of n position-colour vertices.
  int32_t Filled(int n, int format) {
    // Expects a format of position followed by colour; a format other than m_pos3Colour gets the
    // two-float position call.
    const int32_t vb = NewBuffer();
    CallBuiltinNamed("vertex_begin", {R(vb), R(format)});
    for (int i = 0; i < n; ++i) {
      if (format == m_pos3Colour)
        CallBuiltinNamed("vertex_position_3d", {R(vb), R(i), R(2 * i), R(0)});
      else
        CallBuiltinNamed("vertex_position", {R(vb), R(i), R(2 * i)});
      // Each vertex is different, so a copy from a wrong offset shows up in a memcmp: vertex 3 is
      // at (3, 6) with colour 0xFF000003.
      CallBuiltinNamed("vertex_argb", {R(vb), R(0xFF000000u + i)});
    }
    CallBuiltinNamed("vertex_end", {R(vb)});
    return vb;
  }
  // Fetch this again after writing, since a growing block may move. It is null once the buffer is
  // frozen.
  const uint8_t* Bytes(int32_t vb) { return VertexBuffer_Get(vb)->m_pData; }
  static float FloatAt(const uint8_t* p) {
    // Copied out with memcpy because the address is only a byte position in the block, not a float
    // object.
    float f;
    std::memcpy(&f, p, 4);
    return f;
  }
  static uint32_t WordAt(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }

  // Owned by the fixture and deleted in TearDown.
  std::vector<VertexFormat*> m_formats;
  std::vector<int> m_ids;
  int m_posColour = 0, m_pos3Colour = 0, m_twoTexcoords = 0, m_oneFloat = 0;
};

TEST_F(VertexBuffers, NewBuffersAndTheirSizes) {
  const int32_t vb = NewBuffer();
  EXPECT_EQ(Num("vertex_get_buffer_size", {R(vb)}), 32768.0);
  EXPECT_EQ(Num("vertex_get_number", {R(vb)}), 0.0);
  // Small requests are raised to 256 bytes, while the 1000 below is kept exactly and not rounded
  // up.
  EXPECT_EQ(Num("vertex_get_buffer_size", {R(Num("vertex_create_buffer_ext", {R(10)}))}), 256.0);
  EXPECT_EQ(Num("vertex_get_buffer_size", {R(Num("vertex_create_buffer_ext", {R(1000)}))}), 1000.0);
  EXPECT_EQ(Error("vertex_create_buffer", {R(1)}), "vertex_create_buffer: Illegal argument count");

  EXPECT_EQ(Num("vertex_delete_buffer", {R(vb)}), -1.0);
  // From here vb is the number of a deleted buffer. Each built-in reports that in a text of its
  // own, so the texts are compared one by one.
  EXPECT_EQ(Error("vertex_get_number", {R(vb)}), "vertex_get_number: specified vertex buffer doesn't exists");
  EXPECT_EQ(Error("vertex_get_buffer_size", {R(vb)}), "Vertex Buffer index is out of range");
  EXPECT_EQ(Error("vertex_delete_buffer", {R(vb)}), "vertex_delete_buffer: Invalid vertex buffer specified");
  EXPECT_EQ(Error("vertex_begin", {R(vb), R(m_posColour)}), "Illegal vertex buffer specified");
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(4), R(-1)}), "vertex_submit: Illegal vertex buffer specified.");
  EXPECT_EQ(Error("buffer_create_from_vertex_buffer", {R(vb), R(BUFFER_GROW), R(1)}),
            "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");
  EXPECT_EQ(NewBuffer(), vb);  // the slot is taken again
}

TEST_F(VertexBuffers, CheckedWritersPlaceElementsAtTheirOffsets) {
  const int32_t vb = NewBuffer();
  CallBuiltinNamed("vertex_begin", {R(vb), R(m_posColour)});
  CaptureConsole debug(&g_DebugConsole);
  // Colour is written before position on purpose. The checked writer warns but still puts it at
  // its offset in the format, 8, behind the two floats.
  CallBuiltinNamed("vertex_colour", {R(vb), R(0x0000FF), R(1)});
  CallBuiltinNamed("vertex_position", {R(vb), R(3), R(4)});
  // The text is compared whole, so it also shows that the position call that follows adds no
  // second warning.
  EXPECT_EQ(debug.text,
            "warning - vertex_colour - vertex buffer is being filled out of order, should be filled in same order as "
            "format declaration\n");
  CallBuiltinNamed("vertex_end", {R(vb)});
  EXPECT_EQ(Num("vertex_get_number", {R(vb)}), 1.0);
  EXPECT_EQ(FloatAt(Bytes(vb)), 3.0f);
  EXPECT_EQ(FloatAt(Bytes(vb) + 4), 4.0f);
  // Alpha 1 becomes the top byte 0xFF above the 24-bit colour 0x0000FF.
  EXPECT_EQ(WordAt(Bytes(vb) + 8), 0xFF0000FFu);

  // The fast writers append in call order: the same calls store them swapped.
  SetReleaseMode(false);
  // Beginning a finished buffer again starts over at its front, so the count below is 1 and not 2.
  CallBuiltinNamed("vertex_begin", {R(vb), R(m_posColour)});
  CallBuiltinNamed("vertex_colour", {R(vb), R(0x0000FF), R(1)});
  CallBuiltinNamed("vertex_position", {R(vb), R(3), R(4)});
  CallBuiltinNamed("vertex_end", {R(vb)});
  EXPECT_EQ(Num("vertex_get_number", {R(vb)}), 1.0);
  EXPECT_EQ(WordAt(Bytes(vb)), 0xFF0000FFu);
  // The colour took bytes 0 to 3, so x now lies at 4 instead of 0.
  EXPECT_EQ(FloatAt(Bytes(vb) + 4), 3.0f);
  // Outside begin and end, or on a missing buffer, a fast writer does nothing.
  CallBuiltinNamed("vertex_position", {R(vb), R(1), R(1)});
  CallBuiltinNamed("vertex_position", {R(99), R(1), R(1)});
  // Still one vertex of 12 bytes; a position that got through would have added 8.
  EXPECT_EQ(VertexBuffer_Get(vb)->m_UsedBytes, 12u);
}

TEST_F(VertexBuffers, AVertexIsWrittenWholeBeforeTheNext) {
  const int32_t vb = NewBuffer();
  EXPECT_EQ(Error("vertex_position", {R(vb), R(0), R(0)}),
            "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  EXPECT_EQ(Error("vertex_begin", {R(vb), R(12345)}), "Illegal vertex format specified");
  CallBuiltinNamed("vertex_begin", {R(vb), R(m_posColour)});
  CallBuiltinNamed("vertex_position", {R(vb), R(0), R(0)});
  // The colour of the first vertex is still missing, so a second position can't open the next
  // vertex.
  EXPECT_EQ(Error("vertex_position", {R(vb), R(1), R(1)}),
            "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  EXPECT_EQ(Error("vertex_normal", {R(vb), R(0), R(0), R(1)}),
            "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  EXPECT_EQ(Error("vertex_position", {R(vb), R(1)}), "VERTEX BUILDER: Illegal argument count");
  EXPECT_EQ(Error("vertex_position", {R(77), R(1), R(1)}), "VERTEX BUILDER: Illegal vertex buffer specified.");
  // The refused calls changed nothing: the vertex still lacks its colour. The failed end also
  // leaves the buffer open, which is why the submit below is refused and the colour can still be
  // added.
  EXPECT_EQ(Error("vertex_end", {R(vb)}), "Must finish writing vertex before end.");
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(4), R(-1)}),
            "vertex_submit: Must finish with vertex_end() before submitting.");
  CallBuiltinNamed("vertex_argb", {R(vb), R(0)});
  // "<no error>" is what Error returns when the call reports nothing.
  EXPECT_EQ(Error("vertex_end", {R(vb)}), "<no error>");

  // A format with two texcoords takes two texcoord calls per vertex.
  CallBuiltinNamed("vertex_begin", {R(vb), R(m_twoTexcoords)});
  // Three calls make one and a half vertices: the first two fill bytes 0 to 15, and the third
  // starts the next vertex at byte 16. Only the whole one is counted.
  for (int i = 0; i < 3; ++i) CallBuiltinNamed("vertex_texcoord", {R(vb), R(i), R(i)});
  EXPECT_EQ(VertexBuffer_Get(vb)->m_VertexCount, 1);
  EXPECT_EQ(FloatAt(Bytes(vb) + 8), 1.0f);
  EXPECT_EQ(FloatAt(Bytes(vb) + 16), 2.0f);
}

TEST_F(VertexBuffers, ColourAlphaIsTruncatedAndKeptInRange) {
  struct Case {
    double alpha;
    uint32_t word;
  } cases[] = {{1.5, 0xFF123456u}, {-0.2, 0x00123456u}, {0.5, 0x7F123456u}, {1.0, 0xFF123456u}};
  for (const Case& c : cases) {
    const int32_t vb = NewBuffer();
    CallBuiltinNamed("vertex_begin", {R(vb), R(m_posColour)});
    CallBuiltinNamed("vertex_position", {R(vb), R(0), R(0)});
    CallBuiltinNamed("vertex_colour", {R(vb), R(0xAB123456), R(c.alpha)});  // only the low 24 bits of the colour
    // Read before vertex_end, as the bytes are already in place once the writer returns.
    EXPECT_EQ(WordAt(Bytes(vb) + 8), c.word) << c.alpha;
  }
}

TEST_F(VertexBuffers, TheBlockGrowsAndFastWritersStayInsideIt) {
  const int32_t vb = static_cast<int32_t>(Num("vertex_create_buffer_ext", {R(0)}));
  // The reference for the comparison below. Its block is large from the start and doesn't have to
  // grow, unlike the one created with size 0.
  const int32_t filled = Filled(30, m_posColour);  // 360 bytes from 32768
  CallBuiltinNamed("vertex_begin", {R(vb), R(m_posColour)});
  for (int i = 0; i < 30; ++i) {
    CallBuiltinNamed("vertex_position", {R(vb), R(i), R(2 * i)});
    CallBuiltinNamed("vertex_argb", {R(vb), R(0xFF000000u + i)});
  }
  CallBuiltinNamed("vertex_end", {R(vb)});
  EXPECT_GE(VertexBuffer_Get(vb)->m_Capacity, 360u);
  // Growing must carry over the vertices written so far, so the whole content is compared and not
  // just the last vertex.
  EXPECT_EQ(std::memcmp(Bytes(vb), Bytes(filled), 360), 0);

  // An element larger than the format's vertex cannot run past the block.
  SetReleaseMode(false);
  const int32_t small = static_cast<int32_t>(Num("vertex_create_buffer_ext", {R(256)}));
  CallBuiltinNamed("vertex_begin", {R(small), R(m_oneFloat)});
  // Each call writes 16 bytes into a format whose vertex has 4. Room has to be made for the bytes
  // written, not for the vertex size: 100 calls give 1600 bytes.
  for (int i = 0; i < 100; ++i) CallBuiltinNamed("vertex_float4", {R(small), R(i), R(i), R(i), R(i)});
  EXPECT_EQ(VertexBuffer_Get(small)->m_UsedBytes, 1600u);
  EXPECT_GE(VertexBuffer_Get(small)->m_Capacity, 1600u);
  // The last float of the last call, at 1600 - 4.
  EXPECT_EQ(FloatAt(Bytes(small) + 1596), 99.0f);
}

TEST_F(VertexBuffers, SubmitChecksItsArguments) {
  const int32_t vb = Filled(3, m_posColour);
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(4)}), "vertex_submit: Illegal argument count");
  // Kinds 7 and 0 are refused here, while 4, 5 and 6 are drawn in these tests and 1 gets as far as
  // the format check below.
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(7), R(-1)}), "vertex_submit: Primitive type error.");
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(0), R(-1)}), "vertex_submit: Primitive type error.");
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(4), R(12345)}), "vertex_submit: Illegal texture specified.");
  // A texture number has to be whole; 2.5 isn't cut to 2.
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(4), R(2.5)}), "vertex_submit: Illegal texture specified.");
  // The address is valid memory, so a null check alone would let this pointer through.
  RValue stray = OfKind(VALUE_PTR);
  stray.ptr = &stray;  // not a texture-page entry
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(4), stray}), "vertex_submit: Illegal texture specified.");

  const int floats = Format({{VET_FLOAT2, VU_POSITION}});
  const int32_t positions = NewBuffer();
  CallBuiltinNamed("vertex_begin", {R(positions), R(floats)});
  CallBuiltinNamed("vertex_position", {R(positions), R(1), R(1)});
  CallBuiltinNamed("vertex_end", {R(positions)});
  // The buffer is finished and the kind is accepted, so the missing colour is all that is left to
  // refuse.
  EXPECT_EQ(Error("vertex_submit", {R(positions), R(1), R(-1)}),
            "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need "
            "position and colour)");

  // An unfrozen buffer is copied into the batch, fans included.
  GR_FlushBatch();
  // The batch was flushed just before, so the count of 3 comes from this submit alone.
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(6), R(-1)}), "<no error>");
  EXPECT_EQ(g_GRBatch.count, 3);
  EXPECT_EQ(g_GRBatch.kind, PR_TRIANGLEFAN);
  // Three vertices of 12 bytes reach the batch unchanged.
  EXPECT_EQ(std::memcmp(g_GRBatch.staging, Bytes(vb), 36), 0);
  GR_FlushBatch();
}

TEST_F(VertexBuffers, CopiesToAndFromBinaryBuffers) {
  const int32_t vb = Filled(4, m_posColour);
  const int32_t whole = static_cast<int32_t>(Num("buffer_create_from_vertex_buffer", {R(vb), R(BUFFER_FIXED), R(1)}));
  ASSERT_GE(whole, 0);
  const IBuffer* b = Buffer_Get(whole);
  // Four vertices of 12 bytes. The used size is set as well, so the copy counts as filled and not
  // merely as allocated.
  EXPECT_EQ(b->m_Size, 48);
  EXPECT_EQ(b->m_UsedSize, 48);
  EXPECT_EQ(std::memcmp(b->m_pData, Bytes(vb), 48), 0);

  // Starts at vertex 2 and asks for 10, but only two are left: 24 bytes, taken from byte 24.
  const int32_t part =
      static_cast<int32_t>(Num("buffer_create_from_vertex_buffer_ext", {R(vb), R(BUFFER_GROW), R(1), R(2), R(10)}));
  EXPECT_EQ(Buffer_Get(part)->m_Size, 24);  // cut at the last vertex
  EXPECT_EQ(std::memcmp(Buffer_Get(part)->m_pData, Bytes(vb) + 24, 24), 0);

  const int32_t into = static_cast<int32_t>(Num("buffer_create", {R(4), R(BUFFER_GROW), R(1)}));
  // Asks for 5 vertices from vertex 3, where one is left. Its 12 bytes go to offset 2, so the
  // 4-byte target grows to 14.
  CallBuiltinNamed("buffer_copy_from_vertex_buffer", {R(vb), R(3), R(5), R(into), R(2)});
  EXPECT_EQ(Buffer_Get(into)->m_Size, 14);
  EXPECT_EQ(std::memcmp(Buffer_Get(into)->m_pData + 2, Bytes(vb) + 36, 12), 0);

  const int32_t back = static_cast<int32_t>(Num("vertex_create_buffer_from_buffer", {R(whole), R(m_posColour)}));
  EXPECT_EQ(Num("vertex_get_number", {R(back)}), 4.0);
  // The 48 bytes of data get the 256-byte minimum here, while the _ext form below allocates
  // exactly its 24 bytes.
  EXPECT_EQ(Num("vertex_get_buffer_size", {R(back)}), 256.0);
  EXPECT_EQ(std::memcmp(Bytes(back), Bytes(vb), 48), 0);
  // Byte offset 12 and two vertices, so the result is vertices 1 and 2 of the original.
  const int32_t some =
      static_cast<int32_t>(Num("vertex_create_buffer_from_buffer_ext", {R(whole), R(m_posColour), R(12), R(2)}));
  EXPECT_EQ(Num("vertex_get_number", {R(some)}), 2.0);
  EXPECT_EQ(Num("vertex_get_buffer_size", {R(some)}), 24.0);
  EXPECT_EQ(std::memcmp(Bytes(some), Bytes(vb) + 12, 24), 0);

  // Each row spoils one argument. Start vertex 4 is one past the last, 3. A vertex count that is
  // too large is cut, as shown above, but 0 and -1 are refused.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  } cases[] = {
      {"buffer_create_from_vertex_buffer", {R(NewBuffer()), R(BUFFER_GROW), R(1)},
       "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
      {"buffer_create_from_vertex_buffer", {R(vb), R(BUFFER_GROW), R(2048)},
       "buffer_create_from_vertex_buffer: Illegal alignment size"},
      {"buffer_create_from_vertex_buffer_ext", {R(vb), R(BUFFER_GROW), R(1), R(4), R(1)},
       "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
      {"buffer_create_from_vertex_buffer_ext", {R(vb), R(BUFFER_GROW), R(1), R(0), R(0)},
       "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
      {"buffer_copy_from_vertex_buffer", {R(vb), R(0), R(1), R(99), R(0)},
       "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
      {"vertex_create_buffer_from_buffer", {R(99), R(m_posColour)},
       "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
      {"vertex_create_buffer_from_buffer", {R(whole), R(5)},
       "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
      {"vertex_create_buffer_from_buffer_ext", {R(whole), R(m_posColour), R(0), R(-1)},
       "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"},
  };
  for (Case& c : cases) EXPECT_EQ(Error(c.name, c.args), c.error) << c.name;
}

// On OpenGL: freezing makes a device buffer, and what vertex_submit draws
// reaches the frame.
class VertexBufferPixels : public VertexBuffers {
 protected:
  // Freezing and reading pixels need a real device, so the null device of the base fixture is
  // turned off.
  bool UseNullDevice() const override { return false; }
};

TEST_F(VertexBufferPixels, FrozenBuffersKeepNoDataAndRefuseFans) {
  BATCH_DEVICE_OR_SKIP();
  // Begun and left open, because a buffer can't be frozen between vertex_begin and vertex_end.
  const int32_t open = NewBuffer();
  CallBuiltinNamed("vertex_begin", {R(open), R(m_posColour)});
  EXPECT_EQ(Error("vertex_freeze", {R(open)}), "vertex_freeze: must end the vertex builder first");
  const int32_t vb = Filled(4, m_posColour);
  EXPECT_EQ(Error("vertex_freeze", {R(vb), R(1)}), "vertex_freeze: Illegal argument count");
  EXPECT_EQ(Num("vertex_freeze", {R(vb)}), -1.0);
  const Buffer_Vertex* frozen = VertexBuffer_Get(vb);
  ASSERT_TRUE(frozen->m_Frozen);
  // The vertices now live on the device only. That is why the writers and the copies below are
  // refused: there is no block left for them to use.
  EXPECT_EQ(frozen->m_pData, nullptr);
  EXPECT_EQ(Error("vertex_freeze", {R(vb)}), "vertex_freeze: Illegal vertex buffer specified.");
  // A fan is accepted from an unfrozen buffer, which goes through the batch, but not from a frozen
  // one.
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(6), R(-1)}), "vertex_submit: Primitive type error.");
  EXPECT_EQ(Error("vertex_begin", {R(vb), R(m_posColour)}), "Illegal vertex buffer specified");
  EXPECT_EQ(Error("vertex_position", {R(vb), R(0), R(0)}), "VERTEX BUILDER: Illegal vertex buffer specified.");
  EXPECT_EQ(Error("buffer_create_from_vertex_buffer", {R(vb), R(BUFFER_GROW), R(1)}),
            "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
  // This test creates no binary buffer, so destination 0 isn't valid either; the frozen source is
  // reported first.
  EXPECT_EQ(Error("buffer_copy_from_vertex_buffer", {R(vb), R(0), R(1), R(0), R(0)}),
            "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.");
  // The counter runs on across draws, so it is set to 0 to count this submit alone.
  g_GRDrawCalls = 0;
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(5), R(-1)}), "<no error>");
  // Counted without a flush: a frozen buffer is drawn at once and doesn't wait in the batch.
  EXPECT_EQ(g_GRDrawCalls, 1);
  // At graphics shutdown the device copy goes; a later submit draws nothing.
  VertexBuffer_ReleaseAll();
  // The buffer itself still exists, so the submit passes its checks without an error; the count
  // below stays at 1.
  EXPECT_EQ(Error("vertex_submit", {R(vb), R(5), R(-1)}), "<no error>");
  EXPECT_EQ(g_GRDrawCalls, 1);
}

TEST_F(VertexBufferPixels, SubmittedAndFrozenBuffersDraw) {
  BATCH_DEVICE_OR_SKIP();
  // Two squares as triangle strips: left green, unfrozen; right red, frozen.
  auto square = [this](float x0, uint32_t colour) {
    const int32_t vb = NewBuffer();
    CallBuiltinNamed("vertex_begin", {R(vb), R(m_pos3Colour)});
    // Strip order, row by row: the first three corners make one triangle, and the last three make
    // the other half of the square.
    const float corners[4][2] = {{x0, 0}, {x0 + 16, 0}, {x0, 16}, {x0 + 16, 16}};
    for (const auto& c : corners) {
      CallBuiltinNamed("vertex_position_3d", {R(vb), R(c[0]), R(c[1]), R(0)});
      CallBuiltinNamed("vertex_argb", {R(vb), R(colour)});
    }
    CallBuiltinNamed("vertex_end", {R(vb)});
    return vb;
  };
  // The squares cover x from 0 to 16 and from 32 to 48, which leaves a gap of 16 pixels between
  // them.
  const int32_t green = square(0, 0xFF00FF00u), red = square(32, 0xFF0000FFu);
  CallBuiltinNamed("vertex_freeze", {R(red)});
  ASSERT_TRUE(VertexBuffer_Get(red)->m_Frozen);
  // With blending off, the pixels are exactly the vertex colours.
  GPUState_SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  EXPECT_EQ(Error("vertex_submit", {R(green), R(PR_TRIANGLESTRIP), R(-1)}), "<no error>");
  EXPECT_EQ(Error("vertex_submit", {R(red), R(PR_TRIANGLESTRIP), R(-1)}), "<no error>");
  // The unfrozen square may still be waiting in the batch, so it has to be flushed before pixels
  // are read.
  GR_FlushBatch();
  EXPECT_EQ(Pixel(8, 8), 0xFF00FF00u);
  EXPECT_EQ(Pixel(40, 8), 0xFF0000FFu);
  // The gap between the squares, then a point below the left one: both keep the clear colour, so
  // neither square is too large.
  EXPECT_EQ(Pixel(24, 8), 0xFF000000u);
  EXPECT_EQ(Pixel(8, 24), 0xFF000000u);
}

TEST_F(VertexBufferPixels, SurfacePixelsGoThroughABufferAndBack) {
  BATCH_DEVICE_OR_SKIP();
  const int32_t surface = Surface_Create(4, 2, -1);
  ASSERT_GE(surface, 0);
  // 8 pixels written from offset 4 of a fixed buffer, then read into a
  // growing one.
  const int32_t source = static_cast<int32_t>(Num("buffer_create", {R(36), R(BUFFER_FIXED), R(1)}));
  IBuffer* in = Buffer_Get(source);
  // Gives 36 different bytes, none of them 0, as the largest is 35 * 7 + 1 = 246. A shifted copy
  // can't match, and zeros can serve as the sign of a wrong write below.
  for (int i = 0; i < 36; ++i) in->m_pData[i] = static_cast<uint8_t>(i * 7 + 1);
  EXPECT_EQ(Error("buffer_set_surface", {R(source), R(surface), R(0), R(4), R(0)}), "<no error>");
  const int32_t target = static_cast<int32_t>(Num("buffer_create", {R(1), R(BUFFER_GROW), R(1)}));
  EXPECT_EQ(Error("buffer_get_surface", {R(target), R(surface), R(0), R(0), R(0)}), "<no error>");
  IBuffer* out = Buffer_Get(target);
  // 4 by 2 pixels of 4 bytes each; the target started with 1 byte and grew.
  ASSERT_EQ(out->m_UsedSize, 32);
  EXPECT_EQ(std::memcmp(out->m_pData, in->m_pData + 4, 32), 0);

  // A range past the buffer's end is refused: the surface keeps its pixels.
  for (int i = 0; i < 36; ++i) in->m_pData[i] = 0;
  // Offset 5 would need 37 of the 36 bytes. The source is all zeros by now, so a write that got
  // through would show in the surface. Neither refusal reports an error, so only the pixels can
  // tell.
  EXPECT_EQ(Error("buffer_set_surface", {R(source), R(surface), R(0), R(5), R(0)}), "<no error>");
  EXPECT_EQ(Error("buffer_set_surface", {R(source), R(surface), R(0), R(-1), R(0)}), "<no error>");
  CallBuiltinNamed("buffer_seek", {R(target), R(0), R(0)});
  CallBuiltinNamed("buffer_get_surface", {R(target), R(surface), R(0), R(0), R(0)});
  // The first pixel byte should still be 4 * 7 + 1 = 29 from the first write.
  EXPECT_NE(out->m_pData[0], 0);
  EXPECT_EQ(Error("buffer_get_surface", {R(target), R(surface + 1), R(0), R(0), R(0)}),
            "surface does not exist " + std::to_string(surface + 1));
  Surface_FreeAll();
}

}  // namespace
