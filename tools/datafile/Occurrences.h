// Occurrence chains: the uses of one function or variable in the bytecode,
// linked through the bytecode itself by the distance to the next use.
#pragma once

#include <optional>

#include "tools/datafile/ChunkWriter.h"

namespace datafile {

// One use: the instruction word `word` of code entry `entry`. Its operand (the
// word after it) is the word the loader replaces with the resolved id.
struct Site {
  int entry;
  int word;
};

// Absolute offset of the instruction word of a site.
uint32_t SiteInstructionAddress(const FilePatcher& file, const Site& site);

// Writes the chain distances into the operand words. `siteOffset` is added to an
// instruction's address to give the address the chain counts between; the
// operand keeps the bits outside `distanceMask`.
void WriteOccurrenceChain(FilePatcher& file, const std::vector<Site>& sites, uint32_t siteOffset,
                          uint32_t distanceMask);

}  // namespace datafile
