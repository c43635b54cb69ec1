// The seed corpus of the platform data readers' fuzz target is written from
// the samples; set TESSARO_UPDATE_CORPUS=1 to rewrite it.
#include <gtest/gtest.h>

#include "support/SeedCorpus.h"
#include "tools/datafile/PlatformSamples.h"

using namespace datafile;

TEST(PlatformSamples, SeedCorpusMatchesTheSamples) {
  CheckSeedCorpus("fuzz_platform_data", PlatformSampleFiles(), 4096);
}
