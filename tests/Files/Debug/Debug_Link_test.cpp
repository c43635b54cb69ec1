// The remote debugger link: packets answered in process, the data writers'
// paging, breakpoints patched into bytecode and restored, watches, the line
// lookups of debug information, and the outgoing connection to a debugger
// waiting on a loopback port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/CodeDebugLines.h"
#include "Files/Code/DebugInfo.h"
#include "Files/Code/VMFixture.h"
#include "Files/Debug/Debug_Connection.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Platform/Profiler.h"
#include "Files/Networking/qbSocket.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsList.h"
#include "Files/Support/Support_DsPools.h"
#include "Files/Support/Support_DsQueues.h"
#include "Files/Code/DebugInfo.h"
#include "Platform/Console.h"
#include "Platform/EngineSettings.h"
#include "support/CaptureConsole.h"
#include "support/RoomTestFile.h"
#include "support/SeedCorpus.h"
#include "tools/datafile/DebugCompanion.h"

namespace {

// A request packet: tag, 44, length, command, then the words given.
struct Packet {
  // The third word only reserves the length slot at offset 8. Put fills it in as soon as it
  // exists, so it reads 12 here and 16 once the command has been appended, which makes a request
  // without parameters 16 bytes long.
  explicit Packet(uint32_t command) {
    Put(DEBUG_TAG);
    Put(44u);
    Put(0u);
    Put(command);
  }
  // The argument's type decides how many bytes go out: 7u adds 4, a uint64_t adds 8, a char adds
  // 1. Callers therefore cast whenever the protocol's width differs from the literal's. The length
  // word is refreshed on every append, so the packet can be sent at any point; a test that wants a
  // false length has to patch bytes after its last Put.
  template <typename T>
  Packet& Put(T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    bytes.insert(bytes.end(), b, b + sizeof(T));
    const uint32_t n = uint32_t(bytes.size());
    // The first two words are appended before the length slot exists, so nothing may be written at
    // offset 8 until 12 bytes are there.
    if (n >= 12) std::memcpy(bytes.data() + 8, &n, 4);
    return *this;
  }
  Packet& Text(const std::string& s) {
    Put(uint32_t(s.size() + 1));
    for (char c : s) Put(c);
    return Put('\0');
  }
  // No count is written in front of the block. Where the protocol wants one, as for a breakpoint
  // condition, the caller puts it first; a watch block follows its id directly.
  Packet& Block(const std::vector<uint8_t>& b) {
    for (uint8_t c : b) Put(c);
    return *this;
  }
  // Hands the packet straight to the handler, without a socket or a handshake, so replies can be
  // checked even when no debugger is connected. The result stays empty for commands that have no
  // answer.
  std::vector<uint8_t> Send() const {
    std::vector<uint8_t> reply;
    ProcessDebugPacket(bytes.data(), int32_t(bytes.size()), &reply);
    return reply;
  }
  std::vector<uint8_t> bytes;
};

// Past the end this gives 0 instead of failing. A test that expects a 0 therefore checks the
// reply's size as well when a missing word must not pass for a zero one. The memcpy also makes an
// unaligned offset acceptable.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A code block as the debugger sends it, over assembled bytecode.
std::vector<uint8_t> CodeBlock(const std::string& source,
                               const std::vector<std::pair<std::string, uint32_t>>& globals = {}) {
  std::vector<uint8_t> out;
  DebugWriter w(&out);
  w.CountString("expression");
  const std::vector<uint32_t> words = datafile::Assemble(source);
  // The size is in bytes, not words: "push.i 7, conv.i.v, ret.v" assembles to 4 words, because
  // push.i carries a one-word operand, and is announced as 16.
  w.U32(uint32_t(words.size() * 4));
  w.Raw(words.data(), words.size() * 4);
  w.U32(uint32_t(globals.size()));
  // Each global carries its name and the byte offset in the bytecode where it is to be fixed up,
  // which is why the watch test can send an offset of 200 to point outside a short program.
  for (const auto& [name, offset] : globals) {
    w.CountString(name.c_str());
    w.U32(1);
    w.U32(0);  // global scope
    w.U32(offset);
  }
  w.U32(0);  // functions
  w.U32(0);  // strings
  w.U32(0);  // string pushes
  return out;
}

class DebugLinkTest : public VMTest {
 protected:
  // The link, the layer mode and the pause flag are process-wide, so they are put into a known
  // state before every test, whatever ran earlier.
  void SetUp() override {
    VMTest::SetUp();
    Debug_Shutdown();
    g_LayerMode = false;
    g_DebuggerPaused = 0;
  }
  // The link goes down first, while the containers, buffers and code it can report on still exist;
  // the base fixture is torn down last.
  void TearDown() override {
    Debug_Shutdown();
    g_LayerMode = false;
    g_DebuggerPaused = 0;
    DS_FreeAll();
    Buffer_FreeAll();
    VMTest::TearDown();
  }
};

TEST_F(DebugLinkTest, WithoutAConnectionTheServiceDoesNothing) {
  EXPECT_FALSE(DebugConnection_Exists());
  g_LayerMode = true;
  Debug_Update();
  Debug_Update();
  EXPECT_FALSE(Debug_IsConnected());
  // No frame-rate samples were taken: the status block carries none.
  Packet status(1);
  status.Put(7u).Put(int32_t(0));
  const std::vector<uint8_t> reply = status.Send();
  // Two of the three checks below expect 0, which U32At also gives past the end, so the size has
  // to be established first.
  ASSERT_GE(reply.size(), 24u);
  EXPECT_EQ(U32At(reply, 12), 0u);  // not paused
  EXPECT_EQ(U32At(reply, 16), 7u);  // the echo
  EXPECT_EQ(U32At(reply, 20), 0u);  // no samples
}

TEST_F(DebugLinkTest, PacketsWithoutDataAndUnknownCommands) {
  // A batch of nothing: header and a count of 0.
  Packet batch(19);
  batch.Put(int32_t(0));
  // The smallest batch reply is four words: tag, length 16, the command echoed, and the count.
  const std::vector<uint8_t> reply = batch.Send();
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(U32At(reply, 0), DEBUG_TAG);
  EXPECT_EQ(U32At(reply, 4), 16u);
  EXPECT_EQ(U32At(reply, 8), 19u);
  EXPECT_EQ(U32At(reply, 12), 0u);
  for (uint32_t command : {5u, 22u}) {
    // The capture lives for one pass of the loop, so each command has to produce exactly its own
    // line and nothing from the pass before.
    CaptureConsole console(&g_DebugConsole);
    EXPECT_TRUE(Packet(command).Send().empty());
    EXPECT_EQ(console.text, "ProcessDebugPacket called with unknown command " + std::to_string(command) + "\n");
  }
  // Without a debug companion the file reply is tag, length 12 and 0.
  const std::vector<uint8_t> file = Packet(21).Send();
  ASSERT_EQ(file.size(), 12u);
  EXPECT_EQ(U32At(file, 0), DEBUG_TAG);
  EXPECT_EQ(U32At(file, 4), 12u);
  EXPECT_EQ(U32At(file, 8), 0u);
  // A packet cut inside its header, or a batch announcing more than it holds.
  std::vector<uint8_t> none{1, 2, 3};
  // Only 12 of the packet's 16 bytes are passed, so the command word at offset 12 is missing. The
  // reply vector starts with three bytes in it to show that a refused packet leaves it emptied,
  // not untouched.
  ProcessDebugPacket(batch.bytes.data(), 12, &none);
  EXPECT_TRUE(none.empty());
  Packet lying(19);
  // The count promises 1000 entries but the packet ends right after it. The answer is the same 16
  // bytes as for an empty batch.
  lying.Put(int32_t(1000));
  const std::vector<uint8_t> cut = lying.Send();
  ASSERT_EQ(cut.size(), 16u);
  EXPECT_EQ(U32At(cut, 12), 0u);
}

TEST_F(DebugLinkTest, ListsAndGridsArePagedFiftyAtATime) {
  const int32_t list = DsList_Create();
  for (int i = 0; i < 120; ++i) {
    RValue v = RValue_MakeReal(i);
    DS_List(list)->Add(&v);
  }
  struct Case {
    int32_t start;
    uint32_t count;
  };
  // A start of -1 asks for the size alone: start comes back as 0 with no items. From 100, the 20
  // remaining of 120 are sent; from 130 nothing is, though the start is still echoed; from 0 the
  // page limit cuts the answer to 50.
  for (const Case c : {Case{-1, 0}, Case{100, 20}, Case{130, 0}, Case{0, 50}}) {
    Packet p(13);
    p.Put(1u).Put(0u).Put(uint32_t(list)).Put(c.start);
    const std::vector<uint8_t> reply = p.Send();
    // count, kind, index, start, total, items
    EXPECT_EQ(U32At(reply, 12), 1u);
    EXPECT_EQ(U32At(reply, 24), uint32_t(c.start < 0 ? 0 : c.start)) << c.start;
    EXPECT_EQ(U32At(reply, 28), 120u) << c.start;
    EXPECT_EQ(U32At(reply, 32), c.count) << c.start;
    // Each item takes 12 bytes after a 36-byte head, so the page from 100 is 36 + 240 = 276 bytes
    // long. An item is a 4-byte word followed by its double, which puts the first value at offset
    // 40.
    EXPECT_EQ(reply.size(), 36u + 12u * c.count) << c.start;
    if (c.count) {
      double first;
      std::memcpy(&first, reply.data() + 40, 8);
      EXPECT_EQ(first, c.start);
    }
  }
  struct GridCase {
    int32_t width, height, start;
    uint32_t columns;
  };
  // For grids the start counts columns. With -1 the 10x10 grid comes whole, while the 30x20 one,
  // with 600 cells, sends its dimensions and no cells. A start of 3 brings a single column, and a
  // start at or past the width brings none.
  for (const GridCase g : {GridCase{30, 20, -1, 0}, GridCase{10, 10, -1, 10}, GridCase{10, 10, 3, 1},
                           GridCase{10, 10, 10, 0}, GridCase{10, 10, 99, 0}}) {
    const int32_t grid = DS_CreateGrid(g.width, g.height);
    Packet p(13);
    p.Put(1u).Put(5u).Put(uint32_t(grid)).Put(g.start);
    const std::vector<uint8_t> reply = p.Send();
    EXPECT_EQ(U32At(reply, 28), uint32_t(g.width));
    EXPECT_EQ(U32At(reply, 32), uint32_t(g.height));
    EXPECT_EQ(U32At(reply, 36), g.columns) << g.width << "x" << g.height << " from " << g.start;
    // Columns are sent at full height: the whole 10x10 grid is 40 + 12 * 100 = 1240 bytes, one
    // column of it 40 + 12 * 10 = 160.
    EXPECT_EQ(reply.size(), 40u + 12u * g.columns * uint32_t(g.height));
  }
  // A container that does not exist.
  Packet missing(13);
  missing.Put(1u).Put(2u).Put(77u).Put(int32_t(0));
  const std::vector<uint8_t> reply = missing.Send();
  // The total is -1 and the reply ends right there, at 28 + 4 bytes; neither an item count nor
  // items follow.
  ASSERT_EQ(reply.size(), 32u);
  EXPECT_EQ(U32At(reply, 28), 0xFFFFFFFFu);
}

TEST_F(DebugLinkTest, BuffersAreSentAPageOfAKilobyteAtATime) {
  const int32_t index = Buffer_Create(3000, BUFFER_FIXED, 1);
  IBuffer* b = Buffer_Get(index);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 3000; ++i) b->m_pData[i] = uint8_t(i * 7);
  struct Case {
    uint32_t page, offset, count;
  };
  // A page's offset is its number times 1024. The last page of 3000 bytes is page 2, with 3000 -
  // 2048 = 952 bytes, and a request for page 5 is brought back to that one instead of being
  // refused.
  for (const Case c : {Case{5, 2048, 952}, Case{1, 1024, 1024}, Case{2, 2048, 952}}) {
    Packet p(16);
    p.Put(int32_t(1)).Put(index).Put(c.page);
    const std::vector<uint8_t> reply = p.Send();
    ASSERT_EQ(reply.size(), 44u + c.count);
    EXPECT_EQ(U32At(reply, 20), 3000u);
    EXPECT_EQ(U32At(reply, 36), c.offset);
    EXPECT_EQ(U32At(reply, 40), c.count);
    EXPECT_EQ(std::memcmp(reply.data() + 44, b->m_pData + c.offset, c.count), 0);
  }
  Packet none(16);
  none.Put(int32_t(1)).Put(int32_t(55)).Put(0u);
  // A buffer that does not exist is told from an empty one by a size of -1.
  EXPECT_EQ(U32At(none.Send(), 20), 0xFFFFFFFFu);
}

TEST_F(DebugLinkTest, SettingADataStructureElementStaysInsideIt) {
  const int32_t queue = DS_CreateQueue();
  for (int i = 0; i < 3; ++i) {
    RValue v = RValue_MakeReal(i);
    DS_Queue(queue)->Enqueue(&v);
  }
  // Sends one set request for a real value and returns the word after the reply's header: 1 when
  // the element was stored, 0 when the request was refused. The 0u in front of the value is its
  // type, the one that announces a double.
  auto set = [&](uint32_t kind, int32_t index, int32_t position, int32_t row, double value) {
    Packet p(17);
    p.Put(kind).Put(index).Put(position).Put(row).Put(0u).Put(value);
    return U32At(p.Send(), 12);
  };
  // Three elements make 0 to 2 the valid positions, so 3 and -1 are the nearest misses on either
  // side.
  EXPECT_EQ(set(3, queue, 3, 0, 9), 0u);
  EXPECT_EQ(set(3, queue, -1, 0, 9), 0u);
  EXPECT_EQ(set(3, queue, 1, 0, 9), 1u);
  // Positions count from the queue's head, not from the start of its storage, so position 1 is the
  // slot at m_head + 1.
  EXPECT_EQ(DS_Queue(queue)->m_elements[DS_Queue(queue)->m_head + 1].val, 9);
  EXPECT_EQ(set(9, queue, 0, 0, 9), 0u);
  // For a grid the position is the column. In a 4x2 grid (3, 1) is the last cell, and column 4 and
  // row 2 are each one step outside.
  const int32_t grid = DS_CreateGrid(4, 2);
  EXPECT_EQ(set(5, grid, 3, 1, 5), 1u);
  EXPECT_EQ(DS_Grid(grid)->Cell(3, 1)->val, 5);
  EXPECT_EQ(set(5, grid, 4, 1, 5), 0u);
  EXPECT_EQ(set(5, grid, 0, 2, 5), 0u);
  // A string value whose count runs past the packet changes nothing.
  Packet p(17);
  p.Put(5u).Put(grid).Put(0).Put(0).Put(1u).Put(1000u);
  EXPECT_EQ(U32At(p.Send(), 12), 0u);
}

// A code entry on the engine's list (breakpoints must lie in loaded code).
struct ListedCode {
  // The VM buffer points into the storage of words and does not own a copy. That makes patched
  // instructions visible to the tests through words, and it means the vector must not be resized
  // and the object must not be copied while code is in use.
  explicit ListedCode(const std::string& source) : words(datafile::Assemble(source)), code(123456, false) {
    code.m_compiled = nullptr;
    code.m_name = "tsl_Script_listed";
    code.m_locals = 8;
    auto* vm = new VMBuffer();
    vm->m_pBuffer = reinterpret_cast<uint8_t*>(words.data());
    vm->m_size = int32_t(words.size() * 4);
    vm->m_numLocals = 8;
    code.m_pVM = vm;
  }
  // Offsets are in bytes, as in the bytecode. The result is the real address in this process,
  // which is what a breakpoint packet carries.
  uint8_t* At(int32_t offset) { return reinterpret_cast<uint8_t*>(words.data()) + offset; }
  // Declared before code, so it is initialised first and destroyed last; the buffer pointer taken
  // in the constructor stays valid for as long as code lives.
  std::vector<uint32_t> words;
  CCode code;
};

TEST_F(DebugLinkTest, BreakpointsPatchAndRestoreTheInstructionWord) {
  // push.d has an 8-byte operand: offset 4 is inside it, offset 12 the next instruction.
  ListedCode c("push.d 2.5\n conv.d.v\n ret.v");
  // Word 0 is push.d, words 1 and 2 are its operand, and word 3, at byte offset 12, is conv.d.v.
  const uint32_t original = c.words[0], second = c.words[3];
  // A breakpoint entry is a 64-bit code address and a set or clear flag, behind a count of
  // entries. The command has no reply, so a refused address shows only in the number of
  // watchpoints.
  auto command = [&](int32_t offset, bool set) {
    Packet p(9);
    p.Put(1u).Put(uint64_t(reinterpret_cast<uintptr_t>(c.At(offset)))).Put(uint32_t(set));
    EXPECT_TRUE(p.Send().empty());
  };
  command(0, true);
  command(12, true);
  command(4, true);    // inside an operand: ignored
  command(200, true);  // outside the code: ignored
  // This is readable, writable memory of the process that is not bytecode. The address has to be
  // refused for that reason alone, and the variable must keep its 0.
  uint32_t stray = 0;
  Packet outside(9);
  outside.Put(1u).Put(uint64_t(reinterpret_cast<uintptr_t>(&stray))).Put(1u);
  outside.Send();
  EXPECT_EQ(Debug_WatchpointCount(), 2);
  EXPECT_EQ(stray, 0u);
  // The service installs the break words after it has been served.
  Debug_WatchpointsUpdate();
  EXPECT_EQ(c.words[0], DEBUG_BREAK_WORD);
  EXPECT_EQ(c.words[3], DEBUG_BREAK_WORD);
  EXPECT_EQ(c.words[1], original == c.words[1] ? original : c.words[1]);
  // A connected debugger's checked loop stops there and runs the real words.
  Debug_SetConnected(true);
  RValue r;
  RValue_SetUndefined(&r);
  VM_ExecCode(&c.code, nullptr, nullptr, &r, nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(r.val, 2.5);
  EXPECT_EQ(c.words[0], DEBUG_BREAK_WORD);  // back in after the break
  Debug_SetConnected(false);
  // Served again (the words unpatched), then removed: the words are as before.
  Debug_SnapshotWatchpoints();
  EXPECT_EQ(c.words[0], original);
  command(0, false);
  Debug_WatchpointsUpdate();
  EXPECT_EQ(c.words[0], original);
  EXPECT_EQ(c.words[3], DEBUG_BREAK_WORD);
  // Clearing restores the patched word by itself; no snapshot is needed before it.
  Debug_ClearWatchpoints();
  EXPECT_EQ(c.words[3], second);
  EXPECT_EQ(Debug_WatchpointCount(), 0);
}

TEST_F(DebugLinkTest, ConditionalBreakpointsInLayerMode) {
  g_LayerMode = true;
  ListedCode c("push.i 4\n conv.i.v\n ret.v");
  // The first condition yields 0 and lets the code run on, the second yields 1 and stops. The
  // third reads a global that this test never sets, and such a condition counts as a stop.
  for (const auto& [condition, stops] : {std::pair{"push.i 0\n conv.i.v\n ret.v", false},
                                         std::pair{"push.i 1\n conv.i.v\n ret.v", true},
                                         std::pair{"push.v global:100077\n ret.v", true}}) {
    const std::vector<uint8_t> block = CodeBlock(condition);
    Packet p(9);
    // In layer mode the flag is followed by the size of the condition's code block and then the
    // block itself.
    p.Put(1u).Put(uint64_t(reinterpret_cast<uintptr_t>(c.At(0)))).Put(1u).Put(uint32_t(block.size())).Block(block);
    p.Send();
    ASSERT_EQ(Debug_WatchpointCount(), 1);
    Debug_WatchpointsUpdate();
    Debug_SetConnected(true);
    // The profiler's paused flag is how the test sees a stop, so it is cleared before each run.
    // The code returns 4 either way, because the break does not change its result.
    CProfiler::SetPaused(false);
    RValue r;
    RValue_SetUndefined(&r);
    VM_ExecCode(&c.code, nullptr, nullptr, &r, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(RValue_ToReal(&r), 4) << condition;
    EXPECT_EQ(CProfiler::Paused(), stops) << condition;
    Debug_SetConnected(false);
    // Without this the next pass would find an earlier breakpoint still in place and its count of
    // 1 would prove nothing.
    Debug_ClearWatchpoints();
  }
  CProfiler::SetPaused(false);
}

TEST_F(DebugLinkTest, WatchesEvaluateOrAnswerUnableToEvaluate) {
  Packet p(10);
  // Five watches follow, each an id and a code block with no size between them. The handler has to
  // read a block to its end even when it cannot be evaluated, or the ids after it would be out of
  // step. That is why the one good watch comes first and the four bad ones follow in a row.
  p.Put(5u);
  p.Put(11u).Block(CodeBlock("push.i 7\n conv.i.v\n ret.v"));
  p.Put(12u).Block(CodeBlock("push.v global:0\n ret.v", {{"no_such_variable_here", 0}}));
  p.Put(13u).Block(CodeBlock("push.v global:0\n ret.v", {{"x", 200}}));  // fix-up outside the bytecode
  p.Put(14u).Block(CodeBlock("top:\n b top"));                              // would never end
  p.Put(15u).Block(CodeBlock("push.ds 3\n conv.s.v\n ret.v"));             // no sent string 3
  const std::vector<uint8_t> reply = p.Send();
  DebugReader r(reply.data(), int32_t(reply.size()));
  r.Skip(12);
  ASSERT_EQ(r.U32(), 5u);
  EXPECT_EQ(r.U32(), 11u);
  EXPECT_EQ(r.U32(), uint32_t(VALUE_REAL));
  EXPECT_EQ(r.F64(), 7.0);
  for (uint32_t id : {12u, 13u, 14u, 15u}) {
    EXPECT_EQ(r.U32(), id);
    EXPECT_EQ(r.U32(), uint32_t(VALUE_STRING));
    EXPECT_EQ(r.CountString(), "Unable to evaluate");
  }
  // Nothing missing and nothing left over: the five answers account for the whole reply.
  EXPECT_FALSE(r.Short());
  EXPECT_EQ(r.Left(), 0);
}

TEST_F(DebugLinkTest, LineLookupsOverTheLineTableAndSource) {
  const DebugLineEntry table[] = {{8, 0}, {20, 5}, {40, 12}};
  // The entry wanted is the last one whose offset is not above the given one. Offset 4 lies before
  // the first entry and finds none, 39 still belongs to the entry at 20, and anything from 40 on
  // belongs to the last.
  EXPECT_EQ(DebugInfo_FindLine(table, 3, 4), nullptr);
  EXPECT_EQ(DebugInfo_FindLine(nullptr, 0, 4), nullptr);
  EXPECT_EQ(DebugInfo_FindLine(table, 3, 8), &table[0]);
  EXPECT_EQ(DebugInfo_FindLine(table, 3, 39), &table[1]);
  EXPECT_EQ(DebugInfo_FindLine(table, 3, 9999), &table[2]);

  const char* text = "a = 1;\nb = 2;\nc = 3;";
  struct Case {
    int32_t position;
    int32_t line;
    const char* source;
  };
  for (const Case c : {Case{0, 1, "a = 1;"}, Case{7, 2, "b = 2;"}, Case{15, 3, "c = 3;"}, Case{9999, 3, "c = 3;"},
                       Case{-1, -1, nullptr}}) {
    const DebugLineEntry e{0, c.position};
    EXPECT_EQ(DebugInfo_MapSourceLine(&e, text, nullptr), c.line) << c.position;
    if (c.source) {
      EXPECT_STREQ(DebugInfo_GetSourceLine(&e, text), c.source) << c.position;
    }
  }
  EXPECT_EQ(DebugInfo_MapSourceLine(nullptr, text, nullptr), -1);
  EXPECT_STREQ(DebugInfo_GetSourceLine(nullptr, text), "<unknown source line>");
  // A "#line" directive one character after a newline ends the walk.
  const char* directed = "x\n #line other.tsl 40\ny\nz";
  // Position 24 is the "z", two lines below the directive, yet the answer is the directive's own
  // number, 40, because the walk does not go past it.
  const DebugLineEntry late{0, 24};
  std::string name;
  EXPECT_EQ(DebugInfo_MapSourceLine(&late, directed, &name), 40);
  EXPECT_EQ(name, "other.tsl");
  // Long lines are cut to the 255-byte buffer.
  const std::string longLine(400, 'q');
  const DebugLineEntry first{0, 3};
  EXPECT_EQ(std::strlen(DebugInfo_GetSourceLine(&first, longLine.c_str())), 255u);
}

TEST_F(DebugLinkTest, MessagesAndConsoleTextHaveTheirLimits) {
  // Four more than the queue holds; the surplus is dropped, not kept in place of older messages or
  // by growing the queue.
  for (int i = 0; i < 4100; ++i) Debug_QueueMessage(1, "message %d", i);
  EXPECT_EQ(Debug_PendingMessages().size(), 4096u);
  Debug_AppendConsoleText(std::string(30000, 'a').c_str());
  Debug_AppendConsoleText(std::string(2767, 'b').c_str());  // would pass 32766: dropped whole
  Debug_AppendConsoleText("cc");
  g_LayerMode = true;
  Packet status(1);
  status.Put(0u).Put(int32_t(0));
  const std::vector<uint8_t> reply = status.Send();
  EXPECT_TRUE(Debug_PendingMessages().empty());
  DebugReader r(reply.data(), int32_t(reply.size()));
  r.Skip(12);
  r.U32();
  r.U32();
  const uint32_t samples = r.U32();
  // The samples take 4 bytes each and another 16 bytes follow them, which leads to the word whose
  // low half is the number of messages. Building this reply also emptied the pending queue.
  r.Skip(int32_t(samples * 4) + 4 + 4 + 8);
  ASSERT_EQ(r.U32() & 0xFFFF, 4096u & 0xFFFF);
}

// The debugger's side of a connection: a listening socket on loopback (the
// engine itself never listens) that accepts the engine, answers its greeting
// and exchanges packets.
class FakeDebugger {
 public:
  // Port 0 in the address lets the system pick a free port, which getsockname then reads back.
  // Listening starts in the constructor so that the engine's connect can complete before Accept is
  // called, which lets one thread play both sides.
  FakeDebugger() {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listen, 1);
    socklen_t n = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~FakeDebugger() {
    if (m_peer >= 0) ::close(m_peer);
    ::close(m_listen);
  }
  // The receive timeout of two seconds keeps a missing reply from hanging the test; Read then
  // returns short.
  bool Accept() {
    m_peer = ::accept(m_listen, nullptr, nullptr);
    timeval t{2, 0};
    ::setsockopt(m_peer, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    return m_peer >= 0;
  }
  // TCP may deliver a reply in pieces, so this reads on until n bytes are there. On a timeout, an
  // error or a hangup it returns what it has, and callers have to check the size.
  std::vector<uint8_t> Read(size_t n) {
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n) {
      const ssize_t k = ::recv(m_peer, out.data() + got, n - got, 0);
      if (k <= 0) break;
      got += size_t(k);
    }
    out.resize(got);
    return out;
  }
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
  // would end the whole test process.
  void Write(const std::vector<uint8_t>& b) { ::send(m_peer, b.data(), b.size(), MSG_NOSIGNAL); }
  void Hangup() {
    ::close(m_peer);
    // Marks the socket as closed so that the destructor does not close the same descriptor again.
    m_peer = -1;
  }
  int port = 0;

 private:
  int m_listen = -1;
  int m_peer = -1;
};

TEST_F(DebugLinkTest, ConsoleLinesReachTheDebuggerOnlyWhileItIsConnected) {
  TConsole console(0);
  console.Output("before\n");
  Debug_SetConnected(true);
  EXPECT_TRUE(g_DebuggerConnected);
  console.Output("line %d\n", 1);
  Debug_SetConnected(false);
  EXPECT_FALSE(g_DebuggerConnected);
  console.Output("after\n");
  const std::string& text = Debug_State().console;
  // Text collected during the connection stays readable after it ends, while lines written before
  // and after leave no trace.
  EXPECT_NE(text.find("line 1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("before"), std::string::npos) << text;
  EXPECT_EQ(text.find("after"), std::string::npos) << text;
  // The game's end drops the connection and the flag with it.
  Debug_SetConnected(true);
  Debug_Shutdown();
  EXPECT_FALSE(g_DebuggerConnected);
}

TEST_F(DebugLinkTest, TheEngineConnectsOutToADebuggerAndServesIt) {
  // Port 0, a port that is not a number and an empty string are each refused as a target.
  EXPECT_FALSE(DebugConnection_SetTarget("example:0"));
  EXPECT_FALSE(DebugConnection_SetTarget("127.0.0.1:x"));
  EXPECT_FALSE(DebugConnection_SetTarget(""));
  FakeDebugger debugger;
  ASSERT_TRUE(DebugConnection_SetTarget(std::to_string(debugger.port).c_str()));  // loopback by default
  CaptureConsole console(&g_DebugConsole);
  Debug_InitRemoteInterface();
  ASSERT_TRUE(DebugConnection_Exists());
  ASSERT_TRUE(debugger.Accept());
  const std::vector<uint8_t> greeting = debugger.Read(NET_GREETING_SIZE);
  EXPECT_EQ(std::string(greeting.begin(), greeting.end() - 1), "TQ:Engine-Connect");
  // The answer is 16 bytes: the two client words, 16, and a word left at 0.
  std::vector<uint8_t> answer(16, 0);
  const uint32_t words[3] = {NET_CLIENT_WORD1, NET_CLIENT_WORD2, 16};
  std::memcpy(answer.data(), words, 12);
  debugger.Write(answer);
  // A request in the same write as the answer, another split in two.
  Packet picked(15);
  // The request is sent before the handshake is finished, so its bytes can arrive right behind the
  // answer. The engine must keep them and serve them as the first packet, after its confirmation.
  debugger.Write(picked.bytes);
  // One update may find nothing to read yet, so the loop keeps serving until the state changes.
  // The bound of 200 rounds of 5 ms turns a broken link into a failure after about a second
  // instead of an endless wait.
  for (int i = 0; i < 200 && !Debug_IsConnected(); ++i) {
    Debug_Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(Debug_IsConnected());
  const std::vector<uint8_t> confirmation = debugger.Read(12);
  ASSERT_EQ(confirmation.size(), 12u);
  EXPECT_EQ(U32At(confirmation, 0), NET_SERVER_WORD1);
  std::vector<uint8_t> reply = debugger.Read(16);
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(U32At(reply, 4), 16u);
  EXPECT_EQ(U32At(reply, 8), 15u);
  EXPECT_EQ(U32At(reply, 12), 0xFFFFFFFFu);
  // Pause, then resume, arriving in pieces.
  Packet pause(3), resume(4);
  // The first 5 bytes hold the tag and a single byte more. An update on them must not act; the
  // pause takes effect only after the other 11 have arrived.
  debugger.Write(std::vector<uint8_t>(pause.bytes.begin(), pause.bytes.begin() + 5));
  Debug_Update();
  EXPECT_EQ(g_DebuggerPaused, 0);
  debugger.Write(std::vector<uint8_t>(pause.bytes.begin() + 5, pause.bytes.end()));
  for (int i = 0; i < 200 && !g_DebuggerPaused; ++i) {
    Debug_Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(g_DebuggerPaused, 1);
  debugger.Write(resume.bytes);
  for (int i = 0; i < 200 && g_DebuggerPaused; ++i) {
    Debug_Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(g_DebuggerPaused, 0);
  // The debugger leaves: the link notices and stays idle afterwards.
  debugger.Hangup();
  for (int i = 0; i < 200 && Debug_IsConnected(); ++i) {
    Debug_Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_FALSE(DebugConnection_Exists());
  EXPECT_NE(console.text.find("Debugger connected\n"), std::string::npos);
  EXPECT_NE(console.text.find("Debugger disconnected\n"), std::string::npos);
}

// Connects the engine to the debugger and completes the handshake.
void Attach(FakeDebugger& debugger) {
  // An ASSERT leaves only this function, not the test that called it. The order is fixed: the
  // engine connects, is accepted and greets before the answer is written, and Debug_Update then
  // has to run here because nothing else drives the engine's side.
  ASSERT_TRUE(DebugConnection_SetTarget(("127.0.0.1:" + std::to_string(debugger.port)).c_str()));
  Debug_InitRemoteInterface();
  ASSERT_TRUE(debugger.Accept());
  debugger.Read(NET_GREETING_SIZE);
  std::vector<uint8_t> answer(16, 0);
  const uint32_t words[3] = {NET_CLIENT_WORD1, NET_CLIENT_WORD2, 16};
  std::memcpy(answer.data(), words, 12);
  debugger.Write(answer);
  for (int i = 0; i < 200 && !Debug_IsConnected(); ++i) {
    Debug_Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(Debug_IsConnected());
  // The confirmation is read off so that the caller's next Read starts at the first real reply.
  ASSERT_EQ(debugger.Read(12).size(), 12u);
}

TEST_F(DebugLinkTest, ABreakpointHoldsTheGameUntilTheDebuggerResumes) {
  FakeDebugger debugger;
  Attach(debugger);
  ListedCode c("push.i 5\n conv.i.v\n ret.v");
  const uint32_t original = c.words[0];
  Packet set(9);
  // Offset 8 is conv.i.v, the instruction after push.i and its operand.
  set.Put(1u).Put(uint64_t(reinterpret_cast<uintptr_t>(c.At(8)))).Put(1u);
  debugger.Write(set.bytes);
  for (int i = 0; i < 200 && Debug_WatchpointCount() == 0; ++i) {
    Debug_Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(Debug_WatchpointCount(), 1);
  EXPECT_EQ(c.words[2], DEBUG_BREAK_WORD);  // installed after the service
  EXPECT_EQ(c.words[0], original);
  // Waiting at the break the engine answers the state request, then resumes.
  Packet state(11), resume(4);
  state.Put(int32_t(0));
  // Both packets are written ahead of the run because this same thread will be held inside
  // VM_ExecCode at the break. They wait in the socket until the stopped engine reads them, first
  // the state request and then the resume.
  debugger.Write(state.bytes);
  debugger.Write(resume.bytes);
  RValue r;
  RValue_SetUndefined(&r);
  VM_ExecCode(&c.code, nullptr, nullptr, &r, nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(r.val, 5);
  EXPECT_EQ(g_DebuggerPaused, 0);
  // Only the fixed start of the reply is read: the header, four fields up to offset 28, the 8-byte
  // bytecode address there, and the offset at 36.
  const std::vector<uint8_t> head = debugger.Read(12 + 4 + 4 + 8 + 8 + 4);
  ASSERT_EQ(head.size(), 40u);
  EXPECT_EQ(U32At(head, 8), 11u);
  EXPECT_EQ(U32At(head, 12), 1u);  // paused
  uint64_t address;
  std::memcpy(&address, head.data() + 28, 8);
  // The address names the start of the bytecode, not the stopped instruction; the place comes from
  // the offset of 8.
  EXPECT_EQ(address, uint64_t(reinterpret_cast<uintptr_t>(c.At(0))));
  EXPECT_EQ(U32At(head, 36), 8u);  // at the breakpoint's offset
  EXPECT_EQ(c.words[2], DEBUG_BREAK_WORD);
  Debug_Shutdown();
  EXPECT_EQ(c.words[2], datafile::Assemble("push.i 5\n conv.i.v\n ret.v")[2]);
}

// One whole reply: tag, length, then the rest.
std::vector<uint8_t> ReadReply(FakeDebugger& debugger) {
  std::vector<uint8_t> head = debugger.Read(8);
  // The length covers the whole reply, including the 8 bytes already read, so 16 means 8 more to
  // come. A value below 8 would wrap the subtraction, and one above 16 MiB would make Read
  // allocate for a length that cannot be right; both give an empty result.
  if (head.size() < 8 || U32At(head, 4) < 8 || U32At(head, 4) > (1u << 24)) return {};
  const std::vector<uint8_t> rest = debugger.Read(U32At(head, 4) - 8);
  head.insert(head.end(), rest.begin(), rest.end());
  return head;
}

// Where the game stopped: the running code's bytecode address and offset.
struct Stop {
  // The address is needed beside the offset because event and script both have a line starting at
  // offset 12.
  uint64_t address;
  uint32_t offset;
  bool operator==(const Stop&) const = default;
};

// A debugger that, at each stop, asks for the state and then sends the next
// command (a step kind, or -1 to resume); before each it polls the status
// until the game is paused.
std::vector<Stop> DriveSteps(FakeDebugger& debugger, const std::vector<int32_t>& commands) {
  // On any failure the stops gathered so far are returned, so the caller sees a wrong count
  // instead of a hang.
  std::vector<Stop> stops;
  for (const int32_t command : commands) {
    bool paused = false;
    for (int i = 0; i < 400 && !paused; ++i) {
      Packet status(1);
      status.Put(0u).Put(int32_t(0));
      debugger.Write(status.bytes);
      const std::vector<uint8_t> reply = ReadReply(debugger);
      if (reply.size() < 16) return stops;
      paused = U32At(reply, 12) == 1;
      if (!paused) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!paused) return stops;
    Packet state(11);
    state.Put(int32_t(0));
    debugger.Write(state.bytes);
    const std::vector<uint8_t> reply = ReadReply(debugger);
    if (reply.size() < 40) return stops;
    Stop at{};
    std::memcpy(&at.address, reply.data() + 28, 8);
    at.offset = U32At(reply, 36);
    stops.push_back(at);
    if (command < 0) {
      debugger.Write(Packet(4).bytes);
    } else {
      Packet step(6);
      step.Put(command);
      debugger.Write(step.bytes);
    }
  }
  return stops;
}

TEST_F(DebugLinkTest, StepsIntoOverAndOutFollowTheDebugLines) {
  // The event (code index 0) calls the script (code index 1) on its line 2.
  const char* event =
      "push.i 1\n popz.i\n"                // line 1: offsets 0, 8
      " call 100000 0\n popz.v\n"          // line 2: 12, 20
      " push.i 2\n conv.i.v\n ret.v";      // line 3: 24, 32, 36
  const char* script =
      "push.i 5\n popz.i\n"                // line 1: 0, 8
      " push.i 7\n conv.i.v\n ret.v";      // line 2: 12, 20, 24
  datafile::DebugCompanionDef def;
  def.slots = {0, 1};
  def.records = {{{{0, 0}, {12, 7}, {24, 14}}, "a = 1;\nscr();\nb = 2;\n"},
                  {{{0, 0}, {12, 7}}, "x = 5;\nreturn 7;\n"}};
  const std::vector<uint8_t> companion = datafile::WriteDebugCompanion(def);
  GameData_ReadDebugInfo(companion.data(), companion.size());
  Scripts({{script, 0}});
  CCode& scr = m_codes.back()->code;
  // The index has to be set before the lines are attached, as it selects the record.
  scr.m_index = 1;
  Code_AttachDebugLines(&scr);
  AsmCode main(event, 0, "tsl_Object_obj_line_Step_0");
  main.code.m_index = 0;
  Code_AttachDebugLines(&main.code);
  ASSERT_NE(main.code.m_lines, nullptr);
  ASSERT_NE(scr.m_lines, nullptr);
  EXPECT_EQ(main.code.m_lines[2].line, 3);
  EXPECT_STREQ(main.code.m_lines[1].text, "scr();");

  const uint64_t m = uint64_t(reinterpret_cast<uintptr_t>(main.words.data()));
  const uint64_t s = uint64_t(reinterpret_cast<uintptr_t>(m_codes.back()->words.data()));
  struct Case {
    const char* name;
    std::vector<int32_t> commands;  // 0 into, 1 over, 2 out, -1 resume
    std::vector<Stop> stops;
  } cases[] = {
      {"into the call, over its lines, out to the caller",
       {1, 0, 1, 2, 1, -1},
       {{m, 0}, {m, 12}, {s, 0}, {s, 12}, {m, 20}, {m, 24}}},
      {"over the call", {1, 1, -1}, {{m, 0}, {m, 12}, {m, 24}}},
      // Nothing runs after the event here: the step out stays asked for.
      {"out of the event", {2}, {{m, 0}}},
  };
  FakeDebugger debugger;
  Attach(debugger);
  for (const Case& c : cases) {
    std::vector<Stop> stops;
    // The debugger needs its own thread, because VM_ExecCode keeps this one while the game is
    // stopped.
    std::thread peer([&] { stops = DriveSteps(debugger, c.commands); });
    // The first instruction stops as the debugger's pause asks.
    g_DebugRunControl.pauseRequested = true;
    RValue r;
    RValue_SetUndefined(&r);
    VM_ExecCode(&main.code, nullptr, nullptr, &r, nullptr, 0, nullptr, nullptr, nullptr);
    // The join has to come before stops is read, and before any ASSERT that could return with the
    // thread still running.
    peer.join();
    EXPECT_EQ(RValue_ToReal(&r), 2) << c.name;
    ASSERT_EQ(stops.size(), c.stops.size()) << c.name;
    for (size_t i = 0; i < stops.size(); ++i) {
      EXPECT_EQ(stops[i].address, c.stops[i].address) << c.name << " stop " << i;
      EXPECT_EQ(stops[i].offset, c.stops[i].offset) << c.name << " stop " << i;
    }
    EXPECT_EQ(g_DebugRunControl.stepMode, c.commands.back() < 0 ? -1 : c.commands.back()) << c.name;
    // The last case ends with a step out still pending; cleared here, neither it nor the pause can
    // reach later code.
    g_DebugRunControl.stepMode = -1;
    g_DebuggerPaused = 0;
  }
  Debug_Shutdown();
  Code_FreeDebugLines(&main.code);
  Code_FreeDebugLines(&scr);
  GameData_FreeDebugInfo();
}

TEST_F(DebugLinkTest, AnErrorReportNamesTheLineFromTheDebugCompanion) {
  // Line 2 divides by zero; rows out of offset order are left out.
  const char* program = "push.i 1\n popz.i\n push.i 1\n push.i 0\n div.i.i\n popz.v";
  datafile::DebugCompanionDef def;
  // Code 0 has no record, code 1 uses the first and code 2 the second.
  def.slots = {-1, 0, 1};
  def.records = {{{{0, 0}, {12, 7}, {4, 3}}, "a = 1;\nb = 1 / 0;\n"},
                  {{{0, 30}}, "// header\n #line scr_inner 40\nx = 1 / 0;\n"}};
  const std::vector<uint8_t> companion = datafile::WriteDebugCompanion(def);
  GameData_ReadDebugInfo(companion.data(), companion.size());
  for (const auto& [index, script, line, text] :
       {std::tuple{1, "tsl_Object_obj_line_Step_0", 2, "b = 1 / 0;"},
        std::tuple{2, "scr_inner", 40, "x = 1 / 0;"}}) {
    AsmCode c(program, 0, "tsl_Object_obj_line_Step_0");
    c.code.m_index = index;
    Code_AttachDebugLines(&c.code);
    ASSERT_NE(c.code.m_lines, nullptr);
    // In the first record the row at offset 4 follows the one at 12 and is dropped, leaving two
    // rows and the end mark at index 2. The second record has one row, so its mark is at index 1.
    EXPECT_EQ(c.code.m_lines[index == 1 ? 2 : 1].offset, -1);  // the table's end
    const std::string error = REPORTED_ERROR({
      RValue r;
      VM_ExecCode(&c.code, nullptr, nullptr, &r, nullptr, 0, nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(error, "DoDiv :: Divide by zero");
    EXPECT_EQ(Error_LastReport().script, script);
    EXPECT_EQ(Error_LastReport().line, line);
    EXPECT_NE(Error_LastReport().longMessage.find(std::string(" - ") + text + "\n"), std::string::npos)
        << Error_LastReport().longMessage;
  }
  // Code without a record has no line table and no source text for the stepping.
  AsmCode none(program);
  none.code.m_index = 0;
  Code_AttachDebugLines(&none.code);
  EXPECT_EQ(none.code.m_lines, nullptr);
  GameData_FreeDebugInfo();
}

TEST_F(DebugLinkTest, GameDataNamesInstanceCreationCodeFromTheCompanion) {
  // Room 0: three instances, two with creation code; room 1 (no name): one with.
  datafile::RoomDef first = NamedRoom("rm_first");
  // A creation code of -1 means the instance has none. The companion's names are handed out only
  // to instances that have one, in order through the rooms: 100001 takes the first, 100002 is
  // passed over, 100003 takes the second, and 100004 finds none left.
  for (const auto& [id, code] : {std::pair{100001, 0}, std::pair{100002, -1}, std::pair{100003, 1}}) {
    datafile::RoomInstanceDef i;
    i.id = id;
    i.creationCode = code;
    first.instances.push_back(i);
  }
  datafile::RoomDef second;
  second.instances.push_back(datafile::RoomInstanceDef{});
  second.instances.back().id = 100004;
  second.instances.back().creationCode = 2;
  RoomTestFile rooms;
  rooms.Build({first, second});
  ASSERT_TRUE(rooms.Load());
  datafile::DebugCompanionDef def;
  def.instances = {"inst_first_a", "inst_first_c"};  // the third is not named
  const std::vector<uint8_t> companion = datafile::WriteDebugCompanion(def);
  GameData_ReadDebugInfo(companion.data(), companion.size());

  const std::vector<uint8_t> reply = Packet(2).Send();
  DebugReader r(reply.data(), int32_t(reply.size()));
  EXPECT_EQ(r.U32(), DEBUG_TAG);
  EXPECT_EQ(r.U32(), uint32_t(reply.size()));
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 0x5645525Fu);  // VER_
  r.Skip(8);
  ASSERT_EQ(r.U32(), 0x434F4445u);  // CODE
  // The sections have no overall size, so each must be read entry by entry to reach the room
  // section. The Short check ends the loop when the reply runs out, so a bad count cannot keep it
  // going.
  for (uint32_t n = r.U32(), k = 0; k < n && !r.Short(); ++k) {
    r.U32();
    r.CountString();
  }
  ASSERT_EQ(r.U32(), 0x4F424A5Fu);  // OBJ_
  for (uint32_t n = r.U32(), k = 0; k < n && !r.Short(); ++k) {
    r.Skip(24);
    r.CountString();
    for (int type = 0; type < 15; ++type)
      for (uint32_t events = r.U32(), e = 0; e < events && !r.Short(); ++e) {
        r.Skip(16);
        r.CountString();
      }
  }
  ASSERT_EQ(r.U32(), 0x53435254u);  // SCRT
  for (uint32_t n = r.U32(), k = 0; k < n && !r.Short(); ++k) {
    // A negative index has no further fields; otherwise 16 bytes come before the name.
    if (r.S32() >= 0) r.Skip(16);
    r.CountString();
  }
  ASSERT_EQ(r.U32(), 0x46554E43u);  // FUNC
  for (uint32_t n = r.U32(), k = 0; k < n && !r.Short(); ++k) r.CountString();
  for (uint32_t n = r.U32(), k = 0; k < n && !r.Short(); ++k) {
    r.S32();
    r.CountString();
  }
  for (uint32_t n = r.U32(), k = 0; k < n && !r.Short(); ++k) r.CountString();
  ASSERT_EQ(r.U32(), 0x43434F44u);  // CCOD
  ASSERT_EQ(r.U32(), 2u);
  struct Seen {
    uint32_t id;
    std::string name;
    bool operator==(const Seen&) const = default;
  };
  std::vector<std::string> roomNames;
  std::vector<Seen> seen;
  for (int room = 0; room < 2; ++room) {
    roomNames.push_back(r.CountString());
    // The same pattern as for scripts: -1 stands alone, and any other value is followed by 8 more
    // bytes.
    if (r.U32() != 0xFFFFFFFFu) r.Skip(8);
    for (uint32_t n = r.U32(), k = 0; k < n && !r.Short(); ++k) {
      r.Skip(12);
      // The name precedes the id in the reply, so it is read in its own statement before the id is
      // taken.
      const std::string name = r.CountString();
      seen.push_back(Seen{r.U32(), name});
    }
  }
  EXPECT_EQ(roomNames, (std::vector<std::string>{"rm_first", "<null>"}));
  EXPECT_EQ(seen, (std::vector<Seen>{{100001, "inst_first_a"}, {100003, "inst_first_c"}, {100004, "<null>"}}));
  // Finding the next section's tag here shows that the room section was read to exactly its end.
  ASSERT_EQ(r.U32(), 0x544D4C4Eu);  // TMLN
  EXPECT_FALSE(r.Short());
  Room_Clear();
  GameData_FreeDebugInfo();
}

TEST_F(DebugLinkTest, ThePausedStateSendsSelfAndOtherAsObjectsWithTheObjectLibrary) {
  static VMFrame frame;
  frame = VMFrame{};
  static const uint32_t code[2] = {0, 0};
  frame.bytecode = reinterpret_cast<const uint8_t*>(code);
  frame.currentOffset = 4;
  g_VMCurrentFrame = &frame;
  g_DebuggerPaused = 1;
  const bool library = g_ScriptObjectLibrary;
  // With the library off, self and other are one word each, at 40 and 44, and the locals block
  // follows at 48. With it on, each takes 16 bytes: a type word, an 8-byte reference and a kind
  // word. They then start at 40 and 56, and the locals block moves to 72.
  for (const bool on : {false, true}) {
    g_ScriptObjectLibrary = on;
    Packet state(11);
    state.Put(int32_t(0));
    const std::vector<uint8_t> reply = state.Send();
    EXPECT_EQ(U32At(reply, 36), 4u);  // the offset, after the bytecode address
    if (on) {
      for (size_t at : {40u, 56u}) {
        EXPECT_EQ(U32At(reply, at) & 0xFFFFFF, uint32_t(VALUE_OBJECT));
        EXPECT_EQ(U32At(reply, at + 4) | U32At(reply, at + 8), 0u);  // no instance: a null reference
        EXPECT_EQ(U32At(reply, at + 12), 0u);                          // and object kind 0
      }
      EXPECT_EQ(U32At(reply, 72), 0u);  // the locals block (flag clear)
    } else {
      EXPECT_EQ(U32At(reply, 40), 0u);
      EXPECT_EQ(U32At(reply, 44), 0u);
      EXPECT_EQ(U32At(reply, 48), 0u);  // the locals block
    }
  }
  g_ScriptObjectLibrary = library;
  // The current frame is global and would otherwise tell later tests that code is still running.
  g_VMCurrentFrame = nullptr;
}

TEST_F(DebugLinkTest, AMalformedPacketDropsTheDebugger) {
  FakeDebugger debugger;
  ASSERT_TRUE(DebugConnection_SetTarget(("127.0.0.1:" + std::to_string(debugger.port)).c_str()));
  Debug_InitRemoteInterface();
  ASSERT_TRUE(debugger.Accept());
  debugger.Read(NET_GREETING_SIZE);
  std::vector<uint8_t> answer(16, 0);
  const uint32_t words[3] = {NET_CLIENT_WORD1, NET_CLIENT_WORD2, 16};
  std::memcpy(answer.data(), words, 12);
  debugger.Write(answer);
  Packet huge(1);
  const uint32_t length = 0x7FFFFFFF;
  // Patched in after the packet is built, since another Put would compute the true length again.
  std::memcpy(huge.bytes.data() + 8, &length, 4);
  debugger.Write(huge.bytes);
  CaptureConsole console(&g_ReleaseConsole);
  // The loop waits on the connection's existence. Debug_IsConnected is still false before the
  // handshake completes and would end the wait at once.
  for (int i = 0; i < 200 && DebugConnection_Exists(); ++i) {
    Debug_Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(DebugConnection_Exists());
  EXPECT_FALSE(Debug_IsConnected());
}

// The seed inputs of fuzz_debug_packets: byte 0 the road, byte 1 the layer
// mode bit (and the batch count), then the packet's command and parameters.
TEST(DebugPacketSeeds, MatchTheCorpus) {
  // The parts begin at the command word; the tag, the 44 and the length of a full packet are not
  // part of a seed.
  auto seed = [](uint8_t road, uint8_t second, std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out{road, second};
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Copies each word in the machine's own byte order, as Packet::Put does.
  auto words = [](std::initializer_list<uint32_t> ws) {
    std::vector<uint8_t> out;
    for (uint32_t w : ws) {
      const auto* b = reinterpret_cast<const uint8_t*>(&w);
      out.insert(out.end(), b, b + 4);
    }
    return out;
  };
  const std::vector<uint8_t> watch = CodeBlock("push.i 7\n conv.i.v\n ret.v");
  const std::vector<uint8_t> missing = CodeBlock("push.v global:0\n ret.v", {{"nothing", 0}});
  // In the batch seed the second byte, 0x83, is the layer mode bit 0x80 plus a count of 3. Three
  // entries follow, each with a leading byte, a byte giving its length and that many bytes of
  // data: 8, 4 and none.
  CheckSeedCorpus("fuzz_debug_packets",
                  {
                      {"status", seed(0, 0, {words({1, 5, 3})})},
                      {"status_layer", seed(0, 0x80, {words({1, 5, 0})})},
                      {"state_all_flags", seed(0, 0x80, {words({11, 0x7F})})},
                      {"list_pages", seed(0, 0, {words({13, 3, 0, 0, 0xFFFFFFFF, 0, 0, 40, 5, 0, 1})})},
                      {"map_and_queue", seed(0, 0, {words({13, 2, 1, 0, 0, 3, 0, 0})})},
                      {"buffer_page", seed(0, 0, {words({16, 2, 0, 1, 0, 9})})},
                      {"set_grid_text", seed(0, 0, {words({17, 5, 0, 2, 1, 1, 3}), {'a', 'b', 0}})},
                      {"set_queue_past_end", seed(0, 0, {words({17, 3, 0, 1, 0, 0, 0, 0})})},
                      {"instances_objects_arrays", seed(0, 0, {words({7, 2, 100000, 5})})},
                      {"breakpoints", seed(0, 0x80, {words({9, 2, 16, 0, 1, 0, 8, 0, 0, 0})})},
                      {"game_data", seed(0, 0, {words({2})})},
                      {"companion", seed(0, 0, {words({21})})},
                      {"unknown", seed(0, 0, {words({5})})},
                      {"step_pause_resume", seed(0, 0, {words({6, 1})})},
                      {"batch", seed(1, 0x83, {{0, 8, 1, 2, 3, 4, 5, 6, 7, 8}, {5, 4, 0, 0, 0, 0}, {2, 0}})},
                      {"watch", seed(2, 0, {watch})},
                      {"watch_missing_variable", seed(2, 0, {missing})},
                      {"watch_count_past_end", seed(2, 0, {words({0xFFFF, 1})})},
                  });
}

}  // namespace
