// The platform family's digest, Base64 and service built-ins, and the
// built-ins of other platforms' services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Error.h"
#include "Files/Code/Function.h"
#include "Files/Code/ValueTestUtil.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Qubo_Digest.h"
#include "Files/Function/Qubo_Functions.h"
#include "Files/Function/Qubo_Achievements.h"
#include "Files/IO/FileAccess.h"
#include "Files/Support/Support_Async.h"
#include "Platform/Console.h"
#include "Platform/Md5.h"
#include "Platform/Sha1.h"
#include "support/BuiltinCall.h"
#include "support/CaptureConsole.h"
#include "support/TempFolder.h"

namespace {

// Calls go through the function table by name, and what comes back is judged by its value, by the
// error it raised or by the console line it wrote. Errors are suppressed for the whole fixture, so
// a failed argument check sets g_ErrorRaised and the test carries on. Results pass through Keep,
// which holds them until the teardown frees them, so a test can read a string result freely. Two
// temporary folders serve the file built-ins, one for saved files and one for files shipped with
// the program.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File_SetFolders(program.Text(), save.Text(), program.Text());
    Function_Free();
    Achievement_FreeAll();
    InitQuboFunctions();
    InitPushFunctions();
    InitLiveTileFunctions();
    g_ErrorSuppress = true;
    g_ErrorRaised = false;
  }
  void TearDown() override {
    // The list is static and outlives the fixture. It has to be cleared after the values are
    // freed, or the next teardown would free them a second time.
    for (RValue& r : Kept()) RValue_Free(&r);
    Kept().clear();
    Function_Free();
    Achievement_FreeAll();
    File_SetFolders("", "", "");
    g_ErrorSuppress = false;
    g_ErrorRaised = false;
  }
  // The result, kept to be freed after the test.
  static RValue Keep(RValue result) {
    Kept().push_back(result);
    return result;
  }
  // A static inside the function lets the static helpers reach the list without a fixture object.
  static std::vector<RValue>& Kept() {
    static std::vector<RValue> kept;
    return kept;
  }
  static RValue R(double d) { return RValue_MakeReal(d); }
  static std::string Text(const char* name, const char* arg) { return TextOf(Keep(CallBuiltinReleasing(name, {Str(arg)}))); }
  // The error the call raised ("" for none).
  static std::string ErrorOf(const char* name, std::vector<RValue> args) {
    // The flag is cleared first because the text of the last report may stem from an earlier call.
    // Only the flag decides whether that text belongs to this one.
    g_ErrorRaised = false;
    Keep(CallBuiltinReleasing(name, std::move(args)));
    return g_ErrorRaised ? Error_LastReportText() : "";
  }
  static std::string Md5Hex(const std::string& bytes) {
    MD5_CTX c;
    MD5Init(&c);
    MD5Update(&c, bytes.data(), uint32_t(bytes.size()));
    MD5Final(&c);
    // Room for 32 hexadecimal digits and the closing zero.
    char out[33];
    MD5_ToHex(&c, out);
    return out;
  }

  TempFolder program, save;
};

TEST_F(ServicesTest, DigestsOfTexts) {
  EXPECT_EQ(Text("md5_string_utf8", "abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Text("md5_string_utf8", ""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Text("sha1_string_utf8", "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Text("sha1_string_utf8", ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // The text is hashed as 16-bit units, low byte first and without a closing zero, so "abc"
  // becomes six bytes. The length is given because a plain literal would end at its first zero
  // byte.
  EXPECT_EQ(Text("md5_string_unicode", "abc"), Md5Hex(std::string("a\0b\0c\0", 6)));
  // The character U+1F600 does not fit one unit: its low half F600 becomes the bytes 00 F6, and
  // its high half 0001 becomes 01 00.
  EXPECT_EQ(Text("md5_string_unicode", "\xF0\x9F\x98\x80"), Md5Hex(std::string("\x00\xF6\x01\x00", 4)));
  char out[41];
  SHA1_HexDigest("a\0b\0c\0", 6, out);
  EXPECT_EQ(Text("sha1_string_unicode", "abc"), out);
  // A number is hashed as its text.
  EXPECT_EQ(TextOf(Keep(CallBuiltinReleasing("md5_string_utf8", {R(12)}))), Md5Hex("12"));
}

TEST_F(ServicesTest, UnicodeUnitsAreNotSurrogatePairs) {
  uint16_t units[16];
  // One unit each for the first two characters and two for U+1F600 make 4. The units of the last
  // are the plain halves F600 and 0001, where UTF-16 would have D83D and DE00. The zero after them
  // is written but not counted.
  EXPECT_EQ(Digest_ToUnicodeUnits("a\xC3\xA9\xF0\x9F\x98\x80", units), 4);
  EXPECT_EQ(units[0], 0x61);
  EXPECT_EQ(units[1], 0xE9);
  EXPECT_EQ(units[2], 0xF600);
  EXPECT_EQ(units[3], 0x0001);
  EXPECT_EQ(units[4], 0);
}

TEST_F(ServicesTest, DigestsOfFiles) {
  std::string bytes;
  // The pattern runs through all byte values, zero included, so a digest that treated the file as
  // text would stop early.
  for (int i = 0; i < 5000; ++i) bytes.push_back(char(i * 7 + 3));
  save.WriteFile("big.bin", bytes);  // read in chunks of 2048, 2048 and 904
  // This file exists only in the program folder, which shows that the lookup does not end at the
  // save folder.
  program.WriteFile("bundled.bin", "bundle");
  EXPECT_EQ(Text("md5_file", "big.bin"), Md5Hex(bytes));
  char out[41];
  SHA1_HexDigest(bytes.data(), uint32_t(bytes.size()), out);
  EXPECT_EQ(Text("sha1_file", "big.bin"), out);
  EXPECT_EQ(Text("md5_file", "bundled.bin"), Md5Hex("bundle"));
  // A missing file gives an empty text, not the digest of empty input, which starts with d41d8cd9.
  EXPECT_EQ(Text("md5_file", "missing.bin"), "");
  EXPECT_EQ(Text("sha1_file", "missing.bin"), "");
}

TEST_F(ServicesTest, Base64) {
  EXPECT_EQ(Text("base64_encode", "hello"), "aGVsbG8=");
  EXPECT_EQ(Text("base64_encode", ""), "");
  EXPECT_EQ(Text("base64_decode", "aGVsbG8="), "hello");
  EXPECT_EQ(Text("base64_decode", "YQBi"), "a");  // "a\0b": up to the zero byte
  // Decoding stops at the first character outside the alphabet, and the missing padding does no
  // harm: "aGk" alone gives "hi".
  EXPECT_EQ(Text("base64_decode", "aGk!garbage"), "hi");
  // Lengths from 1 to 5 bytes cover the three padding cases: "a" needs two signs, "ab" one and
  // "abc" none.
  for (const char* s : {"a", "ab", "abc", "abcd", "abcde", "\xC3\xA9t\xC3\xA9"})
    EXPECT_EQ(Text("base64_decode", Text("base64_encode", s).c_str()), s);
}

TEST_F(ServicesTest, ArgumentChecksOfTheServices) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"achievement_post", {Str("a"), R(50)}, ""});
  cases.push_back({"achievement_post", {R(1), R(50)}, "Illegal argument type"});
  cases.push_back({"achievement_post", {Str("a"), Str("b")}, "Illegal argument type"});
  cases.push_back({"achievement_post", {Str("a")}, "Illegal argument count"});
  cases.push_back({"achievement_post_score", {Str("board"), R(10)}, ""});
  // Slots run from 0 to 4: 5 and -1 lie just outside, and 4 below is still accepted.
  cases.push_back({"ads_disable", {R(5)}, "Illegal advertising slot number"});
  cases.push_back({"ads_disable", {R(-1)}, "Illegal advertising slot number"});
  cases.push_back({"ads_disable", {R(4)}, ""});
  cases.push_back({"Qubo_DisableAds", {}, ""});
  // The slot is the third argument here, so the 7 is refused and not one of the zeros.
  cases.push_back({"ads_move", {R(0), R(0), R(7)}, "Illegal advertising slot number"});
  cases.push_back({"ads_get_display_width", {R(9)}, "Illegal advertising slot number"});
  // After the event name the arguments are read in pairs of a string and a number. The next case
  // has the pair the wrong way round.
  cases.push_back({"analytics_event_ext", {Str("e"), Str("k"), R(1)}, ""});
  cases.push_back({"analytics_event_ext",
                   {Str("e"), R(1), Str("k")},
                   "malformed analytics parameter must be string, number pair"});
  cases.push_back({"analytics_event_ext", {Str("e"), R(1)}, ""});  // one more argument: nothing checked
  cases.push_back({"analytics_event_ext", {Str("e"), Str("k"), R(1), Str("x")}, ""});  // unpaired last ignored
  cases.push_back({"analytics_event_ext", {}, ""});
  cases.push_back({"cloud_string_save", {Str("data")}, "Illegal argument count"});
  cases.push_back({"cloud_string_save", {R(1), R(2)}, "Illegal argument type"});
  // The arguments are moved out because the call releases them; a case can therefore run only
  // once.
  for (Case& c : cases) EXPECT_EQ(ErrorOf(c.name, std::move(c.args)), c.error) << c.name;
}

TEST_F(ServicesTest, FixedResults) {
  EXPECT_EQ(Keep(CallBuiltinReleasing("achievement_post", {Str("a"), R(50)})).val, 0.0);
  EXPECT_EQ(Keep(CallBuiltinReleasing("ads_disable", {R(4)})).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Keep(CallBuiltinReleasing("achievement_available", {})).val, 0.0);
  EXPECT_EQ(TextOf(Keep(CallBuiltinReleasing("openfeint_accept_challenge", {}))), "");
  EXPECT_EQ(TextOf(Keep(CallBuiltinReleasing("extension_stubfunc_string", {}))), "");
  EXPECT_EQ(Keep(CallBuiltinReleasing("extension_stubfunc_real", {})).val, 0.0);
  EXPECT_EQ(Keep(CallBuiltinReleasing("push_get_application_badge_number", {})).val, -1.0);
  // The cloud answers with the id the next request will get.
  const double next = Keep(CallBuiltinReleasing("cloud_string_save", {Str("data"), Str("desc")})).val;
  // The call only looks at the next request id and does not use it up, so peeking afterwards shows
  // the same number, and taking it yields that number once more.
  EXPECT_EQ(next, double(Http_PeekRequestId()));
  EXPECT_EQ(Http_TakeRequestId(), int32_t(next));
}

TEST_F(ServicesTest, CloudFileSaveNeedsTheFile) {
  CaptureConsole release(&g_ReleaseConsole);
  // A file that cannot be opened gives 0 and a console line, but no request id.
  EXPECT_EQ(Keep(CallBuiltinReleasing("cloud_file_save", {Str("none.sav"), Str("d")})).val, 0.0);
  EXPECT_EQ(release.text, "ERROR!!! :: Failed to open file: none.sav\n");
  save.WriteFile("game.sav", "progress");
  EXPECT_EQ(Keep(CallBuiltinReleasing("cloud_file_save", {Str("game.sav"), Str("d")})).val, double(Http_PeekRequestId()));
}

TEST_F(ServicesTest, ConsoleLinesOfTheStubs) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* line;
    // Tells whether the call also raises an error beside its console line.
    bool errors;
  };
  std::vector<Case> cases;
  cases.push_back({"winphone_tile_title", {Str("t")}, "Windows Phone functionality not supported on this platform\n",
                   false});
  // An argument of the wrong type gets the usage line alone, with no error raised.
  cases.push_back({"winphone_tile_back_image", {R(1)}, "incorrect arguments to winphone_tile_back_image( filename )\n",
                   false});
  cases.push_back({"winphone_tile_back_content", {}, "incorrect arguments to winphone_tile_back_content( content )\n",
                   false});
  // Ten names are one more than the nine allowed. This is the one case here that both prints the
  // usage line and raises an error.
  std::vector<RValue> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(Str("f"));
  cases.push_back({"winphone_tile_cycle_images", std::move(ten),
                   "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n",
                   true});
  cases.push_back({"winphone_tile_cycle_images", {Str("a"), Str("b")},
                   "Windows Phone functionality not supported on this platform\n", false});
  cases.push_back({"win8_share_url", {Str("a"), Str("b"), Str("c")}, "Windows8 functionality not supported\n", false});
  cases.push_back({"uwp_appbar_enable", {R(1)}, "Windows UWP functionality not supported\n", false});
  cases.push_back({"push_local_notification", {R(0), R(0), Str("t"), Str("m")},
                   "Push notification functionality not supported on this platform\n", false});
  cases.push_back({"push_cancel_local_notification", {R(1)}, "", false});
  for (Case& c : cases) {
    // A new capture for each case keeps the text of one call apart from the next.
    CaptureConsole release(&g_ReleaseConsole);
    g_ErrorRaised = false;
    Keep(CallBuiltinReleasing(c.name, std::move(c.args)));
    EXPECT_EQ(release.text, c.line) << c.name;
    EXPECT_EQ(g_ErrorRaised, c.errors) << c.name;
    if (c.errors) {
      EXPECT_STREQ(Error_LastReportText(), "Illegal argument count");
    }
  }
  CaptureConsole debug(&g_DebugConsole);
  const RValue r = Keep(CallBuiltinReleasing("iap_status", {}));
  EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
  // Searching backwards from position 0 can match only at the start, so this is a test of the
  // prefix; the rest of the line is left open apart from its line break.
  EXPECT_EQ(debug.text.rfind("IAP routine has been deprecated. Please see Helpdesk for more details. ", 0), 0u);
  EXPECT_EQ(debug.text.back(), '\n');
}

TEST_F(ServicesTest, TheStubFamiliesRegisterEveryName) {
  // Receives the index of the row found; the test looks only at whether the name is known.
  int32_t id = -1;
  for (const char* name : {"win8_livetile_notification_end", "uwp_device_touchscreen_available",
                           "push_set_application_badge_number", "iap_files_purchased", "iap_activate"})
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
}

}  // namespace
