// Memory streams: windows onto other streams, whole-file loading, the byte
// table and zlib inflation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Files/IO/FileAccess.h"
#include "Files/Support/Support_Stream.h"
#include "support/CaptureConsole.h"
#include "support/TempFolder.h"

namespace {

std::string Bytes(const CStream& s) {
  // The null check matters: a std::string may not be built from a null pointer, and a stream
  // without data returns one.
  return s.GetData() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()) : std::string();
}

std::vector<uint8_t> Deflate(const std::string& text) {
  // compressBound gives the worst-case size; compress then sets n to the size really used, and the
  // spare bytes are cut off.
  uLongf n = compressBound(text.size());
  std::vector<uint8_t> out(n);
  EXPECT_EQ(compress(out.data(), &n, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
  out.resize(n);
  return out;
}

// A stream of the i32 length, the compressed bytes and a trailer.
void WriteCompressed(CStream& s, const std::vector<uint8_t>& z, int32_t length) {
  s.WriteInt32(length);
  s.WriteBlock(z.data(), static_cast<int32_t>(z.size()));
  s.WriteBlock("TAIL", 4);
  s.SetPosition(0);
}

TEST(Stream, DecompressInflatesTheWindowAndMovesPastIt) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += static_cast<char>('a' + i % 26);
  const std::vector<uint8_t> z = Deflate(text);
  CStream source;
  WriteCompressed(source, z, static_cast<int32_t>(z.size()));
  CaptureConsole console(&g_ReleaseConsole);
  CStream* out = ZDecompressStream(&source);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetPosition(), 0u);
  EXPECT_EQ(Bytes(*out), text);  // exactly the inflated bytes
  // Four bytes of length plus the compressed bytes: the position stops right before TAIL, so a
  // reader that overran the window would show here.
  EXPECT_EQ(source.GetPosition(), 4 + z.size());
  EXPECT_EQ(console.text, "ZDecompressStream " + std::to_string(z.size()) + "\nDone ZDecompressStream\n");
  CStream::Delete(out);
}

TEST(Stream, DecompressRefusesBadLengthsAndTruncatedData) {
  const std::vector<uint8_t> z = Deflate("some text that compresses");
  CaptureConsole console(&g_ReleaseConsole);
  // Six bytes off the end take the four-byte zlib checksum and two bytes before it. A length of
  // size + 100 passes the end, since TAIL adds just 4. The bytes 1, 2 fail the zlib header test: 1
  // * 256 + 2 is 258, not a multiple of 31.
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int32_t length;
  } cases[] = {
      {"truncated stream", std::vector<uint8_t>(z.begin(), z.end() - 6), static_cast<int32_t>(z.size() - 6)},
      {"length past the data", z, static_cast<int32_t>(z.size() + 100)},
      {"negative length", z, -4},
      {"not zlib", {1, 2, 3, 4, 5}, 5},
  };
  for (const Case& c : cases) {
    CStream source;
    WriteCompressed(source, c.data, c.length);
    EXPECT_EQ(ZDecompressStream(&source), nullptr) << c.name;
  }
  CStream empty;
  EXPECT_EQ(ZDecompressStream(&empty), nullptr);
}

TEST(Stream, InflateAppendsToTheDestination) {
  const std::vector<uint8_t> z = Deflate("payload");
  CStream source;
  source.WriteBlock(z.data(), static_cast<int32_t>(z.size()));
  source.SetPosition(0);
  CStream destination;
  destination.WriteBlock("head:", 5);
  EXPECT_EQ(ZInflateStream(&source, &destination), 0);
  // The text is taken up to the position, which is where the inflated data ends: 5 + 7 = 12.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(destination.GetData()), destination.GetPosition()), "head:payload");
  // Input that runs out before the end of the stream.
  CStream cut;
  cut.WriteBlock(z.data(), static_cast<int32_t>(z.size() / 2));
  cut.SetPosition(0);
  CStream sink;
  EXPECT_EQ(ZInflateStream(&cut, &sink), Z_DATA_ERROR);
}

TEST(Stream, SubStreamsBorrowOrCopyAndStayInsideTheParent) {
  CStream parent;
  parent.WriteBlock("0123456789", 10);
  parent.SetPosition(2);
  CStream borrowed;
  // A borrowed window shares the parent's memory, so it is valid only while that block stays in
  // place. Both positions move to the end of the window: 3 in the child, 2 + 3 = 5 in the parent.
  EXPECT_EQ(borrowed.ReadSubStream(&parent, 3, true), 3);
  EXPECT_EQ(borrowed.GetData(), parent.GetData() + 2);
  EXPECT_EQ(borrowed.GetSize(), 3u);
  EXPECT_EQ(borrowed.GetPosition(), 3u);
  EXPECT_EQ(parent.GetPosition(), 5u);

  CStream copied;
  EXPECT_EQ(copied.ReadSubStream(&parent, 100, false), 5);  // cut at what the parent has
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copied.GetData()), copied.GetPosition()), "56789");
  EXPECT_EQ(parent.GetPosition(), 10u);
  CStream window;
  EXPECT_EQ(window.ReadSubStream(&parent, 4, true), 0);  // nothing left
  EXPECT_EQ(window.GetSize(), 0u);

  CStream whole;
  parent.SetPosition(7);
  // A length of 0 means the whole parent from its start, whatever its position. The result is 0
  // here as well as for an exhausted parent, so it cannot tell the two apart.
  EXPECT_EQ(whole.ReadSubStream(&parent, 0, false), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.GetData()), whole.GetPosition()), "0123456789");
  EXPECT_EQ(parent.GetPosition(), parent.GetSize());
}

TEST(Stream, LoadFromFilePrefersTheSaveArea) {
  TempFolder program, save;
  ScopedCurrentFolder cwd{program.Path()};
  File_SetFolders(program.Text(), save.Text(), program.Text());
  program.WriteFile("both.txt", "program");
  save.WriteFile("both.txt", "saved");
  program.WriteFile("only.txt", "from the program folder");
  CStream s;
  s.LoadFromFile("both.txt");
  EXPECT_EQ(Bytes(s), "saved");
  // Offset 9 skips "from the " and leaves 14 bytes; an offset past the 23 bytes of the file gives
  // an empty stream.
  s.LoadFromFile("only.txt", 9);
  EXPECT_EQ(Bytes(s), "program folder");
  EXPECT_EQ(s.GetPosition(), 0u);
  s.LoadFromFile("only.txt", 500);
  EXPECT_EQ(s.GetSize(), 0u);
  s.LoadFromFile("missing.txt");
  EXPECT_EQ(s.GetData(), nullptr);
  EXPECT_EQ(s.GetSize(), 0u);
  // The folder settings outlive the test, while the temporary folders do not.
  File_SetFolders("", "", "");
}

TEST(Stream, TheByteTableIsItsOwnInverse) {
  uint8_t table[256];
  Stream_ByteTable(1234, table);
  int moved = 0;
  for (int i = 0; i < 256; ++i) {
    // Applying the table twice gives back the byte. As no byte stays in place either, the table
    // consists of 128 swaps.
    EXPECT_EQ(table[table[i]], i);
    if (table[i] != i) ++moved;
  }
  EXPECT_EQ(moved, 256);
  uint8_t other[256];
  Stream_ByteTable(1235, other);
  EXPECT_NE(std::string(reinterpret_cast<char*>(table), 256), std::string(reinterpret_cast<char*>(other), 256));

  CStream s;
  s.WriteBlock("plain script text", 17);
  // Offset 6 and length 6 cover the word "script", bytes 6 to 11; the bytes on both sides must
  // stay as they are.
  s.ApplyByteTable(1234, 6, 6);
  EXPECT_EQ(Bytes(s).substr(0, 6), "plain ");
  EXPECT_EQ(Bytes(s).substr(12), " text");
  EXPECT_NE(Bytes(s).substr(6, 6), "script");
  s.ApplyByteTable(1234, 6, 6);
  EXPECT_EQ(Bytes(s).substr(0, 17), "plain script text");
  s.ApplyByteTable(1234, -1, 0);  // outside the block: nothing
  s.ApplyByteTable(1234, 0, 0);   // below 1: to the end
  // A length of -1 also runs to the end, so this call undoes the one before it. Were just one of
  // the two ignored, the text would stay changed.
  s.ApplyByteTable(1234, 0, -1);
  EXPECT_EQ(Bytes(s).substr(0, 17), "plain script text");
}

}  // namespace
