/*
 * Links the uses of one function or variable by storing in each operand the distance to the next
 * use. Site addresses come from the code entry's label, so the labels must be resolved before the
 * chain is written.
 */
#include "tools/datafile/Occurrences.h"

#include "tools/datafile/CodeChunk.h"

namespace datafile {

uint32_t SiteInstructionAddress(const FilePatcher& file, const Site& site) {
  return file.Label(CodeWordLabel(site.entry)) + 4u * static_cast<uint32_t>(site.word);
}

void WriteOccurrenceChain(FilePatcher& file, const std::vector<Site>& sites, uint32_t siteOffset,
                          uint32_t distanceMask) {
  for (size_t i = 0; i < sites.size(); ++i) {
    const uint32_t instr = SiteInstructionAddress(file, sites[i]);
    const uint32_t here = instr + siteOffset;
    uint32_t distance = 0;
    // The last site stores 0. Instructions at 1000 and 1040 give the first a distance of 40.
    if (i + 1 < sites.size()) distance = SiteInstructionAddress(file, sites[i + 1]) + siteOffset - here;
    const uint32_t operand = instr + 4;
    const uint32_t old = file.ReadU32(operand);
    // With mask 0x00FFFFFF, an old operand of 0x05000000 and distance 40 become 0x05000028.
    file.WriteU32(operand, (old & ~distanceMask) | (distance & distanceMask));
  }
}

}  // namespace datafile
