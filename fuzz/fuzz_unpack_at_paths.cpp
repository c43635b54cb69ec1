// Fuzzes the '@' name unpacking of the program folder: the input is a list of
// entries, one per line, each a kind letter and a name: 'f' a file, 'r' a
// read-only file, 'd' a folder, 'l' a symbolic link to a folder outside the
// program folder, 's' a symbolic link to a file of it. The entries are made
// in an empty program folder (names with '/' are left out) and the folder is
// unpacked. Nothing may appear outside it, no file may be lost, and no more
// files may move than there are '@' names of files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Linux/UnpackAtPaths.h"
#include "fuzz/FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

// Regular files under the folder, links not followed.
int CountFiles(const fs::path& folder) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) ++n;
  return n;
}

bool Valid(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.size() < 250 && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = fs::path(fuzz::PrivateFolder()) / "unpack";
  const fs::path program = root / "program", outside = root / "outside";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(program);
  fs::create_directories(outside);
  fs::create_directories(program / "inner");
  const std::string program_s = program.string() + "/";

  int files = 0, atFiles = 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at < input.size();) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    const std::string line = input.substr(at, end - at);
    at = end + 1;
    if (line.size() < 2 || !Valid(line.substr(1))) continue;
    const fs::path path = program / line.substr(1);
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) continue;
    switch (line[0]) {
      case 'f':
      case 'r': {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) continue;
        std::fputs(line.c_str(), f);
        std::fclose(f);
        if (line[0] == 'r') chmod(path.c_str(), 0444);
        ++files;
        if (line[1] != '.' && line.find('@') != std::string::npos) ++atFiles;
        break;
      }
      case 'd': fs::create_directory(path, ec); break;
      case 'l': fs::create_directory_symlink(outside, path, ec); break;
      case 's': fs::create_symlink("inner", path, ec); break;
      default: break;
    }
  }

  const int moved = Win32_UnpackAtPathsIn(program_s.c_str());
  if (moved < 0 || moved > atFiles) __builtin_trap();
  if (!fs::is_empty(outside)) __builtin_trap();     // written through a link
  if (CountFiles(program) != files) __builtin_trap();  // a file lost or copied
  fs::remove_all(root, ec);
  return 0;
}
