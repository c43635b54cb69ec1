// The system queries of the platform family: the language table and the
// locale behind it, the region, the device information map and its hashed
// identifier, the kernel version and the fixed answers.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ValueTestUtil.h"
#include "Files/Function/Function_Families.h"
#include "Files/Base/DeviceId.h"
#include "Files/Function/Qubo_OS.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/Variable/Variable_System.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/MachineId.h"
#include "support/BuiltinCall.h"

namespace {

// Sets the locale variables for a test and puts the old values back.
class LocaleScope {
 public:
  // A null argument removes the variable, while "" sets it to an empty text; the two are different
  // states of the environment.
  LocaleScope(const char* all, const char* messages, const char* lang) {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char* values[] = {all, messages, lang};
    for (int i = 0; i < 3; ++i) {
      const char* old = std::getenv(names[i]);
      // The old value is copied because setenv may invalidate the pointer from getenv. An empty
      // optional records that the variable was not set at all, so that it is removed again and not
      // left as "".
      m_saved.push_back(old ? std::optional<std::string>(old) : std::nullopt);
      if (values[i]) {
        setenv(names[i], values[i], 1);
      } else {
        unsetenv(names[i]);
      }
    }
  }
  // The names must stand in the same order as in the constructor, since m_saved is matched to them
  // by index. The environment belongs to the whole process, so a value left behind would reach
  // later tests.
  ~LocaleScope() {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i) {
      if (m_saved[i]) {
        setenv(names[i], m_saved[i]->c_str(), 1);
      } else {
        unsetenv(names[i]);
      }
    }
  }

 private:
  std::vector<std::optional<std::string>> m_saved;
};

class QuboOSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Free();
    InitQuboFunctions();
  }
  void TearDown() override {
    Function_Free();
    // Also frees the information map when a failed assertion leaves its test before the map is
    // destroyed.
    DS_FreeAll();
  }
  // Takes over the value: the text is copied out before the value is freed. A result that is not a
  // string gives "<not text>", so the comparison fails with a readable message and no null pointer
  // is read.
  static std::string Text(RValue v) {
    std::string s = v.Kind() == VALUE_STRING && v.pRefString->m_pString ? v.pRefString->m_pString : "<not text>";
    RValue_Free(&v);
    return s;
  }
};

}  // namespace

TEST(OSLanguage, TheFirstRowOfAnIdentifierGivesItsCode) {
  // The identifiers 0x00, 0x29 and 0x3FF give "--", the answer for no language. The others give
  // the code of the first row that carries them.
  const std::pair<uint32_t, const char*> cases[] = {
      {0x06, "da"},  {0x2e, "dsb"}, {0x03, "ca"}, {0x09, "en"}, {0x36, "af"},
      {0x6a, "yo"},  {0x14, "no"},  {0x00, "--"}, {0x29, "--"}, {0x3FF, "--"},
  };
  for (const auto& [id, code] : cases) EXPECT_STREQ(OS_LanguageCodeOf(id), code) << std::hex << id;
}

TEST(OSLanguage, LocaleNamesFindTheirIdentifierAndCountry) {
  struct Case {
    const char* locale;
    const char* language;
    const char* region;
  } cases[] = {
      {"da_DK.UTF-8", "da", "DK"}, {"hsb_DE.UTF-8", "dsb", "DE"}, {"nb_NO.UTF-8", "no", "NO"},
      {"sr_RS@latin", "hr", "RS"}, {"en_US", "en", "US"},          {"de", "de", ""},
      {"fil_PH", "fil", "PH"},     {"C", "--", ""},                {"POSIX", "--", ""},
      {"C.UTF-8", "--", ""},       {"", "--", ""},                 {"zz_ZZ", "--", "ZZ"},
      {"en_USA", "en", ""},        {"abcdefghijk_XY", "--", "XY"},
  };
  for (const Case& c : cases) {
    const int32_t id = OS_LanguageIdOfLocale(c.locale);
    // The negative result for an unknown name is tested before the cast, which would turn -1 into
    // a huge identifier.
    EXPECT_STREQ(id < 0 ? "--" : OS_LanguageCodeOf(uint32_t(id)), c.language) << c.locale;
    EXPECT_EQ(OS_RegionOfLocale(c.locale), c.region) << c.locale;
  }
  EXPECT_EQ(OS_LanguageIdOfLocale(nullptr), -1);
  EXPECT_EQ(OS_RegionOfLocale(nullptr), "");
}

TEST_F(QuboOSTest, LanguageAndRegionFollowTheLocaleVariablesInOrder) {
  {
    // The three variables name different languages, so the answer shows which one was read. Here
    // LC_ALL wins, and in the next block, where it is removed, LC_MESSAGES wins over LANG.
    LocaleScope locale("da_DK.UTF-8", "fr_FR.UTF-8", "en_GB.UTF-8");
    EXPECT_EQ(Text(CallBuiltinReleasing("os_get_language")), "da");
    EXPECT_EQ(Text(CallBuiltinReleasing("os_get_region")), "DK");
  }
  {
    LocaleScope locale(nullptr, "fr_CA.UTF-8", "en_GB.UTF-8");
    EXPECT_EQ(Text(CallBuiltinReleasing("os_get_language")), "fr");
    EXPECT_EQ(Text(CallBuiltinReleasing("os_get_region")), "CA");
  }
  {
    LocaleScope locale("", nullptr, "C");
    EXPECT_EQ(Text(CallBuiltinReleasing("os_get_language")), "--");
    EXPECT_EQ(Text(CallBuiltinReleasing("os_get_region")), "");
  }
}

TEST(OSDeviceId, TheIdentifierIsAKeyedHashOfTheMachineId) {
  // Room for 40 hexadecimal digits, the length of a SHA-1 digest, and the closing zero. The
  // machine id acts as the key: the first one has 32 characters and fits the 64-byte block, while
  // the 70 characters below do not.
  char out[41];
  OS_DeviceIdFrom("3d1219c7c4c5404aaa1f6d2a48adfda4", out);
  EXPECT_STREQ(out, "1d75bea86fe7cfac205352b22fc35e4b40a978ae");
  // A key longer than a block is hashed first.
  OS_DeviceIdFrom(std::string(70, 'k').c_str(), out);
  EXPECT_STREQ(out, "7112f2d326b6e245354c334fef40abeff369498a");
}

TEST_F(QuboOSTest, TheInfoMapHoldsTheDeviceEntriesAndAHashedUdid) {
  RValue r = CallBuiltinReleasing("os_get_info");
  ASSERT_EQ(r.Kind(), VALUE_REAL);
  // The result is the index of a new map, which the caller owns; the last line of the test
  // destroys it.
  const int32_t index = int32_t(r.val);
  CDS_Map* map = DsMap_Get(index);
  ASSERT_NE(map, nullptr);
  const char* keys[] = {"video_adapter_description",
                        "video_adapter_vendorid",
                        "video_adapter_deviceid",
                        "video_adapter_subsysid",
                        "video_adapter_revision",
                        "video_adapter_dedicatedvideomemory",
                        "video_adapter_dedicatedsystemmemory",
                        "video_adapter_sharedsystemmemory",
                        "video_d3d11_device",
                        "video_d3d11_context",
                        "video_d3d11_swapchain",
                        "udid"};
  // Twelve entries together with the twelve names found below mean that the map holds nothing
  // else.
  EXPECT_EQ(map->Size(), 12);
  for (const char* key : keys) EXPECT_NE(map->FindText(key), nullptr) << key;
  EXPECT_EQ(map->FindText("video_d3d11_device")->value.Kind(), VALUE_PTR);
  EXPECT_EQ(map->FindText("video_adapter_description")->value.Kind(), VALUE_STRING);

  const RValue& udid = map->FindText("udid")->value;
  ASSERT_EQ(udid.Kind(), VALUE_STRING);
  const std::string text = udid.pRefString->m_pString;
  // Whether the machine id can be read depends on the system running the test, so both outcomes
  // are accepted. When it can, the entry must be its hash and must not contain the id itself.
  char raw[MACHINE_ID_SIZE];
  if (MachineId_Read(raw)) {
    char expected[41];
    OS_DeviceIdFrom(raw, expected);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find(raw), std::string::npos);
  } else {
    EXPECT_EQ(text, "NOT SUPPORTED");
  }
  DsMap_Destroy(index);
}

TEST_F(QuboOSTest, FixedAnswersAndTheKernelVersion) {
  const std::pair<const char*, double> fixed[] = {
      {"Qubo_GetPlatform", 0},   {"Qubo_GetDevice", -1},       {"Qubo_GetCPUDetails", 0}, {"Qubo_GetSessionKey", 0},
      {"code_is_compiled", 1},   {"display_get_dpi_x", 96},    {"display_get_dpi_y", 96}, {"device_get_tilt_x", 0},
      {"device_get_tilt_z", 0},  {"device_is_keypad_open", 0}, {"Qubo_IsKeypadOpen", 0},
  };
  for (const auto& [name, value] : fixed) {
    const RValue r = CallBuiltinReleasing(name);
    ASSERT_EQ(r.Kind(), VALUE_REAL) << name;
    EXPECT_EQ(r.val, value) << name;
  }
  for (const char* name : {"os_request_permission", "os_check_permission", "os_lock_orientation"})
    for (double arg : {1.0, 0.0, -3.0}) {
      // Neither a positive, a zero nor a negative argument changes the answer, and the
      // permission's name as a text below gives the same 0.
      const RValue r = CallBuiltinReleasing(name, {RValue_MakeReal(arg)});
      EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
      EXPECT_EQ(r.val, 0.0) << name;
    }
  EXPECT_EQ(CallBuiltinReleasing("os_check_permission", {Str("android.permission.CAMERA")}).val, 0.0);
  EXPECT_EQ(Text(CallBuiltinReleasing("os_get_config")), "Default");
  EXPECT_EQ(Text(CallBuiltinReleasing("Qubo_GetConfig")), "Default");
  EXPECT_EQ(CallBuiltinReleasing("os_powersave_enable", {RValue_MakeReal(1)}).Kind(), VALUE_UNDEFINED);
  const double network = CallBuiltinReleasing("os_is_network_connected").val;
  // The state of the network differs between machines, so only the range of the answer is checked.
  EXPECT_TRUE(network == 0 || network == 1);

  const double t0 = CallBuiltinReleasing("get_timer").val;
  const double t1 = CallBuiltinReleasing("Qubo_GetTimer").val;
  // Both spellings must read the same clock. Equal values are allowed because the two calls may
  // fall into the same tick.
  EXPECT_LE(t0, t1);

  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  int major = 0, minor = 0;
  ASSERT_EQ(std::sscanf(names.release, "%d.%d", &major, &minor), 2);
  // The major number goes into the high 16 bits and the minor into the low ones: a release of 6.8
  // gives 6 * 65536 + 8 = 393224. Text after the second number is ignored by the scan.
  EXPECT_EQ(OS_GetVersion(), major * 65536 + minor);
}
