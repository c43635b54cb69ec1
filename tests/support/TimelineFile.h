// Timelines as a game's file holds them: a TMLN chunk written by the data-file
// writer, installed as the game's file and loaded into the timeline table. A
// moment {time, code id} holds an event that runs code `code id` of the
// compiled game attached when the chunk is loaded.
#pragma once

#include <memory>
#include <vector>

#include "Files/TimeLine/TimeLine_Main.h"
#include "support/ChunkFileHolder.h"
#include "tools/datafile/DataFileWriter.h"
#include "tools/datafile/TimelineChunk.h"

struct TimelineFile : ChunkFileHolder {
  bool Load(const std::vector<datafile::TimelineRecord>& timelines) {
    datafile::DataFileWriter w;
    auto& chunk = w.AddChunk(std::make_unique<datafile::TimelineChunkWriter>());
    for (const datafile::TimelineRecord& t : timelines) chunk.Add(t);
    Install(w.Build());
    return LoadChunk("TMLN", TimeLine_Load);
  }
};
