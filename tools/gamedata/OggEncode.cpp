/*
 * Writes the WAV bytes to a scratch file, runs the encoder on it, waits for it to finish and reads
 * the resulting file back into memory. Both files are named after the stem, so calls running at
 * once need different stems or folders.
 */
#include "tools/gamedata/OggEncode.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace gamedata {

std::optional<std::vector<uint8_t>> EncodeOgg(const std::string& oggenc, const std::string& scratchFolder,
                                              const std::string& stem, const std::vector<uint8_t>& wav,
                                              std::string* why) {
  const std::string in = scratchFolder + "/" + stem + ".wav", out = scratchFolder + "/" + stem + ".ogg";
  {
    // The enclosing block closes the stream, so the data is flushed before the encoder opens the
    // file.
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    if (!f) {
      *why = "cannot write " + in;
      return std::nullopt;
    }
  }
  // A fixed stream serial number: the same sources give the same file.
  std::vector<std::string> args = {oggenc, "-Q", "-q", "5", "-s", "1", "-o", out, in};
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay unchanged until the spawn; the list ends
  // with a null pointer.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, oggenc.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    *why = "cannot start " + oggenc;
    unlink(in.c_str());
    return std::nullopt;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  unlink(in.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = oggenc + " failed";
    unlink(out.c_str());
    return std::nullopt;
  }
  std::ifstream f(out, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  unlink(out.c_str());
  // An output file that could not be opened also ends up here, as no bytes are read.
  if (bytes.empty()) {
    *why = oggenc + " wrote nothing";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace gamedata
