// Text references read from a data file assembled word by word here, not with
// the data-file writer: every text is the body of a string record of the
// "STRG" chunk at the end of the file, and every text reference (header names,
// record names) points at the text's first byte, 4 bytes past the record's
// length word; only the string table's own entries point at the length word.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script.h"
#include "tests/Files/Runner/DataFile_Support.h"

using namespace datafile_test;

namespace {

// The bytes of a "FORM" file, appended word by word. Text references are
// placeholders until Strings() writes the string table and points each one
// at its text.
class FileBytes {
 public:
  FileBytes() {
    Tag("FORM");
    Word(0);
  }

  size_t Here() const { return b.size(); }
  size_t Word(uint32_t v) {
    const size_t at = b.size();
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return at;
  }
  void Float(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Word(bits);
  }
  void Zeros(size_t n) { b.insert(b.end(), n, 0); }
  void Set(size_t at, uint32_t v) { WriteU32(b, at, v); }
  size_t Text(const std::string& text) {
    refs.push_back({Word(0), text});
    return refs.back().at;
  }

  // A chunk: its tag and a length patched by End.
  void Begin(const char* tag) {
    Tag(tag);
    chunkLength = Word(0);
  }
  void End() { Set(chunkLength, static_cast<uint32_t>(Here() - chunkLength - 4)); }

  // "STRG": the count, the offsets of the string records (their length words),
  // then the records {length, text, NUL}, each aligned to 4 bytes.
  void Strings() {
    std::vector<std::string> texts;
    for (const Ref& r : refs)
      if (std::find(texts.begin(), texts.end(), r.text) == texts.end()) texts.push_back(r.text);
    Begin("STRG");
    Word(static_cast<uint32_t>(texts.size()));
    const size_t list = Here();
    Zeros(4 * texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      while (Here() % 4) b.push_back(0);
      const size_t record = Word(static_cast<uint32_t>(texts[i].size()));
      Set(list + 4 * i, static_cast<uint32_t>(record));
      b.insert(b.end(), texts[i].begin(), texts[i].end());
      b.push_back(0);
      for (const Ref& r : refs)
        if (r.text == texts[i]) Set(r.at, static_cast<uint32_t>(record + 4));
    }
    End();
  }
  std::vector<uint8_t> Finish() {
    Set(4, static_cast<uint32_t>(Here() - 8));
    return b;
  }

  std::vector<uint8_t> b;

 private:
  struct Ref {
    size_t at;
    std::string text;
  };
  void Tag(const char* tag) { b.insert(b.end(), tag, tag + 4); }
  std::vector<Ref> refs;
  size_t chunkLength = 0;
};

// Where the fixture's text references sit in the file.
struct TextFields {
  size_t configName, projectName, displayName, functionName, localCodeName, localName, variableName, objectName,
      roomName, roomCaption, layerName, scriptName;
};

constexpr int32_t kInstanceId = 100001;

// A version 17 file in layer mode: header, a function with one named local, a
// variable, an object, a room with an instance layer and one instance, and a
// script. With `tail`, a last chunk holds four bytes and no NUL.
std::vector<uint8_t> Fixture(TextFields* f, size_t* tail = nullptr) {
  FileBytes o;

  o.Begin("GEN8");
  const size_t header = o.Here();
  o.Word(17 << 8);  // debug flag 0, bytecode version 17
  o.Word(0);
  f->configName = o.Text("Release");  // +8
  o.Word(100005);                     // +12 last instance id
  o.Word(10000000);                   // +16 last tile id
  o.Word(77);                         // +20 game id
  o.Zeros(16);                        // +24
  f->projectName = o.Text("Clicker");  // +40
  o.Word(2);                           // +44 major version: layer mode
  o.Zeros(12);
  o.Word(800);  // +60 window width
  o.Word(600);  // +64 window height
  o.Word(0);    // +68 option flags
  o.Zeros(28);
  f->displayName = o.Text("Stock Line");  // +100
  o.Zeros(8);                             // +104
  o.Word(0), o.Word(0);                   // +112 second option flags
  o.Word(0), o.Word(0);                   // +120 Steam application id, +124
  EXPECT_EQ(o.Here() - header, 128u);
  o.Word(1), o.Word(0);  // room order: room 0
  o.Zeros(40);
  o.Float(60.0f);  // game speed
  o.End();

  o.Begin("FUNC");
  o.Word(1);
  f->functionName = o.Text("draw_text");
  o.Word(0), o.Word(0);  // no occurrences
  o.Word(1);             // one local-variable list
  o.Word(1);
  f->localCodeName = o.Text("tsl_Script_scr_click");
  o.Word(0);
  f->localName = o.Text("total");
  o.End();

  o.Begin("VARI");
  o.Word(0), o.Word(1), o.Word(1);  // globals, instance variables, locals
  f->variableName = o.Text("money");
  o.Word(static_cast<uint32_t>(-1)), o.Word(0);  // self, index 0
  o.Word(0), o.Word(0);                          // no occurrences
  o.End();

  o.Begin("OBJT");
  o.Word(1);
  const size_t objectSlot = o.Word(0);
  o.Set(objectSlot, static_cast<uint32_t>(o.Here()));
  f->objectName = o.Text("obj_ticker");
  o.Word(static_cast<uint32_t>(-1));  // sprite
  o.Word(1), o.Word(0);               // visible, not solid
  o.Word(static_cast<uint32_t>(-5));  // depth
  o.Word(0);                          // not persistent
  o.Word(static_cast<uint32_t>(-1)), o.Word(static_cast<uint32_t>(-1));  // parent, mask
  o.Zeros(36);                        // physics settings, no points
  o.Zeros(12);                        // friction, awake, kinematic
  o.Word(0);                          // no event types
  o.End();

  o.Begin("ROOM");
  o.Word(1);
  const size_t roomSlot = o.Word(0);
  const size_t entry = o.Here();
  o.Set(roomSlot, static_cast<uint32_t>(entry));
  f->roomName = o.Text("rm_floor");
  f->roomCaption = o.Text("Trading Floor");
  o.Word(1024), o.Word(768), o.Word(60);  // width, height, speed
  o.Word(0), o.Word(0), o.Word(1);        // persistent, colour, show colour
  o.Word(static_cast<uint32_t>(-1));      // no creation code
  o.Word(2u << 16);                       // room format 2: layers
  o.Word(0), o.Word(0);                   // no backgrounds, no views
  const size_t instanceList = o.Word(0);
  o.Word(0);  // no tiles
  o.Word(0), o.Zeros(16), o.Float(0), o.Float(10), o.Float(0.1f);  // physics
  const size_t layerList = o.Word(0);
  EXPECT_EQ(o.Here() - entry, 92u);
  o.Set(instanceList, static_cast<uint32_t>(o.Here()));
  o.Word(1);
  const size_t instanceSlot = o.Word(0);
  o.Set(instanceSlot, static_cast<uint32_t>(o.Here()));
  o.Word(96), o.Word(64), o.Word(0), o.Word(kInstanceId);  // x, y, object, id
  o.Word(static_cast<uint32_t>(-1));                       // creation code
  o.Float(1), o.Float(1), o.Float(1), o.Word(0);           // scales, image speed and index
  o.Word(0xFFFFFFFFu), o.Float(0), o.Word(static_cast<uint32_t>(-1));
  o.Set(layerList, static_cast<uint32_t>(o.Here()));
  o.Word(1);
  const size_t layerSlot = o.Word(0);
  o.Set(layerSlot, static_cast<uint32_t>(o.Here()));
  f->layerName = o.Text("Instances");
  o.Word(3), o.Word(2), o.Word(100);  // id, kind: instances, depth
  o.Zeros(16);                        // offsets and speeds
  o.Word(1);                          // visible
  o.Word(1), o.Word(kInstanceId);
  o.End();

  o.Begin("SCPT");
  o.Word(1);
  const size_t scriptSlot = o.Word(0);
  o.Set(scriptSlot, static_cast<uint32_t>(o.Here()));
  f->scriptName = o.Text("scr_click");
  o.Word(0);  // code index
  o.End();

  o.Strings();
  if (tail) {
    o.Begin("DAFL");
    *tail = o.Here();
    o.b.insert(o.b.end(), {'e', 'n', 'd', '!'});
    o.End();
  }
  return o.Finish();
}

class DataFileTextsTest : public GameDataTest {
 protected:
  void TearDown() override {
    Room_Clear();
    ObjectRegistry_Free();
    Script_Init();
    Code_Free();
    g_CameraManager.Clear();
    GameDataTest::TearDown();
  }
};

TEST_F(DataFileTextsTest, EveryTextReferenceNamesTheTextOfItsStringRecord) {
  TextFields f{};
  ASSERT_TRUE(Load(Fixture(&f))) << release.text;
  ASSERT_TRUE(prepassOk) << release.text;
  EXPECT_FALSE(g_GameData.failed) << g_GameData.failure;

  // The header's names; the reference is the string record's offset + 4.
  EXPECT_STREQ(g_ConfigName, "Release");
  EXPECT_STREQ(g_GameProjectName, "Clicker");
  EXPECT_STREQ(g_GameDisplayName, "Stock Line");
  const size_t strings = ChunkData(file, "STRG");
  ASSERT_EQ(ReadU32(file, strings), 12u);
  EXPECT_EQ(ReadU32(file, f.configName), ReadU32(file, strings + 4) + 4);
  EXPECT_STREQ(GameData_StringAt(0), "Release");
  EXPECT_STREQ(GameData_StringAt(11), "scr_click");
  EXPECT_EQ(GameData_StringAt(12), nullptr);

  // Function, local and variable names of the first pass.
  EXPECT_STREQ(Code_Variable_Name("tsl_Script_scr_click", VARIABLE_KIND_LOCAL, VARIABLE_ID_BASE), "total");
  EXPECT_EQ(Code_Variable_Find("money"), VARIABLE_ID_BASE);
  EXPECT_TRUE(ExitCodes.empty());  // "draw_text" was found

  // The full pass: the object, the room with its caption, layer and instance, the script.
  EXPECT_STREQ(Object_Name(0), "obj_ticker");
  EXPECT_EQ(Object_Get(0)->m_depth, -5);
  EXPECT_STREQ(Room_Name(0), "rm_floor");
  CRoom* room = Room_Data(0);
  ASSERT_NE(room, nullptr);
  EXPECT_STREQ(room->m_caption, "Trading Floor");
  EXPECT_EQ(room->m_width, 1024);
  ASSERT_NE(room->m_instanceRecords, nullptr);
  ASSERT_EQ(room->m_instanceRecords->size(), 1u);
  EXPECT_EQ((*room->m_instanceRecords)[0].id, kInstanceId);
  EXPECT_EQ((*room->m_instanceRecords)[0].x, 96);
  CLayer* layer = Layer_FindByName(room, "Instances");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->m_id, 3);
  ASSERT_NE(layer->m_elementsHead, nullptr);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->m_elementsHead)->m_instanceId, kInstanceId);
  ASSERT_EQ(Script_GetCount(), 1);
  EXPECT_STREQ(Script_GetName(0), "scr_click");
}

// A text reference that leaves the file, or whose text has no NUL before the
// file ends, fails the load with the loader's error text.
TEST_F(DataFileTextsTest, ATextOutsideTheFileOrWithoutItsNulFailsTheLoad) {
  struct Case {
    const char* what;
    size_t TextFields::*field;
    const char* error;
  };
  const Case cases[] = {
      {"configuration name", &TextFields::configName, "the game header's configuration name lies outside the file"},
      {"project name", &TextFields::projectName, "the game header's project name lies outside the file"},
      {"display name", &TextFields::displayName, "the game header's display name lies outside the file"},
      {"function name", &TextFields::functionName, "function 0 has a bad name offset"},
      {"local code name", &TextFields::localCodeName, "the local-variable list 0 names its code at a bad offset"},
      {"local name", &TextFields::localName, "local variable 0 of list 0 has a bad name offset"},
      {"variable name", &TextFields::variableName, "variable record 0 has a bad name offset"},
      {"object name", &TextFields::objectName, "OBJT: object 0: bad name offset"},
      {"room name", &TextFields::roomName, "ROOM: the room's name lies outside the file"},
      {"room caption", &TextFields::roomCaption, "ROOM: the caption of room rm_floor lies outside the file"},
      {"layer name", &TextFields::layerName, "ROOM: the name of layer record 0 lies outside the file"},
      {"script name", &TextFields::scriptName, "the script chunk is malformed"},
  };
  for (const Case& c : cases) {
    for (bool unterminated : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (unterminated ? ", no NUL" : ", past the end"));
      SetUp();
      TextFields f{};
      size_t tail = 0;
      std::vector<uint8_t> bytes = Fixture(&f, &tail);
      WriteU32(bytes, f.*c.field, static_cast<uint32_t>(unterminated ? tail : bytes.size()));
      Load(bytes);
      EXPECT_TRUE(g_GameData.failed);
      EXPECT_STREQ(g_GameData.failure, c.error);
      EXPECT_NE(release.text.find(std::string("Error loading game data: ") + c.error), std::string::npos)
          << release.text;
      TearDown();
    }
  }
}

}  // namespace
