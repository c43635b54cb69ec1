// Files that name what they do not hold (an object for a room instance, a
// code entry for a script, an event or a room) and an empty container are
// refused at load, the error naming the chunk and the index; the same file
// with every reference in range (or -1, none) loads.
#include <string>

#include "Files/Room/Room_Main.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/Assembler.h"
#include "tools/datafile/CodeChunk.h"
#include "tools/datafile/ObjectChunk.h"
#include "tools/datafile/RoomChunk.h"
#include "tools/datafile/ScriptChunk.h"

using namespace datafile;
using namespace datafile_test;

namespace {

// What a file names; the defaults are all in range.
struct References {
  int32_t instanceObject = 0;
  uint32_t scriptCode = 1;
  int32_t eventCode = 0;
  int32_t roomCode = -1;
  int32_t preCreateCode = -1;
};

// Two code entries, one object with a step event, a script and a room with
// one instance.
std::vector<uint8_t> File(const References& r) {
  DataFileWriter w;
  HeaderInfo h;
  h.bytecodeVersion = 17;
  h.roomOrder = {0};
  w.Header(h);
  for (const char* name : {"tsl_Object_obj_a_Step_0", "tsl_Script_scr_a"}) {
    CodeEntry e;
    e.name = name;
    e.words = Assemble(" exit\n");
    w.Code().Add(e);
  }
  auto& scripts = w.AddChunk(std::make_unique<ScriptChunkWriter>());
  scripts.Add("scr_a", r.scriptCode);
  auto& objects = w.AddChunk(std::make_unique<ObjectChunkWriter>());
  ObjectDef o;
  o.name = "obj_a";
  o.events.push_back({3, 0, r.eventCode});
  objects.Add(o);
  auto& rooms = w.AddChunk(std::make_unique<RoomChunkWriter>());
  RoomDef room;
  room.name = "room_a";
  room.creationCode = r.roomCode;
  RoomInstanceDef d;
  d.objectIndex = r.instanceObject;
  d.id = 100001;
  d.preCreateCode = r.preCreateCode;
  room.instances.push_back(d);
  rooms.Add(room);
  return w.Build();
}

TEST_F(GameDataTest, ReferencesToWhatTheFileDoesNotHoldFailTheLoad) {
  struct Case {
    const char* what;
    References refs;
    const char* error;
  };
  References object, script, event, roomCode, preCreate;
  object.instanceObject = 5;
  script.scriptCode = 7;
  event.eventCode = 9;
  roomCode.roomCode = 2;
  preCreate.preCreateCode = 5;
  const Case cases[] = {
      {"a room instance of a missing object", object,
       "ROOM: room 0 (room_a), instance record 0 (id 100001) names object 5, which the file does not have"},
      {"a script past the code list", script, "SCPT: script 0 (scr_a) names code entry 7, but the code list holds 2"},
      {"an event past the code list", event,
       "OBJT: object 0, event 3:0 names code entry 9, but the code list holds 2"},
      {"a room's creation code past the code list", roomCode,
       "ROOM: room room_a names code entry 2 for its creation code, but the code list holds 2"},
      {"an instance's pre-create code past the code list", preCreate,
       "ROOM: room room_a names code entry 5 for the pre-create code of instance record 0, but the code list holds 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    EXPECT_FALSE(Load(File(c.refs)));
    EXPECT_NE(release.text.find(std::string("Error loading game data: ") + c.error + "\n"), std::string::npos)
        << release.text;
    TearDown();
  }
  // In range, with -1 for none, the same file loads.
  SetUp();
  References none;
  none.eventCode = -1;
  EXPECT_TRUE(Load(File(References{})));
  EXPECT_EQ(release.text.find("Error loading game data"), std::string::npos) << release.text;
  TearDown();
  SetUp();
  EXPECT_TRUE(Load(File(none)));
  EXPECT_EQ(release.text.find("Error loading game data"), std::string::npos) << release.text;
}

TEST_F(GameDataTest, AnEmptyContainerFailsTheFirstPass) {
  std::vector<uint8_t> empty = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  EXPECT_FALSE(GameData_Prepass(empty.data(), empty.size()));
  EXPECT_NE(release.text.find("Error loading game data: the container (FORM) is empty: it holds no chunks\n"),
            std::string::npos)
      << release.text;
}

}  // namespace
