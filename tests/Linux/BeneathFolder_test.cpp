// Opening below a folder, for both back ends: what is refused, whole-file
// replacement, and a folder swapped for a link while files are written.
#include "Linux/BeneathFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::vector<const BeneathOpener*> Openers() {
  std::vector<const BeneathOpener*> out{&Beneath_Walk()};
  if (Beneath_KernelHasOpenat2()) out.push_back(&Beneath_Openat2());
  return out;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

class Beneath : public ::testing::Test {
 protected:
  void SetUp() override {
    root.WriteFile("a/b/file.txt", "inside");
    outside.WriteFile("secret.txt", "secret");
    fs::create_directory_symlink(outside.Path(), root.Path() / "out");
    fs::create_symlink(outside.Path() / "secret.txt", root.Path() / "a/secret.txt");
    fs::create_directory_symlink(root.Path() / "a/b", root.Path() / "alias");
    fs::create_symlink("b/file.txt", root.Path() / "a/relative.txt");
    fs::create_symlink(outside.Path() / "made.txt", root.Path() / "dangling.txt");
    rootFd = Beneath_OpenRoot(root.Text().c_str());
    ASSERT_GE(rootFd, 0);
  }
  void TearDown() override { close(rootFd); }
  std::string Read(const BeneathOpener& opener, const char* name) {
    const int fd = opener.Open(rootFd, name, O_RDONLY, 0);
    if (fd < 0) return "errno " + std::to_string(errno);
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    return std::string(buf, n > 0 ? size_t(n) : 0);
  }

  TempFolder root, outside;
  int rootFd = -1;
};

TEST_F(Beneath, BothBackEndsRefuseLinksAndEscapesAlike) {
  const std::string eloop = "errno " + std::to_string(ELOOP), exdev = "errno " + std::to_string(EXDEV);
  struct Case {
    const char* name;
    std::string want;
  } cases[] = {
      {"a/b/file.txt", "inside"},
      {"./a//b/./file.txt", "inside"},
      {"out/secret.txt", eloop},    // a folder link to the outside
      {"a/secret.txt", eloop},      // a file link to the outside
      {"alias/file.txt", eloop},    // a link that stays inside is refused too
      {"a/relative.txt", eloop},
      {"a/../a/b/file.txt", exdev},  // no ".." at all
      {"../x", exdev},
      {"/etc/hostname", exdev},
  };
  for (const BeneathOpener* opener : Openers()) {
    for (const Case& c : cases) EXPECT_EQ(Read(*opener, c.name), c.want) << opener->Name() << " " << c.name;
    // Creating through a link to nothing makes nothing at its target.
    EXPECT_LT(opener->Open(rootFd, "dangling.txt", O_WRONLY | O_CREAT, 0644), 0) << opener->Name();
    EXPECT_LT(opener->Open(rootFd, "out/new.txt", O_WRONLY | O_CREAT, 0644), 0) << opener->Name();
    // O_PATH opens refuse a link at the end as well.
    EXPECT_LT(opener->Open(rootFd, "a/secret.txt", O_PATH, 0), 0) << opener->Name();
    // The empty name is the folder itself.
    const int self = opener->Open(rootFd, "", O_RDONLY | O_DIRECTORY, 0);
    EXPECT_GE(self, 0) << opener->Name();
    if (self >= 0) close(self);
  }
  EXPECT_EQ(Names(outside.Path()), std::set<std::string>{"secret.txt"});
}

TEST_F(Beneath, ReplacingAFileMakesItsFoldersKeepsItsModeAndLeavesNothingElse) {
  for (const BeneathOpener* opener : Openers()) {
    SCOPED_TRACE(opener->Name());
    ASSERT_EQ(Beneath_ReplaceFile(*opener, rootFd, "new/deep/one.txt", "first", 5), 0);
    EXPECT_EQ(root.ReadFile("new/deep/one.txt"), "first");
    chmod((root.Path() / "new/deep/one.txt").c_str(), 0600);
    ASSERT_EQ(Beneath_ReplaceFile(*opener, rootFd, "new/deep/one.txt", "", 0), 0);
    EXPECT_EQ(root.ReadFile("new/deep/one.txt"), "");
    struct stat st;
    ASSERT_EQ(stat((root.Path() / "new/deep/one.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Names(root.Path() / "new/deep"), std::set<std::string>{"one.txt"});

    // Links are refused and left as they were; so are folders and escapes.
    EXPECT_EQ(Beneath_ReplaceFile(*opener, rootFd, "a/secret.txt", "x", 1), ELOOP);
    EXPECT_EQ(Beneath_ReplaceFile(*opener, rootFd, "dangling.txt", "x", 1), ELOOP);
    EXPECT_EQ(Beneath_ReplaceFile(*opener, rootFd, "out/sub/x.txt", "x", 1), ELOOP);
    EXPECT_EQ(Beneath_ReplaceFile(*opener, rootFd, "alias/file.txt", "x", 1), ELOOP);
    EXPECT_EQ(Beneath_ReplaceFile(*opener, rootFd, "a", "x", 1), EISDIR);
    EXPECT_EQ(Beneath_ReplaceFile(*opener, rootFd, "a/", "x", 1), EISDIR);
    EXPECT_EQ(Beneath_ReplaceFile(*opener, rootFd, "../x.txt", "x", 1), EXDEV);
    EXPECT_TRUE(fs::is_symlink(root.Path() / "a/secret.txt"));
    EXPECT_EQ(root.ReadFile("a/b/file.txt"), "inside");

    // Moving a file: a link at either end, or on the way, is refused.
    root.WriteFile("m/from.txt", "moved");
    EXPECT_EQ(Beneath_RenameFile(*opener, rootFd, "m/from.txt", rootFd, "m/to/dest.txt"), 0);
    EXPECT_EQ(root.ReadFile("m/to/dest.txt"), "moved");
    EXPECT_EQ(Beneath_RenameFile(*opener, rootFd, "m/to/dest.txt", rootFd, "out/dest.txt"), ELOOP);
    EXPECT_EQ(Beneath_RenameFile(*opener, rootFd, "m/to/dest.txt", rootFd, "a/secret.txt"), ELOOP);
    EXPECT_EQ(Beneath_RenameFile(*opener, rootFd, "a/secret.txt", rootFd, "m/stolen.txt"), ELOOP);
    EXPECT_EQ(Beneath_RenameFile(*opener, rootFd, "out/secret.txt", rootFd, "m/stolen.txt"), ELOOP);
    EXPECT_FALSE(root.Exists("m/stolen.txt"));
    fs::remove_all(root.Path() / "m");

    EXPECT_EQ(Beneath_RemoveFile(*opener, rootFd, "a/secret.txt"), EPERM);
    EXPECT_EQ(Beneath_RemoveFile(*opener, rootFd, "out/secret.txt"), ELOOP);
    EXPECT_EQ(Beneath_RemoveFile(*opener, rootFd, "new/deep/one.txt"), 0);
    EXPECT_FALSE(root.Exists("new/deep/one.txt"));
  }
  EXPECT_EQ(Names(outside.Path()), std::set<std::string>{"secret.txt"});
  EXPECT_EQ(outside.ReadFile("secret.txt"), "secret");
}

TEST_F(Beneath, AWriteThatFailsKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const std::string old(1000, 'o');
  const std::string bigger(64 * 1024, 'n');
  for (const BeneathOpener* opener : Openers()) {
    SCOPED_TRACE(opener->Name());
    root.WriteFile("slot/save.dat", old);
    int error = 0;
    {
      const FileSizeLimit full(16 * 1024);
      error = Beneath_ReplaceFile(*opener, rootFd, "slot/save.dat", bigger.data(), bigger.size());
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(root.ReadFile("slot/save.dat"), old);
    EXPECT_EQ(Names(root.Path() / "slot"), std::set<std::string>{"save.dat"});
  }
}

// Temporary files a killed process left between naming its file and renaming
// it go, at any depth; other files stay, and nothing is reached through a link.
TEST_F(Beneath, StaleTemporaryFilesAreRemovedAndNothingElse) {
  const char* const stale[] = {".save-0123456789ab.tmp", "a/.save-a1b2c3d4e5f6.tmp", "a/b/.save-ffffffffffff.tmp"};
  const char* const kept[] = {".save-0123456789a.tmp", ".save-0123456789abc.tmp", ".save-0123456789xz.tmp",
                              "save-0123456789ab.tmp", ".save-0123456789ab.dat", "a/b/file.txt"};
  for (const char* name : stale) root.WriteFile(name, "whole copy");
  for (const char* name : kept) root.WriteFile(name, "kept");
  outside.WriteFile(".save-0123456789ab.tmp", "outside");
  fs::create_directories(root.Path() / "a/.save-0123456789ab.tmp.d");
  EXPECT_EQ(Beneath_RemoveStaleTemporaries(rootFd), 3);
  for (const char* name : stale) EXPECT_FALSE(root.Exists(name)) << name;
  for (const char* name : kept) EXPECT_TRUE(root.Exists(name)) << name;
  EXPECT_EQ(outside.ReadFile(".save-0123456789ab.tmp"), "outside");  // reached only through the link "out"
  EXPECT_TRUE(fs::is_symlink(root.Path() / "a/secret.txt"));
  EXPECT_EQ(Beneath_RemoveStaleTemporaries(rootFd), 0);
}

// A thread swaps a folder of the root with a link to the outside, back and
// forth, while files are written, read and made through it.
TEST_F(Beneath, AFolderSwappedForALinkNeverLeadsOutside) {
  fs::create_directories(root.Path() / "d");
  root.WriteFile("d/f.txt", "inside");
  outside.WriteFile("f.txt", "outside");
  fs::create_directory_symlink(outside.Path(), root.Path() / "swap");
  const std::string d = (root.Path() / "d").string(), swap = (root.Path() / "swap").string();
  for (const BeneathOpener* opener : Openers()) {
    SCOPED_TRACE(opener->Name());
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        if (renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
      }
    });
    int written = 0, read = 0, escaped = 0;
    for (int i = 0; i < 5000; ++i) {
      if (Beneath_ReplaceFile(*opener, rootFd, "d/f.txt", "inside", 6) == 0) ++written;
      const int made = Beneath_OpenFolder(*opener, rootFd, "d/made/deeper", true);
      if (made >= 0) close(made);
      const std::string text = Read(*opener, "d/f.txt");
      if (text == "inside") ++read;
      if (text == "outside") ++escaped;
    }
    stop = true;
    swapper.join();
    // Leave the real folder in its place for the next back end.
    if (fs::is_symlink(root.Path() / "d")) renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    EXPECT_EQ(escaped, 0);
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(written, 0);
    EXPECT_GT(read, 0);
    EXPECT_EQ(Names(outside.Path()), (std::set<std::string>{"f.txt", "secret.txt"}));
    EXPECT_EQ(outside.ReadFile("f.txt"), "outside");
  }
}

}  // namespace
