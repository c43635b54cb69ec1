// url_open and its spellings, the address clean-up, the refusals and the
// opener started with the address as one argument word (a stand-in opener
// put first on PATH records what it got); the clipboard and window built-ins.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ValueTestUtil.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Qubo_Url.h"
#include "Files/IO/FileAccess.h"
#include "Linux/Process/Process.h"
#include "Linux/Window/NullWindow.h"
#include "Linux/Window/PlatformWindow.h"
#include "Platform/Console.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/TempFolder.h"

namespace {

// Puts a folder first on PATH (or makes it the whole PATH) for a scope.
class PathScope {
 public:
  // Keeps whether PATH existed apart from its text, because an unset PATH and an empty one are
  // different states and the destructor has to bring back the right one.
  PathScope(const std::string& folder, bool alone) {
    const char* old = std::getenv("PATH");
    m_had = old != nullptr;
    if (old) m_old = old;
    // With no earlier PATH the folder stands alone. Appending a colon and nothing after it would
    // add an empty entry, which a path search reads as the current folder.
    const std::string path = alone || !old ? folder : folder + ":" + m_old;
    setenv("PATH", path.c_str(), 1);
  }
  ~PathScope() {
    if (m_had) {
      setenv("PATH", m_old.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  bool m_had = false;
  std::string m_old;
};

// Gives each test its own program, save and working folders and a bin folder with a recording
// opener. The fixture leaves PATH alone, so a test that expects the opener to start must hold a
// PathScope on bin while it calls.
class UrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File_SetFolders(program.Text(), save.Text(), work.Text());
    // The table is emptied before registering, so rows left by an earlier test do not mix with the
    // ones under test.
    Function_Free();
    InitQuboFunctions();
    // The stand-in opener writes its argument count, its arguments and its folder.
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" \"$PWD\" > \"" + bin.Text() +
                               "opened.tmp\"\nmv \"" + bin.Text() + "opened.tmp\" \"" + bin.Text() + "opened\"\n";
    // The script writes opened.tmp and then renames it to opened. Opened() waits for the final
    // name, so it cannot read a half-written record.
    bin.WriteFile("xdg-open", script);
    // A path search skips files without the execute bit, so the script needs it before any test
    // runs.
    std::filesystem::permissions(bin.Path() / "xdg-open", std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    Function_Free();
    File_SetFolders("", "", "");
    g_ErrorSuppress = false;
    g_ErrorRaised = false;
  }
  // What the stand-in opener recorded ("" when it did not run in time).
  std::string Opened(int waitMs = 5000) {
    // The record is written by another process, so its arrival is polled in 10 ms steps: the
    // default 5000 ms gives up to 500 tries, and Opened(300) gives up after 30.
    for (int i = 0; i < waitMs / 10 && !bin.Exists("opened"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!bin.Exists("opened")) return "";
    std::string text = bin.ReadFile("opened");
    // The record is removed once read, so a second call in the same test waits for its own record
    // and does not read the previous one again.
    std::filesystem::remove(bin.Path() / "opened");
    return text;
  }

  TempFolder program, save, work, bin;
};

}  // namespace

TEST(UrlNormalise, BackslashesTurnAndDoubledSlashesShrinkExceptAfterTheColon) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://a//b", "http://a/b"},
      {"http://a///b////c", "http://a/b/c"},
      {"http:\\\\a\\\\b\\c", "http://a/b/c"},
      {"file:///x", "file://x"},
      {"//a//b", "/a/b"},
      {"https://x.org/?u=http://y//z", "https://x.org/?u=http://y/z"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(OS_NormaliseURL(in), out) << in;
}

TEST_F(UrlTest, ArgumentAndProtocolErrorsAreReported) {
  g_ErrorSuppress = true;
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  } cases[] = {
      {"url_open", {Str("FILE:///x")}, "file URI protocol not support."},
      {"url_open", {Str("file:/etc/passwd")}, "file URI protocol not support."},
      {"url_open", {Str("nosuchfile.html")},
       "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
      {"url_open", {Str("C:\\nosuch\\file.html")},
       "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
      {"url_open", {RValue_MakeReal(5)}, "Illegal argument type"},
      {"url_open_ext", {}, "Illegal argument count"},
      {"Qubo_OpenURL_full", {}, "Illegal argument count"},
  };
  // The loop variable is a non-const reference because the arguments are moved out of the table
  // into the call.
  for (Case& c : cases) {
    g_ErrorRaised = false;
    const RValue r = CallBuiltinReleasing(c.name, std::move(c.args));
    EXPECT_TRUE(g_ErrorRaised) << c.error;
    EXPECT_STREQ(Error_LastReportText(), c.error);
    // These errors answer a real 0, the same value a successful open gives, so the raised flag is
    // what tells them apart. A refused launch answers 1.
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.val, 0.0);
  }
  EXPECT_EQ(Opened(300), "") << "nothing may be opened";
}

TEST_F(UrlTest, UnsafeAddressesAndOtherProtocolsAreRefusedWithoutStartingAnything) {
  PathScope path(bin.Path().string(), false);
  g_ErrorSuppress = true;
  CaptureConsole release(&g_ReleaseConsole);
  // The first five hold a quote or a control character, 0x7f included. The rest have protocols
  // that are not opened; file: without a slash after it lands here and not in the file URI error.
  for (const char* url : {"http://a/\"b", "http://a/b\" --x", "https://a/\nb", "http://a/\tb", "http://a/\x7f",
                          "javascript:alert(1)", "smb://host/share", "ssh://host", "file:etc/passwd", "-x:y"}) {
    g_ErrorRaised = false;
    const RValue r = CallBuiltinReleasing("url_open", {Str(url)});
    EXPECT_TRUE(g_ErrorRaised) << url;
    EXPECT_STREQ(Error_LastReportText(), "Could not launch openUrl");
    EXPECT_EQ(r.val, 1.0) << url;
  }
  // The console text gathers over the whole loop, so both kinds of refusal are looked for in one
  // string.
  EXPECT_NE(release.text.find("OpenURL: Refused an address with a quote or control character."), std::string::npos);
  EXPECT_NE(release.text.find("OpenURL: Refused an address whose protocol is not opened here."), std::string::npos);
  EXPECT_EQ(Opened(300), "");
}

TEST_F(UrlTest, TheOpenerGetsTheAddressAsOneWordInTheWorkingFolder) {
  PathScope path(bin.Path().string(), false);
  // The script's last line is $PWD followed by a newline, so this is the tail of the records
  // compared below.
  const std::string folder = work.Path().string() + "\n";
  // The space, the semicolon and $(x) arrive unchanged and the count is 1, so no shell has split
  // or expanded the address. The doubled slash has been shrunk on the way.
  RValue r = CallBuiltinReleasing("url_open", {Str("http://a//b c;$(x)")});
  EXPECT_EQ(r.val, 0.0);
  EXPECT_EQ(Opened(), "1\nhttp://a/b c;$(x)\n" + folder);

  // The count stays 1, so the target and the options do not reach the opener. HTTPS is accepted in
  // capitals and handed over as written.
  r = CallBuiltinReleasing("url_open_full", {Str("HTTPS://x.org/p"), Str("_blank"), Str("width=10")});
  EXPECT_EQ(r.val, 0.0);
  EXPECT_EQ(Opened(), "1\nHTTPS://x.org/p\n" + folder);

  r = CallBuiltinReleasing("Qubo_OpenURL_ext", {Str("mailto:a@b.org"), Str("_self")});
  EXPECT_EQ(r.val, 0.0);
  EXPECT_EQ(Opened(), "1\nmailto:a@b.org\n" + folder);
}

TEST_F(UrlTest, SavedAndIncludedFilesOpenByName) {
  PathScope path(bin.Path().string(), false);
  // page.html exists in both folders with the save copy expected to win, while only.html must be
  // found in the program folder.
  save.WriteFile("page.html", "<p>saved</p>");
  program.WriteFile("page.html", "<p>included</p>");
  program.WriteFile("only.html", "<p>included</p>");
  const std::string folder = work.Path().string() + "\n";
  EXPECT_EQ(CallBuiltinReleasing("url_open", {Str("page.html")}).val, 0.0);
  // The opener receives a plain absolute path, with no file: protocol in front.
  EXPECT_EQ(Opened(), "1\n" + (save.Path() / "page.html").string() + "\n" + folder);
  EXPECT_EQ(CallBuiltinReleasing("url_open", {Str("only.html")}).val, 0.0);
  EXPECT_EQ(Opened(), "1\n" + (program.Path() / "only.html").string() + "\n" + folder);
}

TEST_F(UrlTest, AMissingOpenerIsAFailure) {
  // The whole PATH is replaced, so an xdg-open installed on the machine cannot be found either.
  PathScope path(work.Path().string(), true);  // no xdg-open there
  g_ErrorSuppress = true;
  CaptureConsole release(&g_ReleaseConsole);
  EXPECT_EQ(CallBuiltinReleasing("url_open", {Str("http://example.org/")}).val, 1.0);
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_STREQ(Error_LastReportText(), "Could not launch openUrl");
  EXPECT_EQ(release.text, "OpenURL: ShellExecute failed.\n");
}

TEST_F(UrlTest, TheDomainIsAlwaysLocalhost) {
  RValue r = CallBuiltinReleasing("url_get_domain", {Str("http://example.org")});
  EXPECT_EQ(TextOf(r), "localhost");
  RValue_Free(&r);
}

TEST(MainWindowBuiltins, ClipboardCaptionHandleAndPriority) {
  // The scope supplies a window backend whose clipboard and caption can be read back directly, so
  // no display is needed.
  NullWindowScope window;
  ASSERT_TRUE(PlatformWindow_Create("", 0, 0, 320, 240, 0));
  Function_Free();
  Function_Misc_Register();
  EXPECT_EQ(CallBuiltinReleasing("clipboard_has_text", {}).val, 0.0);
  RValue r = CallBuiltinReleasing("clipboard_get_text", {});
  EXPECT_EQ(TextOf(r), "");
  RValue_Free(&r);
  EXPECT_EQ(CallBuiltinReleasing("clipboard_set_text", {Str("grüße")}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(CallBuiltinReleasing("clipboard_has_text", {}).val, 1.0);
  r = CallBuiltinReleasing("clipboard_get_text", {});
  EXPECT_EQ(TextOf(r), "grüße");
  RValue_Free(&r);
  // Setting an empty text counts as having no text, so clipboard_has_text goes back to 0.
  CallBuiltinReleasing("clipboard_set_text", {Str("")});
  EXPECT_EQ(CallBuiltinReleasing("clipboard_has_text", {}).val, 0.0);
  EXPECT_EQ(window.backend.clipboard, "");

  CallBuiltinReleasing("set_application_title", {Str("Stock Line")});
  EXPECT_EQ(window.backend.caption, "Stock Line");
  r = CallBuiltinReleasing("window_handle", {});
  EXPECT_EQ(r.Kind(), VALUE_PTR);
  EXPECT_EQ(r.ptr, static_cast<void*>(PlatformWindow_Handle()));
  EXPECT_EQ(CallBuiltinReleasing("window_device", {}).Kind(), VALUE_PTR);
  PlatformWindow_Destroy();
  Function_Free();

  // Levels 3 to -3 run from nice -20 to 19, a lower nice value meaning more processor time. Levels
  // outside that range, here 7 and -9, give the neutral 0.
  const std::pair<int, int> levels[] = {{3, -20}, {2, -10}, {1, -5}, {0, 0}, {7, 0}, {-1, 5}, {-2, 10}, {-3, 19}, {-9, 0}};
  for (const auto& [level, nice] : levels) EXPECT_EQ(Process_PriorityNice(level), nice) << level;
}
