// Small sample data files built with the writer: the fuzz target's seed corpus
// and a starting point for fixtures.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace datafile {

// (file name, bytes) of every sample.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleFiles();

}  // namespace datafile
