// The program's compiled event table belongs to the game's own data file: a
// data file of another game, even one whose first code entries carry the
// game's names, runs its code as bytecode, and the game's own file gets the
// table back on the next load.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/CompiledGame.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "tests/game/GameFixture.h"
#include "tools/datafile/Assembler.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/ObjectChunk.h"
#include "tools/datafile/RoomChunk.h"

namespace {

constexpr const char* kBytecodeLine = "The data file is not the compiled game: all of its code runs as bytecode\n";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Another game whose first `named` code entries carry the compiled table's
// names; entry 1 is the create event of its one object and prints "foreign".
std::vector<uint8_t> ForeignData(int named) {
  datafile::DataFileWriter w;
  datafile::HeaderInfo h;
  h.roomOrder = {0};
  h.displayName = std::string("Foreign");
  w.Header(h);
  const int text = w.AddString("foreign");
  const std::vector<uint32_t> print =
      datafile::Assemble("push.s " + std::to_string(text) + "\n conv.s.v\n call 0 1\n popz.v\n");
  for (int i = 0; i < named; ++i) w.Code().Add(game::g_EventTable[i].name, i == 1 ? print : std::vector<uint32_t>{});
  w.Functions().Add("show_debug_message", {{1, 3}});  // the call is word 3 of entry 1
  datafile::ObjectDef o;
  o.name = std::string("obj_foreign");
  o.events.push_back({0, 0, 1});
  w.AddChunk(std::make_unique<datafile::ObjectChunkWriter>()).Add(o);
  datafile::RoomDef room;
  room.name = std::string("room_foreign");
  datafile::RoomInstanceDef i;
  i.id = 100001;
  room.instances.push_back(i);
  w.AddChunk(std::make_unique<datafile::RoomChunkWriter>()).Add(room);
  return w.Build();
}

class ForeignGame : public GameTest {
 protected:
  void StartFile(const std::vector<uint8_t>& bytes) {
    const std::string path = m_folder.Text() + "foreign.win";
    ASSERT_TRUE(datafile::WriteFile(path, bytes));
    m_finished = false;
    ASSERT_TRUE(gametest::StartGame(path, false)) << m_release.text;
  }
  void StartShipped() {
    m_finished = false;
    ASSERT_TRUE(gametest::StartGame(TESSARO_GAME_DATA, true)) << m_release.text;
  }
  // The code entry of object 0's create event.
  static CCode* CreateCode() {
    CObject* o = Object_Get(0);
    CEvent* e = o ? o->GetEvent(EVENT_CREATE, 0) : nullptr;
    return e ? e->m_code : nullptr;
  }
};

TEST_F(ForeignGame, TheShippedDataFileKeepsTheCompiledTable) {
  StartShipped();
  EXPECT_NE(g_pCompiledGame, nullptr);
  ASSERT_NE(CreateCode(), nullptr);
  ASSERT_NE(CreateCode()->m_compiled, nullptr);
  EXPECT_STREQ(CreateCode()->m_compiled->name, "tsl_Object_obj_textdisplay_Create_0");
  EXPECT_EQ(m_debug.text.find(kBytecodeLine), std::string::npos);
}

TEST_F(ForeignGame, AFileNamedLikeTheGameRunsItsCodeAsBytecode) {
  // Three entries named as the table's first three: still another game.
  StartFile(ForeignData(3));
  EXPECT_EQ(g_pCompiledGame, nullptr);
  ASSERT_NE(CreateCode(), nullptr);
  EXPECT_EQ(CreateCode()->m_compiled, nullptr);
  EXPECT_NE(CreateCode()->m_pVM, nullptr);
  EXPECT_NE(m_debug.text.find("foreign\n"), std::string::npos) << m_debug.text;
  EXPECT_EQ(Count(m_debug.text, kBytecodeLine), 1u);
  Finish();

  // The next load of the game's own file has its compiled code again.
  m_debug.text.clear();
  StartShipped();
  EXPECT_NE(g_pCompiledGame, nullptr);
  ASSERT_NE(CreateCode(), nullptr);
  EXPECT_NE(CreateCode()->m_compiled, nullptr);
  EXPECT_EQ(m_debug.text.find(kBytecodeLine), std::string::npos);
}

}  // namespace
