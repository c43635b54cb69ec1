/*
 * Checks the find, file-name, folder and process rows by calling them by name and comparing the
 * result's text or number, or what is then on disk. Two temporary folders, program and save, stand
 * for the places the rows look in, so most tests first fill one or both. The find rows share one
 * search between calls: a file_find_first has to come before the file_find_next calls that
 * continue it. The last test needs no rows and calls Process_SplitArguments directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Directory.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/FileAccess.h"
#include "Linux/Process/Process.h"
#include "Platform/Console.h"
#include "support/CaptureConsole.h"
#include "support/TempFolder.h"
#include "tests/Files/Function/FileBuiltinTest.h"

namespace {


class DirectoryBuiltins : public FileBuiltinTest {
 protected:
  // file_find_next takes no arguments, so its search lives outside the call. It is dropped here so
  // that a test stopping midway leaves no names to the next one.
  void TearDown() override {
    FileFind_Reset();
    FileBuiltinTest::TearDown();
  }
};

TEST_F(DirectoryBuiltins, FindListsEachNameOnceAndFoldersOnlyOnRequest) {
  program.WriteFile("both.txt", "p");
  save.WriteFile("both.txt", "s");
  program.WriteFile("prog.txt", "p");
  save.WriteFile("other.dat", "s");
  // The folder's name fits the mask, so only the second argument decides whether it is listed.
  std::filesystem::create_directory(save.Path() / "sub.txt");
  // A multiset keeps repeats: both.txt lies in both folders, and listing it twice would fail the
  // comparison.
  std::multiset<std::string> names;
  for (std::string n = Text(CallBuiltinReleasing("file_find_first", {Str("*.txt"), N(0)})); !n.empty();
       n = Text(CallBuiltinReleasing("file_find_next", {})))
    names.insert(n);
  EXPECT_EQ(names, (std::multiset<std::string>{"both.txt", "prog.txt"}));
  names.clear();
  for (std::string n = Text(CallBuiltinReleasing("file_find_first", {Str("*.txt"), N(0x10)})); !n.empty();
       n = Text(CallBuiltinReleasing("file_find_next", {})))
    names.insert(n);
  EXPECT_EQ(names.count("sub.txt"), 1u);
  CallBuiltinReleasing("file_find_close", {});
  EXPECT_EQ(Text(CallBuiltinReleasing("file_find_next", {})), "");
  EXPECT_EQ(Text(CallBuiltinReleasing("file_find_first", {Str("*.none"), N(0)})), "");
}

TEST_F(DirectoryBuiltins, FileNameParts) {
  struct Case { const char* fn; const char* name; const char* want; };
  // filename_ext cuts at the last '.' of the whole text, even inside a folder name, so dir.x/file
  // gives .x/file. filename_path keeps the final slash and filename_dir drops it.
  const Case cases[] = {
      {"filename_name", "a/b\\c.txt", "c.txt"},
      {"filename_name", "plain", "plain"},
      {"filename_ext", "dir.x/file", ".x/file"},
      {"filename_ext", "a/b.tar.gz", ".gz"},
      {"filename_ext", "noext", ""},
      {"filename_drive", "C:\\x", "C:"},
      {"filename_drive", "/x", ""},
      {"filename_path", "a/b/c.txt", "a/b/"},
      {"filename_dir", "a/b/c.txt", "a/b"},
      {"filename_dir", "nowhere.txt", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(CallBuiltinReleasing(c.fn, {Str(c.name)})), c.want) << c.fn << " " << c.name;
  // A missing dot is supplied, and only the last extension is replaced: a.b.c with .d becomes
  // a.b.d.
  EXPECT_EQ(Text(CallBuiltinReleasing("filename_change_ext", {Str("a"), Str("txt")})), "a.txt");
  EXPECT_EQ(Text(CallBuiltinReleasing("filename_change_ext", {Str("a"), Str(".txt")})), "a.txt");
  EXPECT_EQ(Text(CallBuiltinReleasing("filename_change_ext", {Str("a.b.c"), Str(".d")})), "a.b.d");
  EXPECT_EQ(Text(CallBuiltinReleasing("filename_change_ext", {Str("a"), Str("")})), "a");
  // A bare name that exists in the save folder is answered with that folder, unlike nowhere.txt
  // above.
  save.WriteFile("here.txt", "");
  EXPECT_EQ(Text(CallBuiltinReleasing("filename_path", {Str("here.txt")})), save.Text());
  EXPECT_EQ(Text(CallBuiltinReleasing("filename_dir", {Str("here.txt")})), save.Path().string());
  RValue undefined;
  RValue_Init(&undefined);
  undefined.kind = VALUE_UNDEFINED;
  EXPECT_THROW(CallBuiltinReleasing("filename_dir", {undefined}), QBTSLException);
}

TEST_F(DirectoryBuiltins, FoldersAreCreatedAndDestroyedInTheSaveArea) {
  // One call makes the missing parents too: x, x/y and x/y/z.
  EXPECT_EQ(Real(CallBuiltinReleasing("directory_create", {Str("x/y/z")})), 1);
  EXPECT_TRUE(std::filesystem::is_directory(save.Path() / "x/y/z"));
  EXPECT_EQ(Real(CallBuiltinReleasing("directory_exists", {Str("x/y")})), 1);
  // pdir exists only in the program folder, so directory_exists must look there as well as in the
  // save folder.
  std::filesystem::create_directory(program.Path() / "pdir");
  EXPECT_EQ(Real(CallBuiltinReleasing("directory_exists", {Str("pdir")})), 1);
  EXPECT_EQ(Real(CallBuiltinReleasing("directory_exists", {Str("none")})), 0);

  // A link inside the folder being destroyed is removed, its target kept.
  TempFolder outside;
  outside.WriteFile("keep.txt", "k");
  save.WriteFile("x/y/f.txt", "f");
  std::filesystem::create_directory_symlink(outside.Path(), save.Path() / "x/y/link");
  CallBuiltinReleasing("directory_destroy", {Str("x")});
  EXPECT_FALSE(std::filesystem::exists(save.Path() / "x"));
  EXPECT_EQ(outside.ReadFile("keep.txt"), "k");
  // The program folder is never a target.
  CallBuiltinReleasing("directory_destroy", {Str("../" + program.Path().filename().string() + "/pdir")});
  // The path climbs out of the save folder and names the program folder as its sibling.
  EXPECT_TRUE(std::filesystem::is_directory(program.Path() / "pdir"));
}

TEST_F(DirectoryBuiltins, ProgramsStartWithoutAShell) {
  CaptureConsole log(&g_ReleaseConsole);
  EXPECT_EQ(Real(CallBuiltinReleasing("execute_program", {Str("/nonexistent/prog"), Str(""), N(1)})), -1);
  EXPECT_NE(log.text.find("Cannot execute /nonexistent/prog\n"), std::string::npos);
  // The argument text is data: a ';' or '$(..)' reaches the program as it stands.
  EXPECT_EQ(Real(CallBuiltinReleasing("execute_program", {Str("touch"), Str("\"a b\" x;touch$(y)"), N(1)})), 0);
  // touch makes one file per argument, so two files show how the text was split: the quotes hold
  // "a b" together. They appear in the program folder, where the program was started.
  EXPECT_TRUE(std::filesystem::exists(program.Path() / "a b"));
  EXPECT_TRUE(std::filesystem::exists(program.Path() / "x;touch$(y)"));
  EXPECT_EQ(Real(CallBuiltinReleasing("execute_shell", {Str(""), Str("")})), 0);
  EXPECT_EQ(Text(CallBuiltinReleasing("parameter_string", {N(100000)})), "");
  // The final 1 overwrites an inherited value, so the check does not depend on the environment of
  // the run.
  setenv("TESSARO_TEST_VAR", "v1", 1);
  EXPECT_EQ(Text(CallBuiltinReleasing("environment_get_variable", {Str("TESSARO_TEST_VAR")})), "v1");
  EXPECT_EQ(Text(CallBuiltinReleasing("environment_get_variable", {Str("TESSARO_TEST_UNSET_VAR")})), "");
}

TEST(ProcessSplit, QuotesGroupBlanksAndNothingElseIsInterpreted) {
  EXPECT_EQ(Process_SplitArguments("  a \"b c\"  $HOME|x "),
            (std::vector<std::string>{"a", "b c", "$HOME|x"}));
  // A pair of quotes with nothing between them still counts as one argument, while a null text
  // gives none.
  EXPECT_EQ(Process_SplitArguments("\"\""), (std::vector<std::string>{""}));
  EXPECT_TRUE(Process_SplitArguments(nullptr).empty());
}

}  // namespace
