// Animation curves: named channels that map a position in 0..1 to a value
// through control points and a curve type; the curve table that owns the
// curves of the data file ("ACRV") and of scripts; the lazily built samples
// a channel is evaluated from.
#pragma once

#include <cstdint>

#include "Files/TimeLine/Sequence_Object.h"

class CSequenceParameterTrack;

class CCurvePoint : public CSequenceBaseClass {
 public:
  CCurvePoint();
  float posx = 0.0f;
  float value = 0.0f;
  int32_t extra = 0;  // carried from the data file, not used
};

enum AnimCurveType : int32_t { ANIMCURVE_LINEAR = 0, ANIMCURVE_SMOOTH = 1, ANIMCURVE_CATMULLROM = 2 };

// The most samples per segment a channel takes; an iteration count above it
// (from the data file, a sequence or a script) is held at it.
constexpr int32_t kAnimCurveMaxIterations = 1024;

class CAnimCurveChannel : public CSequenceBaseClass {
 public:
  CAnimCurveChannel();
  ~CAnimCurveChannel() override;
  void Mark(uint32_t* markBits, int bitCount) override;
  void Refresh() override;

  // True when the samples must be rebuilt before the next evaluation.
  bool NeedsRebuild();
  void BuildSamples();
  // The channel's value at x (clamped to 0..1). Without two samples there is
  // nothing to interpolate: no samples give 0, one sample its value.
  float Evaluate(float x);
  CCurvePoint* AddSample();
  // Replaces the control points (the array is copied).
  void SetPoints(CCurvePoint* const* items, int32_t count);
  // Sets the samples per segment, held at kAnimCurveMaxIterations.
  void SetIterations(int32_t count);

  char* name = nullptr;
  int32_t curveType = ANIMCURVE_LINEAR;
  int32_t iterations = 16;
  int32_t pointCount = 0;
  CCurvePoint** points = nullptr;
  int32_t sampleCount = 0;
  int32_t sampleCapacity = 0;
  CCurvePoint** samples = nullptr;
};

class CAnimCurve : public CSequenceBaseClass {
 public:
  CAnimCurve();
  ~CAnimCurve() override;
  void Mark(uint32_t* markBits, int bitCount) override;
  void PreFree() override;
  void Refresh() override;

  // Replaces the channels (the array is copied).
  void SetChannels(CAnimCurveChannel* const* items, int32_t count);
  // Appends one point per sample of channel `curveChannel` to channel
  // `trackChannel` of the track: position sample x span + key, value sample x scale.
  void AddChannelPointsToTrack(CSequenceParameterTrack* track, int32_t curveChannel, int32_t trackChannel,
                               float keyPosition, float span, float scale);

  int32_t index = -1;  // slot in the curve table, -1 while outside it
  char* name = nullptr;
  int32_t channelCount = 0;
  CAnimCurveChannel** channels = nullptr;
  bool fromData = false;
  bool inTable = false;  // the curve table holds it
};

class CAnimCurveManager {
 public:
  // A new empty curve in the first empty slot (registered with the object
  // container while the collector runs).
  CAnimCurve* Add();
  // Takes the curve out of the table, then lets it go.
  void Remove(CAnimCurve* curve);
  // Takes the curve out of the table only.
  void Unlink(CAnimCurve* curve);
  CAnimCurve* GetCurve(int32_t index) const;
  CAnimCurve* FindByName(const char* name) const;
  bool Exists(const CAnimCurve* curve) const;
  // Lets every curve go and empties the table.
  void Clear();
  // Puts a curve into a given slot (the table grows to hold it); the slot must be empty.
  void Place(CAnimCurve* curve, int32_t slot);

  int32_t Length() const { return m_length; }
  int32_t UsedCount() const { return m_used; }
  int32_t DataCount() const { return m_dataCount; }
  void SetDataCount(int32_t n) { m_dataCount = n; }

 private:
  void Grow(int32_t length);
  CAnimCurve** m_items = nullptr;
  int32_t m_used = 0;
  int32_t m_length = 0;
  int32_t m_dataCount = 0;
};
extern CAnimCurveManager g_AnimCurveManager;

// Asset access for the resource functions (asset type 12).
bool AnimCurve_Exists(int32_t index);
int32_t AnimCurve_Find(const char* name);
const char* AnimCurve_GetName(int32_t index);

// Message of a smooth or catmull-rom channel with fewer than two points.
extern const char* const kAnimCurveTooFewPoints;
