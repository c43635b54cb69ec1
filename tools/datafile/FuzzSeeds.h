// The seed inputs of the loader fuzz targets, built with the writer: a whole
// game holding every chunk the engine reads, and the per-target framings of
// it (a leading version byte, a leading chunk offset and length).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datafile {

using SeedList = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A game file with every chunk that has a reader: header, strings, code,
// functions, variables, scripts, the global-initialisation and game-end
// lists, paths, timelines, objects (a parent, inherited and collision
// events), rooms (legacy records, or layers of every kind and a sequence
// list from version 14 in layer mode), the texture chunks, and chunks that
// are read as nothing. `major` above 1 is layer mode.
std::vector<uint8_t> EveryChunkGame(uint8_t version, uint32_t major);

// fuzz_datafile: whole files (also the samples of Samples.h).
SeedList DataFileSeeds();
// fuzz_room and fuzz_objt: byte 0 the bytecode version (bit 7 layer mode for
// the rooms), then a file.
SeedList RoomSeeds();
SeedList ObjectSeeds();
// fuzz_path_timeline: the file with its first eight bytes replaced by the
// offset and length of its "PATH" (or "TMLN") chunk.
SeedList PathTimelineSeeds();
// fuzz_acrv: files with an "ACRV" chunk (curves of each type, a nameless
// curve, a curve without channels), framed as for fuzz_path_timeline.
SeedList AnimCurveSeeds();
// fuzz_seqn: files with a "SEQN" chunk (every track type, curves, tags,
// events, a gap, a sequence that nests itself), framed like fuzz_acrv.
SeedList SequenceSeeds();
// fuzz_startup and fuzz_game_file: whole files of games that run (rooms in
// the room order, objects with events).
SeedList StartupSeeds();

// fuzz_font: byte 0 the bytecode version (bit 7 layer mode), then a file
// with a "FONT" chunk (records of both layouts, kerning pairs, an empty slot,
// a sheet entry).
SeedList FontSeeds();

// fuzz_audio_group: the game whose audio group 1 the target loads (groups 0
// and 1; sounds of group 1 in memory, compressed and decoded on load over
// entries 0 to 2), and group files for it ("audiogroup1.dat" images).
std::vector<uint8_t> AudioGroupGame();
SeedList AudioGroupSeeds();

// fuzz_extn: files with an "EXTN" chunk (packages with files and functions,
// absent packages and files, a function with more than 16 arguments).
SeedList ExtensionSeeds();

// fuzz_vector_sprite: vector blocks (version 4 with a bitmap of its own,
// version 6 with fringes, palette bitmaps and masks, version 8 with gradient
// and bitmap fills on page entries).
SeedList VectorSpriteSeeds();

// Replaces the first eight bytes of a file with the offset and length of its
// first chunk with this tag (unchanged when there is none).
void FrameChunk(std::vector<uint8_t>& file, const char* tag);

}  // namespace datafile
