// Ogg Vorbis encoding through the `oggenc` program (started with an argument
// vector, never a shell). Files go through a scratch folder of the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

// The Ogg file image of a WAV file image, or none when the encoder is
// missing or fails (`why` says which).
std::optional<std::vector<uint8_t>> EncodeOgg(const std::string& oggenc, const std::string& scratchFolder,
                                              const std::string& stem, const std::vector<uint8_t>& wav,
                                              std::string* why);

}  // namespace gamedata
