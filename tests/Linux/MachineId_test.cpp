// The machine id reader: the first line of the file, trimmed, bounded.
#include <gtest/gtest.h>

#include <string>

#include "Linux/MachineId.h"
#include "support/TempFolder.h"

namespace {

// Writes each sample to a scratch file and checks both the result and the text MachineId_ReadFrom
// leaves in the buffer.
TEST(MachineId, ReadsTheFirstLineOfTheFile) {
  TempFolder folder;
  const struct {
    std::string content;
    bool ok;
    std::string id;
  } cases[] = {
      {"3d1219c7c4c5404aaa1f6d2a48adfda4\n", true, "3d1219c7c4c5404aaa1f6d2a48adfda4"},
      {"  abc \r\nsecond line\n", true, "abc"},
      {"", false, ""},
      {"\n\n", false, ""},
      {std::string(5000, 'f'), true, std::string(MACHINE_ID_SIZE - 1, 'f')},
  };
  for (const auto& c : cases) {
    folder.WriteFile("machine-id", c.content);
    char out[MACHINE_ID_SIZE];
    EXPECT_EQ(MachineId_ReadFrom((folder.Text() + "machine-id").c_str(), out), c.ok);
    // Checked on failure too, when the text must be empty. The 5000-character line is cut to
    // MACHINE_ID_SIZE - 1, which leaves room for the terminator.
    EXPECT_EQ(out, c.id);
  }
  char out[MACHINE_ID_SIZE];
  EXPECT_FALSE(MachineId_ReadFrom((folder.Text() + "absent").c_str(), out));
  EXPECT_STREQ(out, "");
}

}  // namespace
