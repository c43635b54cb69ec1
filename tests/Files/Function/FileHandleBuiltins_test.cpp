/*
 * Drives the file built-ins by name and checks both their answers and the bytes they leave on
 * disk. Text and binary handles come from separate tables, while the single-file functions share
 * one current file, so those calls must run in open, use, close order. Several tests check that
 * writes land in the save area and leave the program folder as it was. Others check that a failed
 * or unfinished write keeps the old file. The last test builds the seed inputs for the text file
 * fuzzer and compares them with the stored corpus.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_FileHandles.h"
#include "Files/IO/FileAccess.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"
#include "support/FileSizeLimit.h"
#include "support/SeedCorpus.h"
#include "support/TempFolder.h"
#include "tests/Files/Function/FileBuiltinTest.h"

namespace {


// Handles and the error flag are global, so they are cleared after each test, including one that
// failed halfway. The tests that count handles rely on numbering that starts again at 1.
class FileHandleBuiltins : public FileBuiltinTest {
 protected:
  void TearDown() override {
    FileHandles_Reset();
    g_ErrorSuppress = false;
    FileBuiltinTest::TearDown();
  }
};

TEST_F(FileHandleBuiltins, TextHandlesRunOutAtThirtyTwo) {
  // Handles count from 1, so 31 opens use up 1 to 31 and the next one is refused.
  for (int i = 1; i <= 31; ++i) EXPECT_EQ(Real(CallBuiltinReleasing("file_text_open_from_string", {Str("x")})), i);
  EXPECT_THROW(CallBuiltinReleasing("file_text_open_from_string", {Str("x")}), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Cannot open another file (maximum exceeded).");
  // Binary handles are counted apart.
  for (int i = 1; i <= 31; ++i) EXPECT_EQ(Real(CallBuiltinReleasing("file_bin_open", {Str("b" + std::to_string(i)), N(1)})), i);
  EXPECT_THROW(CallBuiltinReleasing("file_bin_open", {Str("b"), N(1)}), QBTSLException);
}

TEST_F(FileHandleBuiltins, WritesCrLfAndReadsLinesBack) {
  const double w = Real(CallBuiltinReleasing("file_text_open_write", {Str("dir/t.txt")}));
  CallBuiltinReleasing("file_text_write_string", {N(w), Str("a\nb")});
  CallBuiltinReleasing("file_text_writeln", {N(w)});
  CallBuiltinReleasing("file_text_write_real", {N(w), N(2.5)});
  CallBuiltinReleasing("file_text_close", {N(w)});
  // The line feed inside "a\nb" is written as CR LF, just like the one from writeln. A real is
  // followed by a space, which keeps it apart from whatever is written next.
  EXPECT_EQ(save.ReadFile("dir/t.txt"), "a\r\nb\r\n2.5 ");
  EXPECT_FALSE(program.Exists("dir/t.txt"));

  // The literal is split after \xBF because the letter a is a hex digit and would otherwise become
  // part of that escape. The three bytes are the UTF-8 byte order mark, which must not show up in
  // the first string read.
  save.WriteFile("r.txt", "\xEF\xBB\xBF" "a\r\nb\r\n");
  const double r = Real(CallBuiltinReleasing("file_text_open_read", {Str("r.txt")}));
  EXPECT_EQ(Text(CallBuiltinReleasing("file_text_read_string", {N(r)})), "a");
  // read_string stops in front of the line end without consuming it, so eoln is true here. It
  // takes readln to move on to "b", and readln returns the line end it passed.
  EXPECT_EQ(Real(CallBuiltinReleasing("file_text_eoln", {N(r)})), 1);
  EXPECT_EQ(Text(CallBuiltinReleasing("file_text_readln", {N(r)})), "\r\n");
  EXPECT_EQ(Text(CallBuiltinReleasing("file_text_read_string", {N(r)})), "b");
  EXPECT_EQ(Text(CallBuiltinReleasing("file_text_readln", {N(r)})), "\r\n");
  EXPECT_EQ(Real(CallBuiltinReleasing("file_text_eof", {N(r)})), 1);
  // Reading past the end gives empty text and does not raise an error.
  EXPECT_EQ(Text(CallBuiltinReleasing("file_text_readln", {N(r)})), "");
  CallBuiltinReleasing("file_text_close", {N(r)});
}

TEST_F(FileHandleBuiltins, ReadRealsAndMissingFiles) {
  const double h = Real(CallBuiltinReleasing("file_text_open_from_string", {Str("  3.5 x\n")}));
  EXPECT_EQ(Real(CallBuiltinReleasing("file_text_read_real", {N(h)})), 3.5);
  // What remains is "x", which is no number and reads as 0, so a failed read looks the same as a
  // stored zero.
  EXPECT_EQ(Real(CallBuiltinReleasing("file_text_read_real", {N(h)})), 0);
  // A missing file is an ordinary answer of -1, while misusing a handle, as below, raises an
  // error.
  EXPECT_EQ(Real(CallBuiltinReleasing("file_text_open_read", {Str("missing.txt")})), -1);
  EXPECT_THROW(CallBuiltinReleasing("file_text_write_string", {N(h), Str("no")}), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "File not opened for writing.");
  // 30 is a valid handle number with nothing open behind it, while the 32 used further down lies
  // beyond the last handle, 31.
  EXPECT_THROW(CallBuiltinReleasing("file_text_eof", {N(30)}), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "File is not opened for reading.");
  EXPECT_THROW(CallBuiltinReleasing("file_text_close", {N(32)}), QBTSLException);
}

TEST_F(FileHandleBuiltins, BinaryModes) {
  save.WriteFile("b.dat", "ABC");
  // Mode 2 read and closed keeps the content.
  double h = Real(CallBuiltinReleasing("file_bin_open", {Str("b.dat"), N(2)}));
  EXPECT_EQ(Real(CallBuiltinReleasing("file_bin_size", {N(h)})), 3);
  EXPECT_EQ(Real(CallBuiltinReleasing("file_bin_read_byte", {N(h)})), 'A');
  CallBuiltinReleasing("file_bin_close", {N(h)});
  EXPECT_EQ(save.ReadFile("b.dat"), "ABC");
  // Mode 1 empties it even without a write.
  h = Real(CallBuiltinReleasing("file_bin_open", {Str("b.dat"), N(1)}));
  EXPECT_THROW(CallBuiltinReleasing("file_bin_read_byte", {N(h)}), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Error reading byte.");
  CallBuiltinReleasing("file_bin_close", {N(h)});
  EXPECT_EQ(save.ReadFile("b.dat"), "");
  // Writes, seeks and a read handle that ignores writes.
  h = Real(CallBuiltinReleasing("file_bin_open", {Str("c.dat"), N(2)}));
  // Just the low byte is stored: 0x141 becomes 0x41, the letter A.
  CallBuiltinReleasing("file_bin_write_byte", {N(h), N(0x141)});
  CallBuiltinReleasing("file_bin_write_byte", {N(h), N(0x42)});
  // A seek to before the start stops at 0. It moves the position without cutting the file, so both
  // bytes are still there after the close.
  CallBuiltinReleasing("file_bin_seek", {N(h), N(-5)});
  EXPECT_EQ(Real(CallBuiltinReleasing("file_bin_position", {N(h)})), 0);
  CallBuiltinReleasing("file_bin_close", {N(h)});
  EXPECT_EQ(save.ReadFile("c.dat"), "AB");
  // In mode 0 the write of 0x43 is ignored. After file_bin_rewrite the handle is empty and takes
  // writes, so the file ends up as the single byte 0x5A, "Z".
  h = Real(CallBuiltinReleasing("file_bin_open", {Str("c.dat"), N(0)}));
  CallBuiltinReleasing("file_bin_write_byte", {N(h), N(0x43)});
  CallBuiltinReleasing("file_bin_rewrite", {N(h)});
  CallBuiltinReleasing("file_bin_write_byte", {N(h), N(0x5A)});
  CallBuiltinReleasing("file_bin_close", {N(h)});
  EXPECT_EQ(save.ReadFile("c.dat"), "Z");
  // Mode 0 does not create a file, whereas mode 2 made c.dat above.
  EXPECT_EQ(Real(CallBuiltinReleasing("file_bin_open", {Str("none.dat"), N(0)})), -1);
  EXPECT_THROW(CallBuiltinReleasing("file_bin_close", {N(5)}), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Trying to close unopened file.");
}

TEST_F(FileHandleBuiltins, WholeFilesStayInTheSaveArea) {
  program.WriteFile("p.txt", "prog");
  EXPECT_EQ(Real(CallBuiltinReleasing("file_exists", {Str("p.txt")})), 1);
  // file_exists sees the program folder but file_delete does not reach into it, so the answer is 0
  // and the file remains.
  EXPECT_EQ(Real(CallBuiltinReleasing("file_delete", {Str("p.txt")})), 0);
  EXPECT_TRUE(program.Exists("p.txt"));
  // Success is 0 for file_copy, with -1 for failure, but 1 for file_rename and file_delete.
  EXPECT_EQ(Real(CallBuiltinReleasing("file_copy", {Str("p.txt"), Str("q.txt")})), 0);
  EXPECT_EQ(save.ReadFile("q.txt"), "prog");
  EXPECT_EQ(Real(CallBuiltinReleasing("file_rename", {Str("q.txt"), Str("r.txt")})), 1);
  EXPECT_EQ(save.ReadFile("r.txt"), "prog");
  EXPECT_EQ(Real(CallBuiltinReleasing("file_delete", {Str("r.txt")})), 1);
  EXPECT_EQ(Real(CallBuiltinReleasing("file_exists", {Str("r.txt")})), 0);
  EXPECT_EQ(Real(CallBuiltinReleasing("file_copy", {Str("nothing"), Str("x")})), -1);
  // Appending to a program-folder file appends to a save-area copy.
  const double h = Real(CallBuiltinReleasing("file_text_open_append", {Str("p.txt")}));
  CallBuiltinReleasing("file_text_write_string", {N(h), Str("+")});
  CallBuiltinReleasing("file_text_close", {N(h)});
  EXPECT_EQ(save.ReadFile("p.txt"), "prog+");
  EXPECT_EQ(program.ReadFile("p.txt"), "prog");
}

// A save area with no room: every file closed, copied or flushed keeps its old
// contents, and the failure is told: file_copy answers -1, the others (which
// answer nothing) say it on the console.
TEST_F(FileHandleBuiltins, AFullSaveAreaKeepsTheOldFilesAndSaysSo) {
  const std::string old = "old contents";
  // Four times the limit set below, so none of these writes can fit.
  const std::string big(4096, 'n');
  const char* const names[] = {"t.txt", "a.txt", "b.bin", "c.txt", "s.ini", "w.txt", "p.txt"};
  for (const char* name : names) save.WriteFile(name, old);
  program.WriteFile("big.txt", big);
  // The handles and the ini file are opened and filled before the limit applies. Their contents
  // wait in memory, and the failing write happens at the close.
  const double t = Real(CallBuiltinReleasing("file_text_open_write", {Str("t.txt")}));
  CallBuiltinReleasing("file_text_write_string", {N(t), Str(big)});
  const double a = Real(CallBuiltinReleasing("file_text_open_append", {Str("a.txt")}));
  CallBuiltinReleasing("file_text_write_string", {N(a), Str(big)});
  const double b = Real(CallBuiltinReleasing("file_bin_open", {Str("b.bin"), N(1)}));
  // 2048 bytes, twice the limit, with the mask keeping each value within one byte.
  for (int i = 0; i < 2048; ++i) CallBuiltinReleasing("file_bin_write_byte", {N(b), N(i & 0xFF)});
  CallBuiltinReleasing("ini_open", {Str("s.ini")});
  CallBuiltinReleasing("ini_write_string", {Str("s"), Str("k"), Str(big)});
  CaptureConsole console(&g_ReleaseConsole);
  {
    // The limit covers just this block, so reading the files back and reporting results run
    // without it.
    const FileSizeLimit full(1024);
    CallBuiltinReleasing("file_text_close", {N(t)});
    CallBuiltinReleasing("file_text_close", {N(a)});
    CallBuiltinReleasing("file_bin_close", {N(b)});
    EXPECT_EQ(Real(CallBuiltinReleasing("file_copy", {Str("big.txt"), Str("c.txt")})), -1);
    Text(CallBuiltinReleasing("ini_close", {}));
    // The single-file functions take no handle, so w.txt must be closed before p.txt is opened.
    CallBuiltinReleasing("file_open_write", {Str("w.txt")});
    CallBuiltinReleasing("file_write_string", {Str(big)});
    CallBuiltinReleasing("file_close", {});
    CallBuiltinReleasing("file_open_append", {Str("p.txt")});
    CallBuiltinReleasing("file_write_string", {Str(big)});
    CallBuiltinReleasing("file_close", {});
  }
  for (const char* name : names) {
    EXPECT_EQ(save.ReadFile(name), old) << name;
    EXPECT_NE(console.text.find("Error! could not write file '" + save.Text() + name + "' (File too large)"),
              std::string::npos)
        << name << "\n" << console.text;
  }
  // file_copy adds a line of its own with the name as it was passed, next to the general message
  // that gives the full path.
  EXPECT_NE(console.text.find("Unable to open destination file c.txt\n"), std::string::npos);
}

// The single-file writers keep their text until file_close, which replaces
// the file whole: the old file stands untouched while it is written, an append
// keeps what the file held, and a name linked to a file elsewhere gets a file of
// its own rather than writing into the other.
TEST_F(FileHandleBuiltins, SingleFileWritersReplaceTheFileWholeAtClose) {
  save.WriteFile("w.txt", "old");
  save.WriteFile("a.txt", "old");
  struct Case {
    const char* open;
    const char* name;
    // The whole contents expected after the close. An append to a name that does not exist yet
    // simply creates the file.
    const char* after;
  } cases[] = {{"file_open_write", "w.txt", "new\n"}, {"file_open_append", "a.txt", "oldnew\n"},
               {"file_open_append", "fresh.txt", "new\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallBuiltinReleasing(c.open, {Str(c.name)});
    CallBuiltinReleasing("file_write_string", {Str("new")});
    CallBuiltinReleasing("file_writeln", {});
    // Before the close the old file must be unchanged and fresh.txt must not exist. If it were
    // created early, its contents would be compared with "old" and fail.
    EXPECT_EQ(save.Exists(c.name) ? save.ReadFile(c.name) : "<none>", save.Exists(c.name) ? "old" : "<none>");
    CallBuiltinReleasing("file_close", {});
    EXPECT_EQ(save.ReadFile(c.name), c.after);
  }
  // A hard link in the save area to a file outside it.
  program.WriteFile("outside.txt", "outside");
  // Both names share one file on disk, so writing in place through the save area would change the
  // program folder's file too.
  std::filesystem::create_hard_link(program.Path() / "outside.txt", save.Path() / "linked.txt");
  for (const char* open : {"file_open_write", "file_open_append"}) {
    SCOPED_TRACE(open);
    CallBuiltinReleasing(open, {Str("linked.txt")});
    CallBuiltinReleasing("file_write_string", {Str("+")});
    CallBuiltinReleasing("file_close", {});
    EXPECT_EQ(program.ReadFile("outside.txt"), "outside");
  }
  // The write replaces the linked contents with "+", and the append then keeps that and adds
  // another.
  EXPECT_EQ(save.ReadFile("linked.txt"), "++");
  // A count of 1 shows that the name now has a file of its own and no longer shares the outside
  // one.
  EXPECT_EQ(std::filesystem::hard_link_count(save.Path() / "linked.txt"), 1u);
}

TEST_F(FileHandleBuiltins, SingleFileFunctionsGoThroughTheResolver) {
  // Opening a name that leads out of the save area raises nothing by itself. No file becomes
  // current, so the first write is what fails.
  CallBuiltinReleasing("file_open_write", {Str("../escape.txt")});
  EXPECT_THROW(CallBuiltinReleasing("file_write_string", {Str("x")}), QBTSLException);
  EXPECT_FALSE(std::filesystem::exists(program.Path().parent_path() / "escape.txt"));
  CallBuiltinReleasing("file_open_write", {Str("s.txt")});
  CallBuiltinReleasing("file_write_string", {Str("hi")});
  CallBuiltinReleasing("file_writeln", {});
  CallBuiltinReleasing("file_write_real", {N(1.5)});
  CallBuiltinReleasing("file_close", {});
  // Here writeln ends the line with a bare line feed, unlike the CR LF of the text handles. The
  // real is padded to ten characters with four decimals, so 1.5 becomes four spaces and "1.5000".
  EXPECT_EQ(save.ReadFile("s.txt"), "hi\n    1.5000");
  CallBuiltinReleasing("file_open_read", {Str("s.txt")});
  EXPECT_EQ(Text(CallBuiltinReleasing("file_read_string", {})), "hi");
  // No readln is needed in between, because reading a real skips the line feed that read_string
  // left behind.
  EXPECT_EQ(Real(CallBuiltinReleasing("file_read_real", {})), 1.5);
  EXPECT_EQ(Real(CallBuiltinReleasing("file_eof", {})), 1);
  CallBuiltinReleasing("file_close", {});
  EXPECT_THROW(CallBuiltinReleasing("file_readln", {}), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "File not opened for reading.");
  // An empty name is refused by the open itself, unlike the escaping path above.
  EXPECT_THROW(CallBuiltinReleasing("file_open_write", {Str("")}), QBTSLException);
  EXPECT_STREQ(Error_LastReportText(), "Error opening file for writing.");
}

}  // namespace

// The seeds of fuzz_text_files: byte 0 how the text is opened (bit 0 from a
// string), eight bytes of sixteen reads of four bits (0-4 the text handle's
// read_string, readln, read_real, eof, eoln; 5-8 the single file's
// read_string, readln, read_real, eof; 9-12 the binary handle's read_byte,
// seek, position, size), then the text.
TEST(TextFileFuzzSeeds, MatchTheCorpus) {
  auto seed = [](uint8_t how, std::initializer_list<uint8_t> reads, const std::string& text) {
    std::vector<uint8_t> out = {how};
    out.insert(out.end(), reads.begin(), reads.end());
    // The text must start at byte 9, after the mode byte and eight bytes of reads, so a shorter
    // list is filled up with zeros.
    out.resize(9, 0);
    out.insert(out.end(), text.begin(), text.end());
    return out;
  };
  // Mixes CR LF, a bare line feed, an empty line and a lone CR, and ends without a line end, so
  // one text passes through all of these cases.
  const std::string lines = "first line\r\nsecond 12.5 line\n\n3.25e2 x\rlast";
  // The seeds and the stored corpus must change together. Among the numbers are an exponent
  // without digits and 1e400, which is too large for a double. The last seed ends in two bytes
  // that are not valid UTF-8.
  CheckSeedCorpus("fuzz_text_files",
                  {{"lines_from_file", seed(0, {0x10, 0x43, 0x12, 0x30, 0x41, 0x00, 0x11, 0x32}, lines)},
                   {"numbers_from_string", seed(1, {0x22, 0x32, 0x24, 0x22, 0x42, 0x23, 0x22, 0x22},
                                                "1 2.5 -3e4 0x10 nan inf 7\n-0 .5e 1e400")},
                   {"single_file", seed(0, {0x65, 0x78, 0x85, 0x56, 0x77, 0x68, 0x55, 0x86}, lines)},
                   {"binary_handle", seed(0, {0x99, 0xBA, 0xC9, 0x9A, 0xB9, 0x9C, 0xA9, 0x99}, lines)},
                   {"line_ends_only", seed(1, {0x40, 0x41, 0x34, 0x01, 0x40, 0x14, 0x03, 0x10}, "\n\r\n\r\r\n\xff\xfe")}});
}
