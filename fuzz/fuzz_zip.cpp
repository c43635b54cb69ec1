// Extracts arbitrary bytes as a zip archive into a folder of the save area,
// as zip_unzip does, collecting the entry names; the folder is emptied after
// every input. Entries are never written outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/IO/FileAccess.h"
#include "Files/Run/Run_Requests.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceConsoles();
  if (size > 1024 * 1024) return 0;
  static const std::string save = fuzz::PrivateFolder() + "save/";
  static const std::string program = fuzz::PrivateFolder() + "program/";
  std::filesystem::create_directories(save);
  std::filesystem::create_directories(program);
  File_SetFolders(program, save, program);
  const std::string archive = fuzz::WriteScratchFile("input.zip", std::vector<uint8_t>(data, data + size));
  std::vector<char> names(16 * 256);
  Command_ZipUnzip(archive.c_str(), (save + "out").c_str(), 16, names.data(), 256);
  // Whatever the names said, nothing lands beside the target folder.
  for (const auto& entry : std::filesystem::directory_iterator(save))
    if (entry.path().filename() != "out") std::abort();
  if (!std::filesystem::is_empty(program)) std::abort();
  std::error_code ec;
  std::filesystem::remove_all(save + "out", ec);
  File_SetFolders("", "", "");
  return 0;
}
