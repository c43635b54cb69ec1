// Extension packages: the EXTN chunk written and read back, the lookups, the
// preparation that defines every function in a shared object of the program
// folder, the calls of every shape, and the initialiser and finaliser runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ValueTestUtil.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/IO/FileAccess.h"
#include "Platform/GameData.h"
#include "Files/Script/Script.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/External/DLL.h"
#include "Platform/Console.h"
#include "Platform/EngineOptions.h"
#include "support/CaptureConsole.h"
#include "support/ChunkFileHolder.h"
#include "support/CompiledGameFixture.h"
#include "support/SeedCorpus.h"
#include "support/TempFolder.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/ExtensionChunk.h"
#include "tools/datafile/FuzzSeeds.h"

using namespace datafile;

namespace {

constexpr int32_t T = 1;  // a text argument or result
constexpr int32_t R = 2;  // a real one

// Builds one function entry. The external name falls back to the script name, so most tests give
// the name once; a separate one lets several script names bind the same symbol, as "f1" to "f6"
// all do with "ext_r". An empty external name can't be stored through this helper.
ExtensionFunctionRecord Fn(const std::string& name, int32_t id, int32_t result, std::vector<int32_t> types,
                           const std::string& external = "") {
  ExtensionFunctionRecord f;
  f.name = name;
  f.id = id;
  f.resultType = result;
  f.externalName = external.empty() ? name : external;
  f.argTypes = std::move(types);
  return f;
}

// Wraps the functions in a package of exactly one file. Entries of `files` are optional, which is
// why tests reach into them with `->` and add further files with `push_back`.
ExtensionPackageRecord Package(const std::string& name, std::vector<ExtensionFunctionRecord> functions,
                               const std::string& file = "testext.so") {
  ExtensionFileRecord f;
  f.fileName = file;
  f.functions = std::move(functions);
  ExtensionPackageRecord p;
  p.name = name;
  p.files.push_back(f);
  return p;
}

// Gives each test its own program and save folder and loads extension data through the real chunk
// loader. The folders, the game data and the option flags are process-wide, so whatever a test
// changes has to be put back in TearDown.
class ExtensionTest : public ::testing::Test, public ChunkFileHolder {
 protected:
  void SetUp() override {
    g_GameData = GameDataState{};
    m_savedProgram = File_ProgramFolder();
    m_savedSave = File_SaveFolder();
    m_savedWorking = File_WorkingDirectory();
    // The copy takes the default file name of `Package`, and it has to be in place before a test
    // prepares its packages, because preparation looks for the library in the program folder.
    std::filesystem::copy_file(TESSARO_TEST_EXTENSION, m_program.Path() / "testext.so");
    File_SetFolders(m_program.Text(), m_save.Text(), m_program.Text());
  }
  void TearDown() override {
    // The extension table is emptied first, while the libraries are still loaded and the folders
    // still name this test's paths; only then are the libraries freed and the old folders
    // restored.
    Clear();
    DLL_FreeAll();
    File_SetFolders(m_savedProgram, m_savedSave, m_savedWorking);
    g_GameData = GameDataState{};
    // Tests clear these flags themselves, but a failed ASSERT or an exception leaves the test body
    // early. Clearing them here keeps such a test from affecting the next.
    g_EngineOptions.ExternalCallsSuppressed = false;
    g_ErrorSuppress = false;
    g_ErrorRaised = false;
  }
  void Clear() {
    Load(ExtensionChunkWriter{});
    Extension_Prepare();
  }
  // Builds a data file whose only added chunk is EXTN, installs it and returns the loader's
  // verdict. The writer is copied into the file, so a caller can change its own chunk and load it
  // again.
  bool Load(const ExtensionChunkWriter& chunk) {
    DataFileWriter w;
    w.AddChunk(std::make_unique<ExtensionChunkWriter>(chunk));
    Install(w.Build());
    return LoadChunk("EXTN", Extension_Load);
  }
  // Preparation runs only if the chunk was accepted, so false can come from either step. The
  // packages arrive by value: a test that passes `{p}` keeps its own `p` to edit and reload.
  bool LoadAndPrepare(std::vector<ExtensionPackageRecord> packages) {
    ExtensionChunkWriter chunk;
    for (ExtensionPackageRecord& p : packages) chunk.packages.push_back(std::move(p));
    return Load(chunk) && Extension_Prepare();
  }
  // Calls the named function; the result as text ("r:<number>" or "s:<text>"),
  // or "none" when no table entry answers.
  static std::string Call(const char* name, std::vector<RValue> args) {
    // The starting text matches no expected result, so a call that reports success without storing
    // anything shows up as "s:untouched".
    RValue result = Str("untouched");
    // A name that isn't in the table gives id -1, which the call refuses; that is how an unknown
    // name becomes "none".
    const bool called = Extension_CallByIndex(Extension_FindFunctionId(name), int32_t(args.size()), args.data(), &result);
    // `called` is tested first because a refused call leaves the placeholder in the result. The
    // prefix keeps a real 0 apart from the text "0".
    std::string out = !called ? "none" : result.Kind() == VALUE_STRING ? "s:" + TextOf(result) : "r:" + TextOf(result);
    // The result and the arguments end here, so tests hand over fresh values and free nothing
    // themselves.
    RValue_Free(&result);
    for (RValue& v : args) RValue_Free(&v);
    return out;
  }

  TempFolder m_program, m_save;
  std::string m_savedProgram, m_savedSave, m_savedWorking;
};

}  // namespace

TEST_F(ExtensionTest, ChunkRoundTripKeepsTheTree) {
  ExtensionChunkWriter chunk;
  // The ids 3 and 7 differ from the positions 0 and 1, and one external name differs from its
  // script name, so a loader or lookup that mixes these up is caught.
  ExtensionPackageRecord p = Package("pkg", {Fn("first", 3, T, {T, R}, "ext_first"), Fn("wide", 7, R, {})});
  p.secondText = "second";
  p.files[0]->initName = "start";
  p.files[0]->finalName = "stop";
  p.files[0]->kind = 4;
  p.files[0]->functions[0].kind = 12;
  p.files.push_back(std::nullopt);  // an absent file keeps its defaults
  std::vector<int32_t> twenty(20, R);
  // Index 16 is the seventeenth type and the only text one. The count must come back as 20 while
  // this entry reads as real, which shows that the type itself was not kept.
  twenty[16] = T;
  p.files[0]->functions[1].argTypes = twenty;
  // The absent package still takes a place: the count is 2 and the real package sits at index 1.
  chunk.packages = {std::nullopt, p};
  ASSERT_TRUE(Load(chunk));

  ASSERT_EQ(Extension_PackageCount(), 2);
  EXPECT_EQ(Extension_GetPackage(0), nullptr);
  const CExtensionPackage* pkg = Extension_GetPackage(1);
  ASSERT_NE(pkg, nullptr);
  EXPECT_EQ(pkg->GetName(), "pkg");
  EXPECT_EQ(pkg->GetSecondText(), "second");
  EXPECT_EQ(pkg->GetThirdText(), "");  // a null text
  ASSERT_EQ(pkg->GetFileCount(), 2);
  const CExtensionFile* file = pkg->GetFile(0);
  EXPECT_EQ(file->GetFileName(), "testext.so");
  EXPECT_EQ(file->GetInitName(), "start");
  EXPECT_EQ(file->GetFinalName(), "stop");
  EXPECT_EQ(file->GetKind(), 4);
  EXPECT_EQ(file->GetConstantCount(), 0);
  EXPECT_EQ(pkg->GetFile(1)->GetFunctionCount(), 0);
  // Two files are stored, so index 2 is the first one past the end and answers null.
  EXPECT_EQ(pkg->GetFile(2), nullptr);
  ASSERT_EQ(file->GetFunctionCount(), 2);
  const CExtensionFunction* first = file->GetFunction(0);
  EXPECT_EQ(first->GetExternalName(), "ext_first");
  EXPECT_EQ(first->GetId(), 3);
  EXPECT_EQ(first->GetKind(), 12);
  EXPECT_EQ(first->GetReturnType(), T);
  EXPECT_EQ(first->GetArgCount(), 2);
  EXPECT_EQ(first->GetArgType(0), T);
  EXPECT_EQ(first->GetArgType(1), R);
  const CExtensionFunction* wide = file->GetFunction(1);
  EXPECT_EQ(wide->GetArgCount(), 20);
  EXPECT_EQ(wide->GetArgType(16), R);  // types past the sixteenth are dropped
  // A negative index reads as real too, the same answer as for the dropped types.
  EXPECT_EQ(wide->GetArgType(-1), R);

  EXPECT_EQ(Extension_FindFunctionId("first"), 3);
  EXPECT_EQ(Extension_FindFunctionId("wide"), 7);
  // Names are matched by case.
  EXPECT_EQ(Extension_FindFunctionId("First"), -1);
  // The search within one package returns the object held by the tree, not a copy, so the pointers
  // compare equal.
  EXPECT_EQ(Extension_FindFunction(pkg, "wide"), wide);
  EXPECT_EQ(Extension_FindFunction(pkg, "none"), nullptr);
}

TEST_F(ExtensionTest, LookupsOfAnEmptyTableAndAcrossPackages) {
  ASSERT_TRUE(Load(ExtensionChunkWriter{}));
  EXPECT_EQ(Extension_PackageCount(), 0);
  EXPECT_EQ(Extension_FindFunctionId("anything"), -1);
  EXPECT_TRUE(Extension_Prepare());
  RValue result = Real(5);
  EXPECT_FALSE(Extension_CallByIndex(0, 0, nullptr, &result));  // one entry, no function
  EXPECT_FALSE(Extension_CallByIndex(-1, 0, nullptr, &result));
  EXPECT_EQ(result.val, 5.0);  // left untouched

  ExtensionChunkWriter chunk;
  // "twin" is in both packages and the first one wins, giving 4 and not 9. "only_b" shows that the
  // search goes on into the second package when the first lacks the name.
  chunk.packages = {Package("a", {Fn("twin", 4, R, {})}), Package("b", {Fn("twin", 9, R, {}), Fn("only_b", 2, R, {})})};
  // No new `Extension_Prepare` follows: name lookups work on the loaded tree alone.
  ASSERT_TRUE(Load(chunk));
  EXPECT_EQ(Extension_FindFunctionId("twin"), 4);
  EXPECT_EQ(Extension_FindFunctionId("only_b"), 2);
  // The script runtime's resolver gives extension names their engine-wide id.
  int32_t id = -1;
  EXPECT_TRUE(Code_Function_Find("only_b", &id));
  // The engine-wide id is the base plus the function's own id, here the base plus 2.
  EXPECT_EQ(id, FUNCTION_ID_EXTENSION + 2);
}

TEST_F(ExtensionTest, DamagedChunksAreRefused) {
  ExtensionChunkWriter chunk;
  chunk.packages = {Package("p", {Fn("f", 0, R, {R, R})})};
  ASSERT_TRUE(Load(chunk));
  // Follows the offsets stored in the chunk. The body starts with the package count, then the
  // first package's offset. A package has its file count at 12 and first file offset at 16; a file
  // has its function count at 16 and first function offset at 20. A function has its name at 0,
  // its id at 4 and its argument count at 20. A change of the layout has to be followed here.
  const size_t body = ChunkBody("EXTN");
  const uint32_t package = Get(body + 4);
  const uint32_t fileRecord = Get(package + 16);
  const uint32_t function = Get(fileRecord + 20);
  struct Case {
    size_t at;
    uint32_t value;
  };
  // Some counts are chosen for 32-bit overflow. 0x40000000 entries of four bytes are 2^32 bytes,
  // which wraps to 0, and 0x7FFFFFFF entries wrap to 0xFFFFFFFC, so a bounds check multiplied out
  // in 32 bits could let them through.
  const Case cases[] = {
      {body, 1000000},              // more package offsets than the chunk holds
      {body + 4, 0xFFFFFFF0u},      // a package outside the file
      {package + 12, 0x40000000u},  // a file list past the end
      {fileRecord + 16, 0x7FFFFFFFu},
      {function + 20, 0x10000000u},  // argument types past the end
      {function + 4, 0x7FFFFFF0u},   // an id no table can hold
      {function, 0xFFFFFF00u},       // a name outside the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    // Loading the sound chunk again undoes the previous `Put`, so each case has a single damaged
    // word. The same chunk is built each time, which keeps the offsets found above valid.
    ASSERT_TRUE(Load(chunk));
    Put(c.at, c.value);
    CaptureConsole release(&g_ReleaseConsole);
    g_GameData.failed = false;
    EXPECT_FALSE(LoadChunk("EXTN", Extension_Load));
  }
  // TearDown loads one more chunk, which should not start with the flag of the last refused case.
  g_GameData.failed = false;
}

TEST_F(ExtensionTest, EveryCallShapeReachesTheLibrary) {
  // The library names spell the shape: result first, then arguments, so "ext_s_rs" returns text
  // and takes a real and a text. The shapes with more than four arguments are all real, since a
  // definition mixing in text there is refused, and sixteen is the largest count allowed.
  ASSERT_TRUE(LoadAndPrepare({Package(
      "test", {Fn("ext_r", 0, R, {}), Fn("ext_s", 1, T, {}), Fn("ext_r_r", 2, R, {R}), Fn("ext_s_s", 3, T, {T}),
               Fn("ext_s_rs", 4, T, {R, T}), Fn("ext_s_srsr", 5, T, {T, R, T, R}),
               Fn("ext_s_ssss", 6, T, {T, T, T, T}), Fn("ext_r_rrrr", 7, R, {R, R, R, R}),
               Fn("ext_r_5", 8, R, {R, R, R, R, R}), Fn("ext_s_16", 9, T, std::vector<int32_t>(16, R)),
               Fn("ext_null", 10, T, {})})}));
  std::vector<RValue> sixteen;
  // Sixteen different values with a fraction: a lost, swapped or truncated argument changes the
  // expected text.
  for (int i = 0; i < 16; ++i) sixteen.push_back(Real(i + 0.5));
  struct Case {
    const char* name;
    std::vector<RValue> args;
    std::string expected;
  };
  // Integers and booleans reach a real parameter as doubles, so 3 gives 6 and true gives 2. An
  // "r:" result is formatted by the engine, which writes 2.5 as "2.50"; numbers inside an "s:"
  // text were formatted by the library, which writes 0.5 as "0.5". A null text result comes back
  // as an empty text.
  std::vector<Case> cases = {
      {"ext_r", {}, "r:42"},
      {"ext_s", {}, "s:none"},
      {"ext_r_r", {Real(1.25)}, "r:2.50"},
      {"ext_r_r", {I32(3)}, "r:6"},
      {"ext_r_r", {Bool(true)}, "r:2"},
      {"ext_r_r", {Str("7")}, "r:0"},  // a text for a real argument arrives as 0
      {"ext_s_s", {Str("héllo")}, "s:'héllo'"},
      {"ext_s_s", {Real(3)}, "s:''"},  // a real for a text argument arrives empty
      {"ext_s_rs", {Real(-2), Str("b")}, "s:-2,'b'"},
      {"ext_s_srsr", {Str("a"), Real(1), Str("c"), I64(4)}, "s:'a',1,'c',4"},
      {"ext_s_ssss", {Str("w"), Str("x"), Str("y"), Str("z")}, "s:'w','x','y','z'"},
      {"ext_r_rrrr", {Real(1), Real(2), Real(3), Real(4)}, "r:4321"},
      {"ext_r_5", {Real(1), Real(2), Real(3), Real(4), Real(5)}, "r:54321"},
      {"ext_s_16", sixteen, "s:0.5,1.5,2.5,3.5,4.5,5.5,6.5,7.5,8.5,9.5,10.5,11.5,12.5,13.5,14.5,15.5"},
      {"ext_null", {}, "s:"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Call(c.name, c.args), c.expected);
  }
}

TEST_F(ExtensionTest, ScriptsReachTheLibraryThroughTheEngineWideId) {
  // The only function has id 3, so neither the resolver nor the call can get by with its position
  // 0.
  ASSERT_TRUE(LoadAndPrepare({Package("test", {Fn("ext_r_r", 3, R, {R})})}));
  int32_t id = -1;
  ASSERT_TRUE(Code_Function_Find("ext_r_r", &id));
  RValue arg = Real(21);
  RValue result = Real(0);
  // The two instance pointers are null: a call into the library needs no instance.
  EXPECT_TRUE(Extension_Call(id, &result, nullptr, nullptr, 1, &arg));
  EXPECT_EQ(result.val, 42.0);
  // Id 4 lies just past the highest id in the table, so the call reports false.
  EXPECT_FALSE(Extension_Call(FUNCTION_ID_EXTENSION + 4, &result, nullptr, nullptr, 0, nullptr));
}

TEST_F(ExtensionTest, CallsThatMustNotEnterTheLibrary) {
  CaptureConsole release(&g_ReleaseConsole);
  std::vector<int32_t> seventeen(17, R);
  // "many" and "mixed" name a symbol the library does have, so their refusal comes from the
  // declared arguments. Id 5 is left out on purpose, to leave a gap in the table.
  ASSERT_TRUE(LoadAndPrepare({Package("test", {Fn("ext_r_r", 0, R, {R}), Fn("ext_calls", 1, R, {}),
                                               Fn("ext_reset", 2, R, {}), Fn("many", 3, R, seventeen, "ext_r_5"),
                                               Fn("mixed", 4, R, {R, R, R, R, T}, "ext_r_5"),
                                               Fn("missing", 6, R, {}, "no_such_symbol")})}));
  // The message names the external function, "ext_r_5", and not the script name "many".
  EXPECT_NE(release.text.find("ERROR :: DLL_Define :: function ext_r_5 has too many parameters (limit 16) - has 17\n"),
            std::string::npos);
  EXPECT_NE(release.text.find("ERROR :: DLL_Define :: function ext_r_5 has more than 4 parameters and they are not "
                              "all numbers\n"),
            std::string::npos);
  // Zeroes the library's call counter. Neither this function nor "ext_calls" counts itself, so the
  // counter stays 0 until a function of some call shape really runs.
  Call("ext_reset", {});
  EXPECT_EQ(Call("many", {}), "r:0");  // refused definitions answer real 0
  EXPECT_EQ(Call("mixed", {}), "r:0");
  EXPECT_EQ(Call("missing", {}), "r:0");
  EXPECT_EQ(Call("ext_r_r", {}), "r:0");  // too few arguments
  // Surplus arguments are not trimmed; the count has to match the definition exactly.
  EXPECT_EQ(Call("ext_r_r", {Real(1), Real(2)}), "r:0");
  RValue none = Real(9);
  // The gap reports false, whereas a refused definition such as "many" reports a call that answers
  // 0.
  EXPECT_FALSE(Extension_CallByIndex(5, 0, nullptr, &none));  // an id no function carries
  EXPECT_EQ(Call("ext_calls", {}), "r:0");                      // nothing above entered the library

  g_EngineOptions.ExternalCallsSuppressed = true;  // "-ext"
  EXPECT_EQ(Call("ext_r_r", {Real(4)}), "r:0");
  g_EngineOptions.ExternalCallsSuppressed = false;
  // The counter is read only after the option is off again, since under suppression "ext_calls"
  // would answer 0 whatever it held. The 0 here shows that the suppressed call did not run.
  EXPECT_EQ(Call("ext_calls", {}), "r:0");
  EXPECT_EQ(Call("ext_r_r", {Real(4)}), "r:8");

  // Both functions share the library; freeing it disables them both.
  DLL_FreeByName((m_program.Text() + "testext.so").c_str());
  EXPECT_EQ(Call("ext_r_r", {Real(4)}), "r:0");
  // The successful call above raised the counter to 1, so a library still in use would answer 1
  // here; 0 means the definition is disabled.
  EXPECT_EQ(Call("ext_calls", {}), "r:0");
}

TEST_F(ExtensionTest, LibrariesComeFromTheProgramFolderOnly) {
  // The refused names point to real copies of a working library, apart from "..", so a refusal
  // comes from the place and not from a missing file.
  std::filesystem::copy_file(m_program.Path() / "testext.so", m_save.Path() / "saved.so");
  std::filesystem::create_directories(m_program.Path() / "sub");
  std::filesystem::copy_file(m_program.Path() / "testext.so", m_program.Path() / "sub" / "inner.so");
  std::filesystem::copy_file(m_program.Path() / "testext.so", m_program.Path() / "named.so");
  CaptureConsole debug(&g_DebugConsole);
  // Climbs out of the program folder and down into the save folder, which reaches the copy only
  // while both temporary folders share a parent.
  const std::string outside = "../" + m_save.Path().filename().string() + "/saved.so";
  // Every package has its own function name, because a lookup takes the first match across
  // packages. All bind "ext_r", which answers 42 when its library loads, so 0 tells a refusal.
  // Preparation as a whole still succeeds.
  ASSERT_TRUE(LoadAndPrepare({Package("a", {Fn("f1", 0, R, {}, "ext_r")}, "saved.so"),
                              Package("b", {Fn("f2", 1, R, {}, "ext_r")}, outside),
                              Package("c", {Fn("f3", 2, R, {}, "ext_r")}, "sub/inner.so"),
                              Package("d", {Fn("f4", 3, R, {}, "ext_r")}, m_save.Text() + "saved.so"),
                              Package("e", {Fn("f5", 4, R, {}, "ext_r")}, ".."),
                              Package("f", {Fn("f6", 5, R, {}, "ext_r")}, "named.dll")}));
  for (const char* name : {"f1", "f2", "f3", "f4", "f5"}) EXPECT_EQ(Call(name, {}), "r:0") << name;
  EXPECT_EQ(Call("f6", {}), "r:42");  // a ".dll" name finds the ".so" beside it
  EXPECT_NE(debug.text.find("\"sub/inner.so\" is not a file of the program folder"), std::string::npos);
}

// A package whose library is missing or is no shared object: each definition
// names the failed load with the loader's own text; its functions answer 0.
TEST_F(ExtensionTest, ALibraryThatDoesNotLoadIsNamedOnTheDebugConsole) {
  {
    // The inner block closes the stream, so the bytes are on disk before the loader opens the
    // file.
    std::ofstream broken(m_program.Path() / "broken.so", std::ios::binary);
    broken << "not a shared object";
  }
  struct Case {
    const char* file;
    const char* loaderText;  // part of the loader's message
  } cases[] = {
      {"gone.so", "No such file or directory"},
      {"gone.dll", "No such file or directory"},  // neither the ".dll" nor the ".so" is there
      {"broken.so", "broken.so"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the message found below can't be left over from the case
    // before.
    CaptureConsole debug(&g_DebugConsole);
    ASSERT_TRUE(LoadAndPrepare({Package("p", {Fn("f", 0, R, {}, "ext_r")}, c.file)}));
    EXPECT_EQ(Call("f", {}), "r:0") << c.file;
    const size_t at = debug.text.find("LoadLibraryA failed with error code ");
    // Has to stop the test: `substr` throws when its start is `npos`.
    ASSERT_NE(at, std::string::npos) << c.file << ": " << debug.text;
    // Cuts out the one message line. If no line end follows, the length is huge and `substr` stops
    // at the end of the text.
    const std::string line = debug.text.substr(at, debug.text.find('\n', at) - at);
    // The message keeps the name the package gave, so "gone.dll" is expected even though the ".so"
    // was looked for as well.
    EXPECT_NE(line.find(c.file), std::string::npos) << line;
    EXPECT_NE(line.find(c.loaderText), std::string::npos) << line;
  }
  // A library that loads says nothing.
  CaptureConsole debug(&g_DebugConsole);
  ASSERT_TRUE(LoadAndPrepare({Package("p", {Fn("f", 0, R, {}, "ext_r")})}));
  EXPECT_EQ(Call("f", {}), "r:42");
  EXPECT_EQ(debug.text.find("LoadLibraryA"), std::string::npos) << debug.text;
}

TEST_F(ExtensionTest, RegistrationHandsOverTheFourCallbacks) {
  // "reg" is never called by this test. That "ext_callbacks" still answers 4 shows that
  // preparation itself called the registration function, found by its external name.
  ASSERT_TRUE(LoadAndPrepare({Package("test", {Fn("reg", 0, R, {R, R, R, R}, "ext_RegisterCallbacks"),
                                               Fn("ext_callbacks", 1, R, {}), Fn("ext_make_map", 2, R, {R})})}));
  EXPECT_EQ(Call("ext_callbacks", {}), "r:4");
  RValue arg = Real(6.5);
  RValue result = Real(-1);
  // Called directly and not through `Call`, because the map's id is needed as a number.
  ASSERT_TRUE(Extension_CallByIndex(2, 1, &arg, &result));
  const int32_t map = int32_t(result.val);
  ASSERT_NE(DsMap_Get(map), nullptr);
  const DsMapEntry* value = DsMap_Get(map)->FindText("value");
  const DsMapEntry* name = DsMap_Get(map)->FindText("name");
  ASSERT_TRUE(value && name);
  EXPECT_EQ(value->value.val, 6.5);
  EXPECT_EQ(TextOf(name->value), "made");
  // The map lives in the engine's pool and not in the result value, so the test has to destroy it.
  DsMap_Destroy(map);
}

TEST_F(ExtensionTest, QuboGamesPackagesAreDropped) {
  ASSERT_TRUE(LoadAndPrepare({Package("QuboGames", {Fn("ext_r", 0, R, {})}), Package("x", {Fn("other", 1, R, {}, "ext_r")})}));
  // The dropped package leaves a null in its place, and its function is gone by name and by id 0,
  // while the second package keeps working.
  EXPECT_EQ(Extension_GetPackage(0), nullptr);
  EXPECT_EQ(Extension_FindFunctionId("ext_r"), -1);
  RValue result = Real(0);
  EXPECT_FALSE(Extension_CallByIndex(0, 0, nullptr, &result));
  EXPECT_EQ(Call("other", {}), "r:42");
}

TEST_F(ExtensionTest, InitialisersAndFinalisers) {
  ExtensionPackageRecord p = Package("test", {Fn("ext_init", 0, R, {}), Fn("ext_final", 1, R, {}),
                                              Fn("ext_inits", 2, R, {}), Fn("ext_finals", 3, R, {}),
                                              Fn("ext_reset", 4, R, {})});
  p.files[0]->initName = "ext_init";
  p.files[0]->finalName = "ext_final";
  ExtensionFileRecord silent;  // empty names are skipped without a message
  silent.fileName = "testext.so";
  silent.initName = "";
  p.files.push_back(silent);
  ASSERT_TRUE(LoadAndPrepare({p}));
  // The counters belong to the loaded library, so they are zeroed before the rounds are counted.
  Call("ext_reset", {});
  for (int round = 1; round <= 2; ++round) {  // a restart: finalisers, then initialisers again
    EXPECT_TRUE(Extension_RunInitialisers());
    // Counts of 1 and then 2 mean that each run calls the function once and that a second run is
    // not skipped.
    EXPECT_EQ(Call("ext_inits", {}), "r:" + std::to_string(round));
    EXPECT_TRUE(Extension_RunFinalisers());
    EXPECT_EQ(Call("ext_finals", {}), "r:" + std::to_string(round));
  }

  p.files[0]->initName = "not_there";
  p.files[0]->finalName = "gone";
  // The edited record reaches the engine only through a new load and preparation.
  ASSERT_TRUE(LoadAndPrepare({p}));
  EXPECT_EQ(REPORTED_ERROR(Extension_RunInitialisers()), "Could not locate initialization function not_there");
  EXPECT_EQ(REPORTED_ERROR(Extension_RunFinalisers()), "Could not locate finalization function gone");
  g_ErrorSuppress = true;
  // With errors suppressed the run still reports the failure through its result.
  EXPECT_FALSE(Extension_RunInitialisers());
  g_ErrorSuppress = false;
  // A name holding a format stays text.
  p.files[0]->initName = "%s%n";
  ASSERT_TRUE(LoadAndPrepare({p}));
  // The name comes out unchanged, so it has to be passed as an argument of the message and not
  // become part of its format.
  EXPECT_EQ(REPORTED_ERROR(Extension_RunInitialisers()), "Could not locate initialization function %s%n");
}

TEST_F(ExtensionTest, AScriptInitialiserWinsOverTheExtensionFunction) {
  ExtensionPackageRecord p = Package("test", {Fn("ext_init", 0, R, {}), Fn("ext_inits", 1, R, {}),
                                              Fn("ext_reset", 2, R, {})});
  p.files[0]->initName = "ext_init";
  ASSERT_TRUE(LoadAndPrepare({p}));
  Call("ext_reset", {});
  fixture::ResetEngine();
  fixture::Attach();
  // The script that takes over is found by the initialiser's name behind the prefix "tsl_Script_".
  ASSERT_TRUE(fixture::LoadScripts({{true, "tsl_Script_ext_init", fixture::kScriptFoo}}));
  ASSERT_TRUE(Script_Prepare());
  int ran = 0;
  // Stands in for the script's body: it counts its runs and checks that self and other are one and
  // the same instance, and not null.
  fixture::g_Bodies[fixture::kScriptFoo] = [&](StackTraceFrame&, CInstance* self, CInstance* other, RValue*, int32_t,
                                               RValue**) {
    ++ran;
    EXPECT_EQ(self, other);
    EXPECT_NE(self, nullptr);
  };
  EXPECT_TRUE(Extension_RunInitialisers());
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(Call("ext_inits", {}), "r:0");
  fixture::ResetEngine();
}

TEST(ExtensionFuzz, SeedCorpus) { CheckSeedCorpus("fuzz_extn", datafile::ExtensionSeeds()); }
