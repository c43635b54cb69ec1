// Small sample data files built with the writer: the fuzz target's seed corpus
// and a starting point for fixtures.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace datafile {

// (file name, bytes) of every sample.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleFiles();

// The script-chunk fuzz target's seeds: data files holding a SCPT chunk whose
// first eight bytes give the chunk's offset and size in place of the FORM
// header. Some are well formed, some point outside the file.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ScriptChunkSamples();

}  // namespace datafile
