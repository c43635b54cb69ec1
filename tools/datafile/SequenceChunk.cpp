/*
 * Serialises sequence records into a chunk, or into another record through WriteSequenceRecord.
 * Lists are written as a count followed by their items, and tracks nest, so WriteTrack calls
 * itself for sub-tracks before it writes its own keyframes. The class name inside a track's type
 * name selects the layout of its keys. The chunk writer reserves the whole offset table first and
 * fills each slot when its record's position is known.
 */
#include "tools/datafile/SequenceChunk.h"

namespace datafile {

namespace {

// The pointer belongs to the record's string and lasts only as long as that. An empty string gives
// a non-null pointer, so it stays distinct from a missing one.
const char* TextOrNull(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

void WriteCurve(ChunkBuilder& out, const EmbeddedCurveRecord& c) {
  out.U32(0);
  out.U32(static_cast<uint32_t>(c.channels.size()));
  for (const AnimCurveChannelRecord& ch : c.channels) {
    out.NullOrTextRef(TextOrNull(ch.name));
    out.I32(ch.curveType);
    out.I32(ch.iterations);
    out.U32(static_cast<uint32_t>(ch.points.size()));
    for (const AnimCurvePointRecord& p : ch.points) {
      out.F32(p.posx);
      out.F32(p.value);
      out.U32(p.extra);
    }
  }
}

// Ends with the channel count, so the caller must follow it with exactly that many entries in its
// own key layout.
void KeyframeHead(ChunkBuilder& out, const SequenceKeyframeRecord& k) {
  out.F32(k.key);
  out.F32(k.length);
  out.U32(k.stretch ? 1 : 0);
  out.U32(k.disabled ? 1 : 0);
  out.U32(static_cast<uint32_t>(k.channels.size()));
}

// The class name behind the two leading characters of a type name.
std::string ClassName(const SequenceTrackRecord& t) {
  // "TQRealTrack" gives "RealTrack". A missing name, or one of two characters or fewer, gives an
  // empty class, which WriteTrack handles like any class it has no special layout for.
  return t.typeName && t.typeName->size() > 2 ? t.typeName->substr(2) : std::string();
}

// The three counts stand together ahead of the three lists, so a reader knows them all before the
// first item. The keyframe block comes last, after the complete data of every sub-track.
void WriteTrack(ChunkBuilder& out, const SequenceTrackRecord& t) {
  out.NullOrTextRef(TextOrNull(t.typeName));
  out.NullOrTextRef(TextOrNull(t.name));
  out.I32(t.subType);
  out.I32(t.traits);
  out.U32(t.onceOnly ? 1 : 0);
  out.U32(static_cast<uint32_t>(t.tags.size()));
  out.U32(static_cast<uint32_t>(t.owned.size()));
  out.U32(static_cast<uint32_t>(t.subTracks.size()));
  for (const SequenceTagRecord& g : t.tags) {
    out.U32(g.kind);
    // Only kind 0 carries a second word; writing one for another kind would shift everything after
    // it.
    if (g.kind == 0) out.I32(g.linkedTrackId);
  }
  for (const SequenceOwnedRecord& o : t.owned) {
    out.NullOrTextRef(TextOrNull(o.typeName));
    // The type name alone announces a curve, so a record without one still writes an empty curve
    // with zero channels.
    if (o.typeName && *o.typeName == "TQAnimCurve") WriteCurve(out, o.curve ? *o.curve : EmbeddedCurveRecord{});
  }
  for (const SequenceTrackRecord& s : t.subTracks) WriteTrack(out, s);

  const std::string cls = ClassName(t);
  // These classes have no keyframe block at all, not even a count, and keyframes set on such a
  // track are not written.
  if (cls == "GroupTrack" || cls == "ClipMaskTrack" || cls == "ClipMask_Mask" || cls == "ClipMask_Subject") return;
  // Chunks start 4-aligned in the file, so aligning inside the chunk aligns in the file.
  out.Align(4);
  const bool curveKeys = cls == "RealTrack" || cls == "ColourTrack";
  if (curveKeys) out.I32(t.interpolation);
  out.U32(static_cast<uint32_t>(t.keyframes.size()));
  for (const SequenceKeyframeRecord& k : t.keyframes) {
    KeyframeHead(out, k);
    for (const SequenceKeyRecord& c : k.channels) {
      out.I32(c.channel);
      if (curveKeys) {
        // Both forms take one 32-bit word, so the fields after it sit at the same place for either
        // class.
        if (cls == "RealTrack") out.F32(c.value);
        else out.U32(c.colour);
        // This flag tells whether a curve follows the entry; the index is written in both cases.
        out.U32(c.curve ? 1 : 0);
        out.I32(c.curveIndex);
        if (c.curve) WriteCurve(out, *c.curve);
      } else if (cls == "AudioTrack") {
        out.I32(c.index);
        out.I32(c.emitterIndex);
        out.I32(c.playbackMode);
      } else if (cls == "StringTrack") {
        out.NullOrTextRef(TextOrNull(c.text));
      } else if (cls == "BoolTrack") {
        // One byte and three zeros make up a whole word, which keeps the next entry 4-aligned.
        out.U8(c.flag ? 1 : 0);
        out.Zeros(3);
      } else {
        // Every other class, known or not, stores a single index for each channel.
        out.I32(c.index);
      }
    }
  }
}

}  // namespace

// Message, track, event script and moment lists follow the fixed fields in this order. Messages
// and moments share the keyframe head but not the key layout: a message key holds a counted list
// of texts, a moment key one text.
void WriteSequenceRecord(ChunkBuilder& out, const SequenceRecord& s) {
  out.NullOrTextRef(TextOrNull(s.name));
  out.I32(s.loopMode);
  out.F32(s.playbackSpeed);
  out.I32(s.playbackSpeedType);
  out.F32(s.length);
  out.I32(s.xOrigin);
  out.I32(s.yOrigin);
  out.F32(s.volume);
  out.U32(static_cast<uint32_t>(s.messages.size()));
  for (const SequenceKeyframeRecord& k : s.messages) {
    KeyframeHead(out, k);
    for (const SequenceKeyRecord& c : k.channels) {
      out.I32(c.channel);
      out.U32(static_cast<uint32_t>(c.messages.size()));
      for (const auto& m : c.messages) out.NullOrTextRef(TextOrNull(m));
    }
  }
  out.U32(static_cast<uint32_t>(s.tracks.size()));
  for (const SequenceTrackRecord& t : s.tracks) WriteTrack(out, t);
  out.U32(static_cast<uint32_t>(s.eventScripts.size()));
  for (const SequenceEventScriptRecord& e : s.eventScripts) {
    out.I32(e.eventIndex);
    out.NullOrTextRef(TextOrNull(e.function));
  }
  out.U32(static_cast<uint32_t>(s.moments.size()));
  for (const SequenceKeyframeRecord& k : s.moments) {
    KeyframeHead(out, k);
    for (const SequenceKeyRecord& c : k.channels) {
      out.I32(c.channel);
      out.U32(0);
      out.NullOrTextRef(TextOrNull(c.text));
    }
  }
}

void SequenceChunkWriter::Write(ChunkBuilder& out, const WriterContext&) const {
  out.U32(1);
  out.U32(static_cast<uint32_t>(sequences.size()));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < sequences.size(); ++i) {
    if (sequences[i]) offsets.push_back(out.ChunkOffsetPlaceholder());
    else {
      // The filler keeps offsets in step with sequences, index for index. It is never used as a
      // position, since the loop below skips the same empty slots.
      offsets.push_back(SIZE_MAX);
      out.U32(0);
    }
  }
  for (size_t i = 0; i < sequences.size(); ++i) {
    if (!sequences[i]) continue;
    out.SetChunkOffsetRef(offsets[i], out.Size());
    WriteSequenceRecord(out, *sequences[i]);
  }
}

}  // namespace datafile
