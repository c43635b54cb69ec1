// Secure maps in the save area and in buffers: the stored form, the round
// trip, and what a changed, short or foreign file or buffer loads as.
#include <cstring>
#include <string>

#include "DsBuiltinTest.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Base/DeviceId.h"
#include "Files/IO/FileAccess.h"
#include "Files/Support/Support_DsSecure.h"
#include "Platform/Base64.h"
#include "Platform/MemoryManager.h"
#include "Platform/Sha1.h"
#include "support/CaptureConsole.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace {

// Points the file layer at two temporary folders, so secure maps are written to a real save area
// that belongs to one test. The helpers turn a map or a stored file back into JSON text for
// comparison.
class DsSecureBuiltins : public DsBuiltinTest {
 protected:
  void SetUp() override {
    DsBuiltinTest::SetUp();
    File_SetFolders(program.Text(), save.Text(), program.Text());
  }
  void TearDown() override {
    // Buffers live in a global table and outlast the fixture. Left alive, one could answer at
    // index 0, where a later test expects no buffer.
    Buffer_FreeAll();
    File_SetFolders("", "", "");
    DsBuiltinTest::TearDown();
  }
  std::string Json(double map) { return Text(Call("json_encode", {N(map)})); }
  double Load(const char* name) { return CallNum("ds_map_secure_load", {S(name)}); }
  // The JSON text a stored file carries (its terminator included).
  std::string Payload(const std::string& file) {
    // Expects a file at least as long as the header, since substr throws when its start lies past
    // the end.
    const std::string base64 = file.substr(DS_SECURE_HEADER_SIZE);
    // Base64 decodes to about three bytes for every four characters, so a buffer as long as the
    // encoded text has room. The resize below cuts it to the decoded count.
    std::string out(base64.size(), '\0');
    const int32_t n = Base64_Decode(base64.c_str(), static_cast<int32_t>(out.size()), out.data(), false);
    out.resize(static_cast<size_t>(n));
    return out;
  }

  // Members outlive TearDown, so the folders still exist while the file layer is being pointed
  // away from them.
  TempFolder program, save;
};

TEST_F(DsSecureBuiltins, AMapRoundTripsThroughItsFile) {
  const Value m = Call("ds_map_create");
  const Value l = Call("ds_list_create");
  Call("ds_list_add", {l, N(1), S("two")});
  Call("ds_map_add", {m, S("name"), S("line")});
  Call("ds_map_add", {m, S("money"), N(1250.5)});
  // The nested list makes the comparison cover a container inside the map as well as plain text
  // and numbers.
  Call("ds_map_add_list", {m, S("workers"), l});
  EXPECT_EQ(CallNum("ds_map_secure_save", {m, S("state.dat")}), 0.0);

  const std::string file = save.ReadFile("state.dat");
  ASSERT_GT(file.size(), DS_SECURE_HEADER_SIZE);
  for (size_t i = 0; i < DS_SECURE_HEADER_SIZE; i++)
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(file[i])) || (file[i] >= 'a' && file[i] <= 'f')) << i;
  // The payload is the same text json_encode gives for the map, followed by one zero byte that is
  // stored as well.
  EXPECT_EQ(Payload(file), Json(m.v.val) + std::string(1, '\0'));

  const double loaded = Load("state.dat");
  ASSERT_GE(loaded, 0.0);
  // Loading builds a new map under its own index and leaves the saved one alone, so equality is
  // checked through the JSON of both.
  EXPECT_NE(loaded, m.v.val);
  EXPECT_EQ(Json(loaded), Json(m.v.val));
}

TEST_F(DsSecureBuiltins, TheHeaderDecidesWhetherAFileLoads) {
  const Value m = Call("ds_map_create");
  Call("ds_map_add", {m, S("k"), N(1)});
  Call("ds_map_secure_save", {m, S("a.dat")});
  const std::string good = save.ReadFile("a.dat");

  std::string changed = good;
  // Index 17 falls inside the 80-byte header. The replacement is still a hex digit but differs
  // from the old one: '0' becomes '1' and everything else becomes '0'.
  changed[17] = changed[17] == '0' ? '1' : '0';
  save.WriteFile("changed.dat", changed);
  EXPECT_EQ(Load("changed.dat"), -1.0);

  // Written on another machine: the header of another identifier.
  char* foreign = DsSecure_BuildHeaderFor("another-machine");
  // The payload is the good one, so the header alone can make this load fail.
  save.WriteFile("foreign.dat", std::string(foreign, DS_SECURE_HEADER_SIZE) + good.substr(DS_SECURE_HEADER_SIZE));
  MemoryManager_Free(foreign);
  EXPECT_EQ(Load("foreign.dat"), -1.0);

  // One byte less than the header's 80.
  save.WriteFile("short.dat", good.substr(0, 79));
  EXPECT_EQ(Load("short.dat"), -1.0);
  EXPECT_EQ(Load("missing.dat"), -1.0);

  // The payload is not checked: a header alone with text that is no JSON fails
  // only in the parse.
  save.WriteFile("nojson.dat", good.substr(0, DS_SECURE_HEADER_SIZE) + "bm90IGpzb24=");
  EXPECT_EQ(Load("nojson.dat"), -1.0);
  save.WriteFile("header.dat", good.substr(0, DS_SECURE_HEADER_SIZE));
  EXPECT_EQ(Load("header.dat"), -1.0);
  // The untouched file still loads, so the failures above come from the altered contents and not
  // from the setup.
  EXPECT_GE(Load("a.dat"), 0.0);
}

TEST_F(DsSecureBuiltins, AMissingMapIsStoredAsAnEmptyOne) {
  EXPECT_EQ(CallNum("ds_map_secure_save", {N(30), S("none.dat")}), 0.0);
  // The length 4 is given because the text holds a zero byte: "{ }" and its terminator. Built from
  // a plain C string it would stop after three characters.
  EXPECT_EQ(Payload(save.ReadFile("none.dat")), std::string("{ }\0", 4));
  const double loaded = Load("none.dat");
  ASSERT_GE(loaded, 0.0);
  EXPECT_EQ(CallNum("ds_map_size", {N(loaded)}), 0.0);
  // A name the save area refuses: nothing written, still 0.
  EXPECT_EQ(CallNum("ds_map_secure_save", {N(30), S("/etc/x.dat")}), 0.0);
}

TEST_F(DsSecureBuiltins, AMapThatCannotBeWrittenKeepsTheOldFileAndSaysSo) {
  save.WriteFile("m.dat", "old");
  const Value m = Call("ds_map_create");
  // The value alone is four times the 1024-byte limit set below, so the save cannot fit.
  Call("ds_map_add", {m, S("long"), S(std::string(4096, 'n').c_str())});
  CaptureConsole console(&g_ReleaseConsole);
  {
    // The limit ends with this block, before the checks. The save answers 0 even when it fails, so
    // the old contents and the console line are what show the failure.
    const FileSizeLimit full(1024);
    EXPECT_EQ(CallNum("ds_map_secure_save", {m, S("m.dat")}), 0.0);
  }
  EXPECT_EQ(save.ReadFile("m.dat"), "old");
  EXPECT_NE(console.text.find("Error! could not write file '" + save.Text() + "m.dat' (File too large)"),
            std::string::npos)
      << console.text;
}

TEST_F(DsSecureBuiltins, AMapRoundTripsThroughABufferFromWhereTheWriteBegan) {
  const Value m = Call("ds_map_create");
  Call("ds_map_add", {m, S("name"), S("line")});
  Call("ds_map_add", {m, S("money"), N(1250.5)});
  // 64 bytes cannot hold even the 80-byte header, so the save has to grow the buffer.
  const int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
  IBuffer* buffer = Buffer_Get(index);
  ASSERT_NE(buffer, nullptr);
  // Three bytes in front make the save start at position 3, which would expose code that assumes
  // the start of the buffer.
  const uint8_t lead[3] = {7, 8, 9};
  buffer->WriteBytes(lead, 1, 3);

  EXPECT_EQ(CallNum("ds_map_secure_save_buffer", {m, N(index)}), 0.0);
  // The stored form as text without a terminator, at the position.
  size_t size = 0;
  // Encoding the same map again gives the expected bytes. The caller owns the returned memory and
  // frees it once the string has copied it.
  char* stored = DsSecure_Encode(static_cast<int32_t>(m.v.val), &size);
  const std::string expected(stored, size);
  MemoryManager_Free(stored);
  EXPECT_EQ(buffer->m_Position, static_cast<int32_t>(3 + size));
  ASSERT_GE(buffer->m_UsedSize, static_cast<int32_t>(3 + size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->m_pData) + 3, size), expected);
  EXPECT_EQ(buffer->m_pData[0], 7);

  // The save left the position behind its last byte, so it must go back to 3, where the header
  // starts.
  buffer->Seek(0, 3);
  const double loaded = CallNum("ds_map_secure_load_buffer", {N(index)});
  ASSERT_GE(loaded, 0.0);
  EXPECT_NE(loaded, m.v.val);
  EXPECT_EQ(Json(loaded), Json(m.v.val));

  // From anywhere else the header does not match: -1, and only the header's
  // 80 bytes were read.
  buffer->Seek(0, 0);
  EXPECT_EQ(CallNum("ds_map_secure_load_buffer", {N(index)}), -1.0);
  EXPECT_EQ(buffer->m_Position, static_cast<int32_t>(DS_SECURE_HEADER_SIZE));
}

TEST_F(DsSecureBuiltins, TheBufferFormsRefuseMissingShortAndFullBuffers) {
  const Value m = Call("ds_map_create");
  EXPECT_EQ(CallNum("ds_map_secure_load_buffer", {N(0)}), -1.0);
  EXPECT_EQ(Report("ds_map_secure_save_buffer", {m, N(3)}), "Illegal Buffer Index 3");
  // With errors suppressed the call returns, and its answer of -1 can be read. The flag is cleared
  // again so that later failures are reported.
  g_ErrorSuppress = true;
  EXPECT_EQ(CallNum("ds_map_secure_save_buffer", {m, N(3)}), -1.0);
  g_ErrorSuppress = false;

  // A buffer shorter than the header, and one that ends inside it.
  const int32_t tiny = Buffer_Create(8, BUFFER_FIXED, 1);
  EXPECT_EQ(CallNum("ds_map_secure_load_buffer", {N(tiny)}), -1.0);
  char* header = DsSecure_BuildHeader();
  const int32_t cut = Buffer_Create(120, BUFFER_FIXED, 1);
  Buffer_Get(cut)->WriteBytes(header, 1, 40);
  // From position 60 just 60 of the 120 bytes remain, so the 80-byte header cannot fit and the
  // load below runs out inside it.
  Buffer_Get(cut)->Seek(0, 60);
  Buffer_Get(cut)->WriteBytes(header, 1, static_cast<int64_t>(DS_SECURE_HEADER_SIZE));
  MemoryManager_Free(header);
  Buffer_Get(cut)->Seek(0, 60);
  EXPECT_EQ(CallNum("ds_map_secure_load_buffer", {N(cut)}), -1.0);

  // A fixed buffer with no room for the stored form: the write's answer, and
  // nothing moved.
  EXPECT_EQ(CallNum("ds_map_secure_save_buffer", {m, N(tiny)}), -2.0);
  EXPECT_EQ(Buffer_Get(tiny)->m_Position, 0);
}

TEST(DsSecureHeader, InterleavesTheDigestsOfTheIdentifierAndItsNumber) {
  for (const char* id : {"3d1219c7c4c5404aaa1f6d2a48adfda4", "", "x", "NOT SUPPORTED"}) {
    char* header = DsSecure_BuildHeaderFor(id);
    char* again = DsSecure_BuildHeaderFor(id);
    ASSERT_EQ(std::strlen(header), DS_SECURE_HEADER_SIZE);
    EXPECT_STREQ(header, again);
    // The second digest is the one of a three-digit number and its terminator.
    bool found = false;
    // The number is not known to the test, so it tries 000 to 999 until one digest fits.
    for (int n = 0; n < 1000 && !found; n++) {
      char digits[4], hex[41];
      std::snprintf(digits, sizeof digits, "%03d", n);
      // Four bytes are hashed, the three digits and the zero after them. Hashing three would give
      // another digest.
      SHA1_HexDigest(digits, 4, hex);
      found = true;
      // The header is five pieces of 16 characters, and the second half of each comes from the
      // number's digest. Piece 2, for example, compares header characters 40 to 47 with digest
      // characters 16 to 23.
      for (int piece = 0; piece < 5; piece++)
        found = found && std::strncmp(header + piece * 16 + 8, hex + piece * 8, 8) == 0;
    }
    EXPECT_TRUE(found) << id;
    MemoryManager_Free(header);
    MemoryManager_Free(again);
  }
  char* a = DsSecure_BuildHeaderFor("machine-a");
  char* b = DsSecure_BuildHeaderFor("machine-b");
  EXPECT_STRNE(a, b);
  MemoryManager_Free(a);
  MemoryManager_Free(b);
}

TEST(DsSecureHeader, ThisMachinesHeaderComesFromItsIdentifier) {
  char* id = nullptr;
  // OS_GetInfo hands over a string that the caller frees, like the headers built from it.
  OS_GetInfo(&id);
  ASSERT_NE(id, nullptr);
  EXPECT_GT(std::strlen(id), 0u);
  char* expected = DsSecure_BuildHeaderFor(id);
  char* header = DsSecure_BuildHeader();
  EXPECT_STREQ(header, expected);
  EXPECT_TRUE(DsSecure_CheckHeader(header));
  MemoryManager_Free(id);
  MemoryManager_Free(expected);
  MemoryManager_Free(header);
}

}  // namespace
