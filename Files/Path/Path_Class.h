// A path: control points with a kind (straight or smooth), a closed flag and a
// smoothing precision, and the point list computed from them with cumulative
// lengths, along which followers, drawing and the path built-ins work.
#pragma once

#include <cstdint>

struct PathPoint {
  float x, y, speed;  // speed: a percentage of the follower's path speed
};

struct PathComputedPoint {
  float x, y, speed;
  float length;  // cumulative length from the first computed point
};

class CPath {
 public:
  CPath() = default;
  ~CPath();
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;

  // Reads a PATH record: kind, closed, precision, M, then M points {x, y, speed}
  // as 32-bit floats. `available` is the number of bytes from the record to the
  // end of the file; false (nothing changed) when the record does not fit.
  bool LoadFromChunk(const uint8_t* record, uint64_t available);

  int32_t AddPoint(float x, float y, float speed);
  void InsertPoint(int32_t i, float x, float y, float speed);
  void ChangePoint(int32_t i, float x, float y, float speed);
  void DeletePoint(int32_t i);
  void Clear();
  void Append(const CPath* other);
  void Assign(const CPath* other);

  void SetKind(int32_t kind);
  void SetClosed(bool closed);
  void SetPrecision(int32_t precision);

  void Shift(float dx, float dy);
  void Mirror();
  void Flip();
  void Rotate(float degrees);
  void Rescale(float sx, float sy);
  void Reverse();

  int32_t GetNumber() const { return m_count; }
  int32_t GetKind() const { return m_kind; }
  bool GetClosed() const { return m_closed != 0; }
  int32_t GetPrecision() const { return m_precision; }
  float GetLength() const { return m_length; }
  // The control point, or a shared point (0, 0, 1) for an index out of range.
  const PathPoint* GetPoint(int32_t i) const;

  // Position and speed at fraction t (clamped to [0, 1]) of the length.
  void GetPosition(float t, float* x, float* y, float* speed) const;
  float GetX(float t) const;
  float GetY(float t) const;
  float GetSpeed(float t) const;

  // The computed list (read-only).
  int32_t GetComputedCount() const { return m_computedCount; }
  const PathComputedPoint* GetComputed(int32_t i) const {
    return (i >= 0 && i < m_computedCount) ? &m_computed[i] : nullptr;
  }

  // The line strip `Draw` would hand to the vertex batch: fills up to `max`
  // positions (x, y pairs) and gives the vertex count (0: nothing is drawn).
  int32_t DrawPositions(float x, float y, bool absolute, float* xy, int32_t max) const;
  void Draw(float x, float y, bool absolute) const;

 private:
  void Recompute();
  void ComputeStraight();
  void ComputeSmooth();
  void Subdivide(int depth, const PathComputedPoint& s, const PathComputedPoint& k, const PathComputedPoint& e);
  void PushComputed(PathComputedPoint p);  // by value: p may lie in the list itself
  void ComputeLengths();
  bool ReservePoints(int32_t capacity);  // exactly `capacity` control points
  void TransformAboutCentre(void (*change)(PathPoint& p, const float* args), const float* args);

  int32_t m_pointCapacity = 0;
  PathPoint* m_points = nullptr;
  int32_t m_computedCapacity = 0;
  PathComputedPoint* m_computed = nullptr;
  int32_t m_count = 0;
  int32_t m_kind = 0;
  uint8_t m_closed = 1;
  int32_t m_precision = 4;
  int32_t m_computedCount = 0;
  float m_length = 0.0f;
};
