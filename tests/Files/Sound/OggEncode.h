// Ogg Vorbis test sounds, made from a WAV image by the system's `oggenc`
// (vorbis-tools). Tests skip when it is not installed.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "tools/datafile/DataFileWriter.h"

extern char** environ;

namespace audio_test {

// The encoded file, or nothing when oggenc is missing or fails.
inline std::optional<std::vector<uint8_t>> EncodeOgg(const std::vector<uint8_t>& wav) {
  TempFolder folder;
  const std::string in = folder.Text() + "in.wav";
  const std::string out = folder.Text() + "out.ogg";
  if (!datafile::WriteFile(in, wav)) return std::nullopt;
  std::vector<std::string> words{"oggenc", "-Q", "--serial", "1", "-q", "2", "-o", out, in};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "oggenc", nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::ifstream file(out, std::ios::binary);
  if (!file) return std::nullopt;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace audio_test
