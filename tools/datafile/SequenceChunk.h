// "SEQN": u32 (not read), u32 N, N u32 record offsets (0 = no record). A
// sequence record: {name, s32 loop mode, f32 speed, s32 speed type, f32 length,
// s32 x origin, s32 y origin, f32 volume, message keyframes, tracks, event
// scripts, moment keyframes}; a track: {type name, name, s32 sub-type, s32
// traits, u32 once-only, G, O, S, G tags, O owned resources, S sub-tracks, the
// keyframe block of its type (4-aligned from the start of the file)}.
#pragma once

#include <optional>

#include "tools/datafile/AnimCurveChunk.h"
#include "tools/datafile/ChunkWriter.h"

namespace datafile {

// An animation curve embedded in a key or owned by a track: the ACRV curve
// record without its name.
struct EmbeddedCurveRecord {
  std::vector<AnimCurveChannelRecord> channels;
};

// One channel entry of a keyframe; which fields are written depends on the
// track's type (the key kind).
struct SequenceKeyRecord {
  int32_t channel = 0;
  float value = 0.0f;                    // real
  uint32_t colour = 0xFFFFFFFFu;         // colour
  int32_t curveIndex = -1;               // real, colour
  std::optional<EmbeddedCurveRecord> curve;  // real, colour: written after the entry
  int32_t index = -1;                    // sprite, object, image, sequence or sound index
  int32_t emitterIndex = -1;             // audio
  int32_t playbackMode = 0;              // audio
  std::optional<std::string> text;       // string value, moment function name
  bool flag = false;                     // bool value
  std::vector<std::optional<std::string>> messages;  // broadcast messages
};

struct SequenceKeyframeRecord {
  float key = 0.0f, length = 0.0f;
  bool stretch = false, disabled = false;
  std::vector<SequenceKeyRecord> channels;
};

struct SequenceTagRecord {
  uint32_t kind = 0;        // 0 link, 1 invisible, 2 disable, others skipped by the reader
  int32_t linkedTrackId = -1;  // kind 0 only
};

struct SequenceOwnedRecord {
  std::optional<std::string> typeName;        // "TQAnimCurve" is followed by the curve
  std::optional<EmbeddedCurveRecord> curve;
};

struct SequenceTrackRecord {
  // The type name as written (two characters, then the class name, e.g. "TQRealTrack").
  std::optional<std::string> typeName;
  std::optional<std::string> name;
  int32_t subType = 0, traits = 0;
  bool onceOnly = false;
  std::vector<SequenceTagRecord> tags;
  std::vector<SequenceOwnedRecord> owned;
  std::vector<SequenceTrackRecord> subTracks;
  int32_t interpolation = 0;  // real and colour
  std::vector<SequenceKeyframeRecord> keyframes;
};

struct SequenceEventScriptRecord {
  int32_t eventIndex = -1;
  std::optional<std::string> function;
};

struct SequenceRecord {
  std::optional<std::string> name;
  int32_t loopMode = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  float length = 0.0f;
  int32_t xOrigin = 0, yOrigin = 0;
  float volume = 1.0f;
  std::vector<SequenceKeyframeRecord> messages;  // keys carry `messages`
  std::vector<SequenceTrackRecord> tracks;
  std::vector<SequenceEventScriptRecord> eventScripts;
  std::vector<SequenceKeyframeRecord> moments;  // keys carry `text` (the function name)
};

// Writes one sequence record at the builder's position (also used for the
// sequence a sprite record embeds).
void WriteSequenceRecord(ChunkBuilder& out, const SequenceRecord& sequence);

class SequenceChunkWriter final : public ChunkWriter {
 public:
  // Gives the sequence's index; a missing record writes an offset of 0.
  int Add(std::optional<SequenceRecord> sequence) {
    sequences.push_back(std::move(sequence));
    return static_cast<int>(sequences.size()) - 1;
  }
  std::vector<std::optional<SequenceRecord>> sequences;
  std::string Tag() const override { return "SEQN"; }
  void Write(ChunkBuilder& out, const WriterContext& ctx) const override;
};

}  // namespace datafile
