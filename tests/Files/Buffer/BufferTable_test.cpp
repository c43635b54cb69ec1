// The buffer table and the buffer_* built-ins, with the asynchronous save and
// load groups and their events.
#include <gtest/gtest.h>

#include <string>

#include "BufferTestUtil.h"
#include "Files/Buffer/Buffer_Async.h"
#include "Files/Object/Event.h"
#include "Files/Run/Run_AsyncPhase.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Support/Support_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "support/CaptureConsole.h"
#include "support/FileSizeLimit.h"

namespace {

// Calls the buffer_* built-ins by name and checks their answers, their error texts and the buffer
// table behind them. The fixture adds one listener object whose save/load event appends a line to
// m_log, and the tests compare that record through Log(). An asynchronous call leaves its request
// pending until Run_HttpRequests() does the work and fires the event, so files, references and the
// log are checked after it. The base fixture empties the table after each test, so indices start
// again at 0.
class BufferTable : public BufferBuiltins {
 protected:
  // The base set-up has to come first, since it prepares the built-in table and the folders. The
  // object and its event are declared before Link(), and the event lists are rebuilt after it, so
  // further objects or events belong above Link().
  void SetUp() override {
    BufferBuiltins::SetUp();
    AddObject(0, "listener");
    // Every save/load event: "id status error" of its async_load map.
    On(0, EVENT_OTHER, ASYNC_SUBTYPE_SAVE_LOAD, "", [this](CInstance*, CInstance*) {
      // g_AsyncLoad names the map only while the event runs. The map is freed afterwards, so the
      // handler copies what it needs into the log.
      CDS_Map* map = DS_Map(g_AsyncLoad);
      ASSERT_NE(map, nullptr);
      // The cast to int keeps the log short: a status of 1 becomes "1", where to_string of a
      // double would give "1.000000".
      auto value = [map](const char* key) { return std::to_string(int(map->FindText(key)->value.val)); };
      m_log.push_back(value("id") + " " + value("status") + " " + value("error"));
    });
    Link();
    Object_RebuildEventLists();
    m_room->CreateInstance(0, 0, 0);
  }
  // Takes the set-up down in reverse: the event lists go before the base fixture removes the
  // objects and instances they were built from.
  void TearDown() override {
    Object_FreeEventLists();
    BufferBuiltins::TearDown();
  }
  int32_t Create(int32_t size, int32_t type, int32_t alignment = 1) {
    return static_cast<int32_t>(Num("buffer_create", {R(size), R(type), R(alignment)}));
  }
};

TEST_F(BufferTable, SlotsGrowByDoublingAndFreedSlotsAreReused) {
  // The capacity need not be 0 here, so the expected numbers are derived from it. From 0 the first
  // 32 buffers fill the table and the next makes 64 slots; from 64 it takes 64 buffers, and the
  // next makes 128.
  const int32_t start = Buffer_Capacity();
  const int32_t full = start < 32 ? 32 : start;
  for (int32_t i = 0; i < full; ++i) ASSERT_EQ(Create(4, BUFFER_FIXED), i);
  EXPECT_EQ(Buffer_Capacity(), full);
  EXPECT_EQ(Create(4, BUFFER_FIXED), full);
  EXPECT_EQ(Buffer_Capacity(), 2 * full);  // 33 buffers in a new table: 64 slots
  CallBuiltinNamed("buffer_delete", {R(5)});
  EXPECT_EQ(Num("buffer_exists", {R(5)}), 0.0);
  // The freed slot is taken before the untouched slots at the end, and a buffer of another type
  // may take it. An index kept after buffer_delete can therefore come to mean a different buffer.
  EXPECT_EQ(Create(4, BUFFER_GROW), 5);
  EXPECT_EQ(Buffer_Count(), full + 1);
  CallBuiltinNamed("buffer_delete", {R(12345)});  // an invalid index is ignored quietly
}

TEST_F(BufferTable, CreationChecksSizeTypeAndAlignment) {
  // Each row has one bad argument and leaves the others valid, so the error text shows which check
  // refused it. 1025 is just above the largest alignment, 1024.
  struct Case {
    double size, type, alignment;
    const char* error;
  } cases[] = {
      {16, 7, 1, "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer"},
      {16, 0, 0, "buffer_create: Illegal alignment size 0"},
      {16, 0, 1025, "buffer_create: Illegal alignment size 1025"},
      {-1, 0, 1, "buffer_create: Illegal size -1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Error("buffer_create", {R(c.size), R(c.type), R(c.alignment)}), c.error);
    // A refused creation must not leave a slot taken, so the count stays 0 through all the rows.
    EXPECT_EQ(Buffer_Count(), 0) << c.error;
  }
  // Size 0 is legal, and only negative sizes are refused.
  const int32_t b = Create(0, BUFFER_GROW);
  EXPECT_GE(b, 0);
  EXPECT_EQ(Num("buffer_get_size", {R(b)}), 0.0);
  EXPECT_EQ(Num("buffer_get_type", {R(b)}), 1.0);
  EXPECT_EQ(Num("buffer_get_alignment", {R(Create(8, BUFFER_WRAP, 8))}), 8.0);
}

TEST_F(BufferTable, ReadsWritesAndTheErrorsOfBadIndices) {
  const int32_t b = Create(8, BUFFER_FIXED);
  // The largest 32-bit value shows that the number comes back unsigned and not as -1.
  EXPECT_EQ(Num("buffer_write", {R(b), R(BUFFER_U32), R(4294967295.0)}), 0.0);
  EXPECT_EQ(Num("buffer_tell", {R(b)}), 4.0);
  EXPECT_EQ(Num("buffer_seek", {R(b), R(BUFFER_SEEK_START), R(0)}), 0.0);
  EXPECT_EQ(Num("buffer_read", {R(b), R(BUFFER_U32)}), 4294967295.0);
  // The read left the position at 4, so 4 of the 8 bytes remain and an 8-byte double is refused
  // with -2. An unknown type answers -1 instead.
  EXPECT_EQ(Num("buffer_write", {R(b), R(BUFFER_F64), R(1)}), -2.0);  // does not fit
  EXPECT_EQ(Num("buffer_write", {R(b), R(99), R(1)}), -1.0);
  EXPECT_EQ(Num("buffer_sizeof", {R(BUFFER_F64)}), 8.0);
  // Strings have no fixed width, so their size is given as 0.
  EXPECT_EQ(Num("buffer_sizeof", {R(BUFFER_STRING)}), 0.0);

  // Reading past the end is a catchable error, and the result is 0.
  CallBuiltinNamed("buffer_seek", {R(b), R(BUFFER_SEEK_END), R(0)});
  EXPECT_EQ(Error("buffer_read", {R(b), R(BUFFER_U8)}), "Attempting to read from outside the buffer, returning 0");
  {
    // Error() frees the result unseen, so the call is repeated with errors suppressed to check the
    // 0 it returns.
    ErrorSuppressScope quiet;
    EXPECT_EQ(Num("buffer_read", {R(b), R(BUFFER_U8)}), 0.0);
  }

  EXPECT_EQ(Error("buffer_write", {R(77), R(BUFFER_U8), R(1)}), "Illegal Buffer Index 77");
  EXPECT_EQ(Error("buffer_tell", {R(-1)}), "Illegal Buffer Index -1");
  // The quiet lookups answer without an error.
  RValue array = ArrayOf({Real(b)});
  // An array is not unwrapped: it counts as no buffer even though its element is a valid index.
  // The string "0" further down does convert, and finds b, the first buffer of the test.
  EXPECT_EQ(Num("buffer_exists", {array}), 0.0);
  EXPECT_EQ(Num("buffer_exists", {Undef()}), 0.0);
  EXPECT_EQ(Num("buffer_exists", {S("0")}), 1.0);
  EXPECT_EQ(Num("buffer_exists", {I64(b)}), 1.0);
  // The answer for a bad index is -1 because 0 is itself a buffer type.
  EXPECT_EQ(Num("buffer_get_type", {R(-1)}), -1.0);
  EXPECT_EQ(Num("buffer_get_alignment", {array}), -1.0);
  FreeValues({&array});

  // Peek answers undefined out of range.
  RValue peeked = CallBuiltinNamed("buffer_peek", {R(b), R(100), R(BUFFER_U8)});
  // The result starts out undefined and an out-of-range peek does not touch it, so a script can
  // tell it from a stored 0.
  EXPECT_EQ(peeked.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  // Offset 7 is the last byte of the 8.
  CallBuiltinNamed("buffer_poke", {R(b), R(7), R(BUFFER_U8), R(9)});
  EXPECT_EQ(Num("buffer_peek", {R(b), R(7), R(BUFFER_U8)}), 9.0);
  // A size of 0 asks for an empty range and still gives a digest. It is -1 that asks for the rest.
  EXPECT_EQ(Text("buffer_md5", {R(b), R(0), R(0)}), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Error("buffer_resize", {R(b), R(-4)}), "buffer_resize: Illegal size -4");
  RValue address = CallBuiltinNamed("buffer_get_address", {R(b)});
  EXPECT_EQ(address.Kind(), static_cast<uint32_t>(VALUE_PTR));
  // The address is the buffer's own storage and not a copy, so it must not be kept across a
  // resize, which can move the data.
  EXPECT_EQ(address.ptr, Buffer_Get(b)->m_pData);
}

TEST_F(BufferTable, CopyChecksBothBuffers) {
  const int32_t a = Create(4, BUFFER_FIXED), b = Create(2, BUFFER_GROW);
  CallBuiltinNamed("buffer_fill", {R(a), R(0), R(BUFFER_U8), R(6), R(4)});
  EXPECT_EQ(Error("buffer_copy", {R(9), R(0), R(4), R(b), R(0)}), "Illegal Source Buffer Index 9");
  EXPECT_EQ(Error("buffer_copy", {R(a), R(0), R(4), R(9), R(0)}), "Illegal Destination Buffer Index 9");
  // The built-in refuses a copy within one buffer, although IBuffer::Copy can handle it.
  EXPECT_EQ(Error("buffer_copy", {R(a), R(0), R(4), R(a), R(0)}), "Source and Destination buffers can't be the same");
  // Three bytes at offset 1 end at 4, so the 2-byte grow buffer is enlarged to 4 and its last
  // byte, at offset 3, is one of the sixes.
  EXPECT_EQ(Num("buffer_copy", {R(a), R(1), R(3), R(b), R(1)}), 0.0);
  EXPECT_EQ(Num("buffer_get_size", {R(b)}), 4.0);
  EXPECT_EQ(Num("buffer_peek", {R(b), R(3), R(BUFFER_U8)}), 6.0);
}

TEST_F(BufferTable, CompressAndDecompressMakeBuffersOfTheSourceType) {
  const int32_t fixed = Create(64, BUFFER_FIXED, 4);
  // Sixteen copies of one 4-byte value fill the 64 bytes, which is repetitive enough for the
  // packed size to be smaller.
  CallBuiltinNamed("buffer_fill", {R(fixed), R(0), R(BUFFER_U32), R(0x01020304), R(64)});
  const int32_t packed = static_cast<int32_t>(Num("buffer_compress", {R(fixed), R(0), R(-1)}));
  ASSERT_GE(packed, 0);
  const IBuffer* p = Buffer_Get(packed);
  EXPECT_EQ(p->m_Type, BUFFER_FIXED);
  EXPECT_EQ(p->m_Alignment, 4);
  EXPECT_EQ(p->m_Position, 0);
  // Decompression reads the used range only, so the new buffer must count its whole stream as used
  // although its position is 0.
  EXPECT_EQ(p->m_UsedSize, p->m_Size);
  EXPECT_LT(p->m_Size, 64);

  // The stream is moved into a fast buffer so that source and result type can be seen to agree for
  // a second type.
  const int32_t fast = Create(p->m_Size, BUFFER_FAST);
  CallBuiltinNamed("buffer_copy", {R(packed), R(0), R(-1), R(fast), R(0)});
  const int32_t unpacked = static_cast<int32_t>(Num("buffer_decompress", {R(fast)}));
  ASSERT_GE(unpacked, 0);
  const IBuffer* u = Buffer_Get(unpacked);
  EXPECT_EQ(u->m_Type, BUFFER_FAST);
  EXPECT_EQ(u->m_Size, 64);
  EXPECT_EQ(u->m_Position, 64);  // written byte by byte
  // Comparing digests checks all 64 bytes without needing to seek back from the end position.
  EXPECT_EQ(Text("buffer_md5", {R(unpacked), R(0), R(-1)}), Text("buffer_md5", {R(fixed), R(0), R(-1)}));

  EXPECT_EQ(Error("buffer_compress", {R(99), R(0), R(-1)}), "Error in buffer_compress(): Illegal Buffer Index");
  {
    CaptureConsole console(&g_ReleaseConsole);
    // The source begins with the bytes 4 and 3. A zlib header read as a big-endian number must be
    // a multiple of 31, and 0x0403 is 1027 = 33 * 31 + 4, hence the header error. The failure goes
    // to the console and the answer is -1.
    EXPECT_EQ(Num("buffer_decompress", {R(fixed)}), -1.0);  // not a zlib stream
    EXPECT_EQ(console.text, "inflate failed with error:-3 incorrect header check\n");
  }
  // Empty text creates no buffer, so the answer is -1 and not the index of an empty one.
  EXPECT_EQ(Num("buffer_base64_decode", {S("")}), -1.0);
  const int32_t decoded = static_cast<int32_t>(Num("buffer_base64_decode", {S("AQID")}));
  EXPECT_EQ(Num("buffer_get_size", {R(decoded)}), 3.0);
  EXPECT_EQ(Text("buffer_base64_encode", {R(decoded), R(0), R(-1)}), "AQID");
}

TEST_F(BufferTable, SaveAndLoadWholeFiles) {
  const int32_t b = Create(16, BUFFER_GROW);
  // BUFFER_TEXT writes no terminator, so 5 of the 16 bytes are used.
  CallBuiltinNamed("buffer_write", {R(b), R(BUFFER_TEXT), S("hello")});
  CallBuiltinNamed("buffer_save", {R(b), S("out/hello.bin")});
  EXPECT_EQ(save.ReadFile("out/hello.bin"), "hello");  // the used range only
  CallBuiltinNamed("buffer_save_ext", {R(b), S("part.bin"), R(1), R(3)});
  EXPECT_EQ(save.ReadFile("part.bin"), "ell");

  const int32_t loaded = static_cast<int32_t>(Num("buffer_load", {S("out/hello.bin")}));
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Num("buffer_get_type", {R(loaded)}), 1.0);
  // The file holds no terminator either; the read ends at the end of the loaded data.
  EXPECT_EQ(Text("buffer_read", {R(loaded), R(BUFFER_STRING)}), "hello");
  program.WriteFile("bundled.bin", "XYZ");
  // Reads from file offset 1 into buffer offset 3. Five bytes are asked for but the file has only
  // "YZ" left, so "hel" stays in front and the size remains 5.
  CallBuiltinNamed("buffer_load_partial", {R(loaded), S("bundled.bin"), R(1), R(5), R(3)});
  EXPECT_EQ(Text("buffer_base64_encode", {R(loaded), R(0), R(-1)}), "aGVsWVo=");  // "helYZ"

  CaptureConsole console(&g_ReleaseConsole);
  EXPECT_EQ(Num("buffer_load", {S("nowhere.bin")}), -1.0);
  EXPECT_EQ(console.text, "ERROR!!! :: Failed to open file: nowhere.bin for buffer_load()\n");
  // The failed load took no slot: only b and the loaded buffer exist.
  EXPECT_EQ(Buffer_Count(), 2);
}

TEST_F(BufferTable, AsyncSaveOutsideAGroupWritesIntoDefaultAndDeliversTheEvent) {
  const int32_t b = Create(8, BUFFER_FIXED);
  CallBuiltinNamed("buffer_write", {R(b), R(BUFFER_TEXT), S("data")});
  // Outside a group the call answers the request's id, the same id the event reports. Inside a
  // group it answers -1.
  const int32_t id = static_cast<int32_t>(Num("buffer_save_async", {R(b), S("slot.sav"), R(0), R(-1)}));
  EXPECT_GE(id, 0);
  // Later changes do not reach the file: the bytes were copied.
  CallBuiltinNamed("buffer_poke", {R(b), R(0), R(BUFFER_U8), R('X')});
  EXPECT_FALSE(save.Exists("default/slot.sav"));
  Run_HttpRequests();
  EXPECT_EQ(Log(), std::to_string(id) + " 1 0");
  EXPECT_EQ(save.ReadFile("default/slot.sav"), "data");
  // Once the event is delivered, neither the request nor its map is left behind.
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(DS_CountMaps(), 0);
}

// A save area with no room: each save keeps the old file and says it failed,
// on the console (buffer_save answers 0 whatever happens) or in the event.
TEST_F(BufferTable, SavesIntoAFullSaveAreaKeepTheOldFilesAndReportTheFailure) {
  const std::string old = "old contents";
  save.WriteFile("whole.bin", old);
  save.WriteFile("default/slot.sav", old);
  const int32_t b = Create(4096, BUFFER_FIXED);
  CallBuiltinNamed("buffer_fill", {R(b), R(0), R(BUFFER_U8), R('n'), R(4096)});
  CallBuiltinNamed("buffer_seek", {R(b), R(0), R(4096)});
  CaptureConsole console(&g_ReleaseConsole);
  int32_t id = -1;
  {
    // The limit is below the 4096 bytes to be written. The asynchronous write happens in
    // Run_HttpRequests(), so that call must stay inside this scope too.
    const FileSizeLimit full(1024);
    EXPECT_EQ(Num("buffer_save", {R(b), S("whole.bin")}), 0.0);
    id = static_cast<int32_t>(Num("buffer_save_async", {R(b), S("slot.sav"), R(0), R(-1)}));
    Run_HttpRequests();
  }
  // A failed save shows in the status, which is 0. The error field is 0 as well, as on success, so
  // an event handler has to test the status.
  EXPECT_EQ(Log(), std::to_string(id) + " 0 0");
  EXPECT_EQ(save.ReadFile("whole.bin"), old);
  EXPECT_EQ(save.ReadFile("default/slot.sav"), old);
  EXPECT_NE(console.text.find("Error! could not write file '" + save.Text() + "whole.bin' (File too large)"),
            std::string::npos)
      << console.text;
}

TEST_F(BufferTable, APendingLoadKeepsItsBufferUntilTheEvent) {
  save.WriteFile("default/level.dat", "LEVEL");
  const int32_t b = Create(2, BUFFER_GROW);
  const int32_t id = static_cast<int32_t>(Num("buffer_load_async", {R(b), S("level.dat"), R(1), R(-1)}));
  // The pending load will write into this buffer later, so it holds a reference and the delete is
  // refused until the event has run.
  EXPECT_EQ(Error("buffer_delete", {R(b)}), "Cannot delete buffer, it's in use by 1 others");
  Run_HttpRequests();
  EXPECT_EQ(Log(), std::to_string(id) + " 1 0");
  // Five bytes placed at offset 1 end at 6, so the 2-byte buffer had to grow.
  EXPECT_EQ(Num("buffer_get_size", {R(b)}), 6.0);
  EXPECT_EQ(Text("buffer_base64_encode", {R(b), R(1), R(-1)}), "TEVWRUw=");  // "LEVEL" at offset 1
  EXPECT_EQ(Error("buffer_delete", {R(b)}), "<no error>");
  EXPECT_EQ(Buffer_Count(), 0);
}

TEST_F(BufferTable, ALoadGroupWithAMissingFileReportsStatusZero) {
  save.WriteFile("saves/a.bin", "A");
  const int32_t a = Create(1, BUFFER_FIXED), missing = Create(4, BUFFER_FIXED);
  // The sevens make it visible that the failed load leaves this buffer alone.
  CallBuiltinNamed("buffer_fill", {R(missing), R(0), R(BUFFER_U8), R(7), R(4)});
  CallBuiltinNamed("buffer_async_group_begin", {S("saves")});
  // Inside a group the single calls answer -1, and the one id for all of them comes from
  // buffer_async_group_end.
  EXPECT_EQ(Num("buffer_load_async", {R(a), S("a.bin"), R(0), R(-1)}), -1.0);
  EXPECT_EQ(Num("buffer_load_async", {R(missing), S("gone.bin"), R(0), R(-1)}), -1.0);
  CaptureConsole console(&g_ReleaseConsole);
  const int32_t id = static_cast<int32_t>(Num("buffer_async_group_end"));
  EXPECT_NE(console.text.find("LOAD: numFiles 2, numBundleFiles 0\n"), std::string::npos) << console.text;
  Run_HttpRequests();
  // One missing file sets the status of the whole group to 0, yet a.bin has still been loaded.
  // Status 0 does not mean that nothing changed.
  EXPECT_EQ(Log(), std::to_string(id) + " 0 0");
  EXPECT_EQ(Num("buffer_peek", {R(a), R(0), R(BUFFER_U8)}), 'A');
  EXPECT_EQ(Text("buffer_base64_encode", {R(missing), R(0), R(-1)}), "BwcHBw==");  // unchanged
  // The reference is given back for a failed load too; otherwise the buffer could never be
  // deleted.
  EXPECT_EQ(Buffer_Get(missing)->m_RefCount, 0);
}

TEST_F(BufferTable, GroupMisuseIsReportedAndLeavesNoGroupOpen) {
  const int32_t b = Create(4, BUFFER_FIXED);
  EXPECT_EQ(Error("buffer_async_group_begin", {S("a/b")}),
            "Group name should not contain whitespace or slash characters.");
  // The refused name opened no group, so this end has nothing to close.
  EXPECT_EQ(Error("buffer_async_group_end"), "no matching buffer_group_begin");
  CallBuiltinNamed("buffer_async_group_begin", {S("g")});
  EXPECT_EQ(Error("buffer_async_group_begin", {S("h")}), "only one buffer group at a time");
  EXPECT_EQ(Error("buffer_async_group_end"), "no content in group to save");
  // The failed end closed the group: a new one opens.
  EXPECT_EQ(Error("buffer_async_group_begin", {S("h")}), "<no error>");
  CallBuiltinNamed("buffer_save_async", {R(b), S("x"), R(0), R(-1)});
  // The first call fixes the group as a save group. Neither this refusal nor the bad index after
  // it closes the group, so the end still finds the one valid save and answers an id.
  EXPECT_EQ(Error("buffer_load_async", {R(b), S("x"), R(0), R(-1)}), "mixing async save and loads in the same group");
  EXPECT_EQ(Error("buffer_save_async", {R(42), S("x"), R(0), R(-1)}), "Illegal Buffer Index 42");
  EXPECT_GE(Num("buffer_async_group_end"), 0.0);

  EXPECT_EQ(Num("buffer_async_group_option", {S("showdialog"), R(1)}), 1.0);
  // An answer of 0 does not by itself mark an unknown option, since this known one gives 0 as
  // well.
  EXPECT_EQ(Num("buffer_async_group_option", {S("saveslotsize"), R(1)}), 0.0);
  CaptureConsole console(&g_ReleaseConsole);
  EXPECT_EQ(Num("buffer_async_group_option", {S("colour"), R(1)}), 0.0);
  EXPECT_EQ(console.text, "unknown option colour passed to F_BUFFER_Async_Group_Option\n");
}

TEST_F(BufferTable, ARefusedLoadGroupGivesItsReferencesBack) {
  program.WriteFile("bundled.bin", "B");
  save.WriteFile("saved.bin", "S");
  const int32_t a = Create(1, BUFFER_FIXED), b = Create(1, BUFFER_FIXED);
  CallBuiltinNamed("buffer_async_group_begin", {S("mixed")});
  CallBuiltinNamed("buffer_load_async", {R(a), S("bundled.bin"), R(0), R(-1)});
  CallBuiltinNamed("buffer_load_async", {R(b), S("saved.bin"), R(0), R(-1)});
  CaptureConsole console(&g_ReleaseConsole);
  // The mix is found only at the end of the group, when both loads already hold references. No
  // request is made, so no event would release them; the two deletes below prove that the refusal
  // did.
  EXPECT_EQ(Error("buffer_async_group_end"), "Do not mix buffer loads from bundle and savedata in one group.");
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(Error("buffer_delete", {R(a)}), "<no error>");
  EXPECT_EQ(Error("buffer_delete", {R(b)}), "<no error>");
}

}  // namespace
