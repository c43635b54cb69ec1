// Code entries of a game without compiled functions run their bytecode from
// the code chunk, in the old (remapped on load) and the new format.
#include "Files/Code/Code.h"
#include "Files/Code/Error.h"
#include "tests/Files/Runner/DataFile_Support.h"
#include "tools/datafile/Assembler.h"

using namespace datafile;
using namespace datafile_test;

namespace {

void Header(DataFileWriter& w, uint8_t version) {
  HeaderInfo h;
  h.bytecodeVersion = version;
  w.Header(h);
}

double RunEntry(int32_t index) {
  CCode code(index, false);
  EXPECT_NE(code.m_pVM, nullptr);
  RValue result;
  RValue_SetUndefined(&result);
  Code_Execute(nullptr, nullptr, &code, &result, 0);
  return result.Kind() == VALUE_REAL ? result.val : -1;
}

}  // namespace

TEST_F(GameDataTest, BytecodeEntriesRunInBothFormats) {
  {
    // Old encoding: push, add (0x08), conv (0x03) and ret (0x1D) before the remap.
    DataFileWriter w;
    Header(w, 14);
    w.Code().Add("tsl_Object_a_Step_0", {0xC0020000u, 2, 0xC0020000u, 3, 0x08220000u, 0x03520000u, 0x9D050000u});
    ASSERT_TRUE(Load(w.Build()));
    EXPECT_EQ(RunEntry(0), 5);
  }
  {
    DataFileWriter w;
    Header(w, 15);
    w.Code().Add("tsl_Object_a_Step_0", Assemble("push.i 2\n push.i 3\n mul.i.i\n conv.i.v\n ret.v"));
    ASSERT_TRUE(Load(w.Build()));
    EXPECT_EQ(RunEntry(0), 6);
    // Past the code table there is no bytecode.
    CCode none(5, false);
    EXPECT_EQ(none.m_pVM, nullptr);
  }
}
