/*
 * Runs the zip_unzip builtin and Command_ZipUnzip on archives that libzip writes into temporary
 * folders, then compares the returned count, the files on disk and the captured console text. The
 * archives come from MakeArchive, or from ClaimingArchive when a recorded size has to be false.
 * The fixture's Unzip calls the builtin by name, so it needs the function table that SetUp fills.
 * SetUp also gives the file layer a program folder and a save folder, and the tests check which of
 * the two a path is read from or written to.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/FileAccess.h"
#include "Files/Run/Run_Requests.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/SeedCorpus.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::string data;
  bool store = false;  // stored instead of deflated
};

// Writes a zip archive of the entries (in order) with libzip.
void MakeArchive(const fs::path& path, const std::vector<Entry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE drops whatever archive is already at the path, so one test can write the same
  // file several times with different entries.
  zip_t* za = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(za, nullptr);
  for (const Entry& e : entries) {
    // With 0 as the last argument libzip neither copies nor frees the buffer, and it reads the
    // data only in zip_close. The entries must therefore stay alive and unchanged until the end of
    // this function.
    zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    ASSERT_NE(src, nullptr);
    const zip_int64_t index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(index, 0) << e.name;
    if (e.store) zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    zip_file_set_mtime(za, zip_uint64_t(index), 1700000000, 0);  // the same bytes on every run
  }
  ASSERT_EQ(zip_close(za), 0);
}

// A file that cannot be opened reads as an empty string, just like an empty file, so tests use
// fs::exists where a file must be absent.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The two folders are members, so they exist before SetUp runs and are removed only after TearDown
// has replaced their paths in the file layer.
class ZipUnzip : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Free();
    File_RegisterFunctions();
    File_SetFolders(program.Text(), save.Text(), save.Text());
  }
  void TearDown() override {
    Function_Free();
    File_SetFolders("", "", "");
  }
  double Unzip(const char* archive, const char* folder) {
    RValue args[2];
    RValue_Init(&args[0]);
    RValue_Init(&args[1]);
    RValue_SetString(&args[0], archive);
    RValue_SetString(&args[1], folder);
    RValue result;
    RValue_Init(&result);
    CallBuiltinByPointers("zip_unzip", nullptr, nullptr, &result, {&args[0], &args[1]});
    RValue_Free(&args[0]);
    RValue_Free(&args[1]);
    // The number has to be copied out before the result is freed.
    const double n = result.val;
    RValue_Free(&result);
    return n;
  }
  // Every regular file under the root of both folders, relative to that root.
  std::vector<std::string> FilesUnder(const fs::path& root) {
    std::vector<std::string> v;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) v.push_back(fs::relative(e.path(), root).string());
    // Directory iteration has no fixed order, and the callers compare the whole list with an exact
    // one.
    std::sort(v.begin(), v.end());
    return v;
  }

  TempFolder program;
  TempFolder save;
};

TEST_F(ZipUnzip, WritesNonEmptyEntriesAndCountsAll) {
  MakeArchive(save.Path() / "pack.zip",
              {{"a.txt", "hello"}, {"empty.txt", ""}, {"sub/deep/b.bin", std::string(5000, 'x') + "end"}});
  // The count is 3 although only two files appear: the empty entry is counted but leaves no file
  // behind.
  EXPECT_EQ(Unzip("pack.zip", "out"), 3);
  EXPECT_EQ(ReadAll(save.Path() / "out/a.txt"), "hello");
  EXPECT_EQ(ReadAll(save.Path() / "out/sub/deep/b.bin"), std::string(5000, 'x') + "end");
  EXPECT_FALSE(fs::exists(save.Path() / "out/empty.txt"));
}

TEST_F(ZipUnzip, ArchiveFromTheProgramFolderWhenTheSaveAreaHasNone) {
  MakeArchive(program.Path() / "bundled.zip", {{"x.txt", "from the program folder"}});
  // The archive is found in the program folder, yet the output lands in the save folder. The
  // trailing slash of "dest/" makes no difference to the resulting path.
  EXPECT_EQ(Unzip("bundled.zip", "dest/"), 1);
  EXPECT_EQ(ReadAll(save.Path() / "dest/x.txt"), "from the program folder");
  EXPECT_FALSE(fs::exists(program.Path() / "dest"));
}

TEST_F(ZipUnzip, EntryNamesThatLeaveTheTargetFolderAreRefused) {
  MakeArchive(save.Path() / "evil.zip", {
                                            {"../escape.txt", "1"},
                                            {"/abs.txt", "2"},
                                            {"in/../../up.txt", "3"},
                                            {"..\\back.txt", "4"},
                                            {"C:/drive.txt", "5"},
                                            {"ok..name.txt", "6"},
                                            {"dir/..hidden", "7"},
                                        });
  CaptureConsole log(&g_ReleaseConsole);
  // All seven entries are counted, including the five that are refused. "in/../../up.txt" goes
  // down one level and up two, so it ends above the target, while "ok..name.txt" and
  // "dir/..hidden" only contain two dots and have no component that is exactly "..".
  EXPECT_EQ(Unzip("evil.zip", "t"), 7);
  // Listing the whole save folder, archive included, also shows that no refused entry ended up
  // beside the target folder.
  EXPECT_EQ(FilesUnder(save.Path()), (std::vector<std::string>{"evil.zip", "t/dir/..hidden", "t/ok..name.txt"}));
  EXPECT_TRUE(fs::is_empty(program.Path()));
  EXPECT_NE(log.text.find("../escape.txt"), std::string::npos);
}

TEST_F(ZipUnzip, MissingOrBrokenArchivesGiveZero) {
  CaptureConsole log(&g_ReleaseConsole);
  EXPECT_EQ(Unzip("none.zip", "t"), 0);
  // Comparing the full text, not just searching it, also proves that nothing else was logged.
  EXPECT_EQ(log.text, "Unable to open " + (save.Path() / "none.zip").string() + " for decompression\n");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is unzipped.
  std::ofstream(save.Path() / "junk.zip") << "not an archive at all";
  EXPECT_EQ(Unzip("junk.zip", "t"), 0);
  // A target folder outside the save area extracts nothing.
  MakeArchive(save.Path() / "good.zip", {{"a.txt", "a"}});
  log.text.clear();
  EXPECT_EQ(Unzip("good.zip", "/tmp/elsewhere"), 0);
  EXPECT_NE(log.text.find("UNZIP: Target folder refused: /tmp/elsewhere\n"), std::string::npos);
}

TEST_F(ZipUnzip, NameSlotsHoldTheTargetPathsCut) {
  const fs::path archive = save.Path() / "names.zip";
  MakeArchive(archive, {{"first.txt", "1"}, {"second-with-a-long-name.txt", "2"}, {"third.txt", "3"}});
  char names[2 * 16];
  // The filler is not zero, so the string comparisons below pass only if the call writes the
  // terminators itself.
  std::memset(names, '#', sizeof names);
  const std::string target = (save.Path() / "n").string();
  // Two slots of 16 bytes are offered for three entries. The third gets no slot but is still
  // extracted and counted.
  EXPECT_EQ(Command_ZipUnzip(archive.string().c_str(), "n", 2, names, 16), 3);
  EXPECT_STREQ(names, "n/first.txt");
  EXPECT_STREQ(names + 16, "n/second-with-a");  // 15 characters and the terminator
  EXPECT_EQ(ReadAll(save.Path() / "n/third.txt"), "3");
}

// An archive of a whole stored entry and one whose central record claims
// `claimed` bytes where its data holds 10.
std::string ClaimingArchive(const fs::path& archive, uint32_t claimed) {
  MakeArchive(archive, {{"whole.txt", "complete", true}, {"cut.txt", "0123456789", true}});
  std::string bytes = ReadAll(archive);
  const std::string signature("PK\x01\x02", 4);
  size_t at = bytes.find(signature);
  at = bytes.find(signature, at + 4);  // the second entry's central record
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return bytes;
  // In a ZIP central record the uncompressed size is the 4-byte field at offset 24. The local
  // header and the 10 data bytes stay as they were, so only the claim is false.
  std::memcpy(&bytes[at + 24], &claimed, 4);
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  return bytes;
}

TEST_F(ZipUnzip, ShortReadIsReportedAndItsFileNotWritten) {
  // 20 bytes, and just under the 2 GB an entry may have (taken only as the
  // data comes, not at the claim's word).
  for (const uint32_t claimed : {20u, 0x7FFFFFF0u}) {
    SCOPED_TRACE(claimed);
    ClaimingArchive(save.Path() / "short.zip", claimed);
    CaptureConsole log(&g_ReleaseConsole);
    testing::internal::CaptureStdout();
    // Both entries count, even though the second one fails and leaves no file.
    EXPECT_EQ(Unzip("short.zip", "s"), 2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("read underflow detected"), std::string::npos);
    EXPECT_EQ(ReadAll(save.Path() / "s/whole.txt"), "complete");
    EXPECT_FALSE(fs::exists(save.Path() / "s/cut.txt"));
    EXPECT_NE(log.text.find("cut.txt"), std::string::npos);
    // Without this the next pass could find the whole.txt of the previous one and pass without
    // extracting anything.
    fs::remove_all(save.Path() / "s");
  }
}

// The seed inputs of fuzz/fuzz_zip.cpp, written with libzip here.
TEST_F(ZipUnzip, FuzzSeedsAreArchivesMadeHere) {
  auto Bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const fs::path scratch = save.Path() / "seed.zip";
  MakeArchive(scratch, {{"a.txt", "hello"}, {"empty.txt", ""}, {"sub/deep/b.bin", std::string(300, 'x') + "end", true}});
  // The bytes are read back at once because the next MakeArchive overwrites the same scratch file.
  const std::string mixed = ReadAll(scratch);
  MakeArchive(scratch, {{"../escape.txt", "1"}, {"/abs.txt", "2"}, {"in/../../up.txt", "3"}, {"ok..name.txt", "4"}});
  const std::string leaving = ReadAll(scratch);
  CheckSeedCorpus("fuzz_zip", {
                                  {"stored_and_deflated", Bytes(mixed)},
                                  {"names_that_leave", Bytes(leaving)},
                                  {"claims_almost_2gb", Bytes(ClaimingArchive(scratch, 0x7FFFFFF0u))},
                                  {"cut_in_half", Bytes(mixed.substr(0, mixed.size() / 2))},
                              });
}

}  // namespace
