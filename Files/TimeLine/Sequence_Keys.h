// The keys of keyframes: one class per kind of track (and the two event
// kinds of a sequence), each holding the value of one channel.
#pragma once

#include <cstdint>

#include "Files/TimeLine/Sequence_Object.h"

class CAnimCurve;

class CTrackKeyBase : public CSequenceBaseClass {
 public:
  CTrackKeyBase();
  int32_t channel = -1;
};

class CAudioTrackKey : public CTrackKeyBase {
 public:
  CAudioTrackKey();
  int32_t soundIndex = -1;
  int32_t emitterIndex = -1;
  int32_t playbackMode = 0;
};

class CBoolTrackKey : public CTrackKeyBase {
 public:
  CBoolTrackKey();
  bool value = false;
};

// Real and colour keys take their value through an embedded curve, a curve
// of the curve table, or the constant they hold, in that order.
class CCurveTrackKey : public CTrackKeyBase {
 public:
  void Mark(uint32_t* markBits, int bitCount) override;
  bool HasCurve() const { return curveIndex != -1 || embeddedCurve != nullptr; }
  // The curve the key's value comes from, or null (a constant key, or an
  // index that names no curve).
  CAnimCurve* Curve() const;
  bool hasEmbeddedCurve = false;
  int32_t curveIndex = -1;
  CAnimCurve* embeddedCurve = nullptr;
};

class CColorTrackKey : public CCurveTrackKey {
 public:
  CColorTrackKey();
  uint32_t value = 0xFFFFFFFFu;
};

class CRealTrackKey : public CCurveTrackKey {
 public:
  CRealTrackKey();
  float value = 0.0f;
};

class CGraphicTrackKey : public CTrackKeyBase {
 public:
  CGraphicTrackKey();
  int32_t spriteIndex = -1;
};

class CInstanceTrackKey : public CTrackKeyBase {
 public:
  CInstanceTrackKey();
  int32_t objectIndex = -1;
};

class CMessageEventKey : public CTrackKeyBase {
 public:
  CMessageEventKey();
  ~CMessageEventKey() override;
  int32_t messageCount = 0;
  char** messages = nullptr;  // owned texts
};

class CMomentEventKey : public CTrackKeyBase {
 public:
  CMomentEventKey();
  ~CMomentEventKey() override;
  char* eventFunctionName = nullptr;
};

class CSequenceTrackKey : public CTrackKeyBase {
 public:
  CSequenceTrackKey();
  void Mark(uint32_t* markBits, int bitCount) override;
  int32_t sequenceIndex = -1;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
 public:
  CSpriteFramesTrackKey();
  int32_t imageIndex = 0;
};

class CStringTrackKey : public CTrackKeyBase {
 public:
  CStringTrackKey();
  ~CStringTrackKey() override;
  char* value = nullptr;
};
