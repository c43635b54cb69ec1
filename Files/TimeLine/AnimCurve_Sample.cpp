// Sampling of animation curve channels and their evaluation at a position:
// linear channels are their control points; smooth and catmull-rom channels
// are sampled along a centripetal Catmull-Rom spline.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence_Classes.h"
#include "Platform/Console.h"

const char* const kAnimCurveTooFewPoints =
    "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required";

namespace {

struct Pair {
  double x, y;
};

// Shared by all sampling; grows to the largest control-point count seen.
std::vector<Pair>& Scratch() {
  static std::vector<Pair> scratch;
  return scratch;
}

double Knot(const Pair& a, const Pair& b) {
  double s = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
  if (s == 0.0) s = 0.0001;
  return std::sqrt(std::sqrt(s));
}

Pair Lerp(const Pair& a, const Pair& b, double ta, double tb, double t) {
  const double span = tb - ta;
  const double wa = (tb - t) / span, wb = (t - ta) / span;
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y};
}

}  // namespace

bool CAnimCurveChannel::NeedsRebuild() {
  if (sampleCount == 0) return true;
  if (refreshStamp >= g_SequenceChangeCounter) return false;
  bool changed = false;
  for (int32_t i = 0; i < pointCount && !changed; ++i)
    if (points[i] && points[i]->IsChangedSince(changeStamp)) changed = true;
  refreshStamp = g_SequenceChangeCounter;
  return changed;
}

void CAnimCurveChannel::Refresh() {
  for (int32_t i = 0; i < pointCount; ++i)
    if (points[i] && points[i]->IsChangedSince(changeStamp)) {
      BuildSamples();
      return;
    }
}

void CAnimCurveChannel::BuildSamples() {
  sampleCount = 0;
  if (curveType == ANIMCURVE_LINEAR) {
    for (int32_t i = 0; i < pointCount; ++i) {
      CCurvePoint* s = AddSample();
      s->posx = points[i]->posx;
      s->value = points[i]->value;
    }
  } else {
    const int32_t n = pointCount;
    if (n < 2) {
      g_ReleaseConsole->Output("%s", kAnimCurveTooFewPoints);
      return;
    }
    double ymin = points[0]->value, ymax = points[0]->value;
    for (int32_t i = 1; i < n; ++i) {
      ymin = std::min<double>(ymin, points[i]->value);
      ymax = std::max<double>(ymax, points[i]->value);
    }
    double range = ymax - ymin;
    if (!(range > 1.0)) range = 1.0;
    std::vector<Pair>& p = Scratch();
    if (int32_t(p.size()) < n) p.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) p[size_t(i)] = {double(points[i]->posx), (double(points[i]->value) - ymin) / range};
    // A channel whose iteration count was set to nothing still samples each
    // segment once; one set past the limit samples at the limit.
    const int32_t steps = std::clamp(iterations, 1, kAnimCurveMaxIterations);
    const int32_t last = n >= 3 ? n - 3 : 0;
    for (int32_t j = -1; j < last; ++j) {
      auto at = [&](int32_t k) -> const Pair& { return p[size_t(k >= n ? k - n : k)]; };
      const Pair& p0 = at(std::max(j, 0));
      const Pair& p1 = at(j + 1);
      const Pair& p2 = at(j + 2);
      const Pair& p3 = at(j + 3);
      const double t0 = 0.0;
      const double t1 = t0 + Knot(p0, p1);
      const double t2 = t1 + Knot(p1, p2);
      const double t3 = t2 + Knot(p2, p3);
      const double step = (t2 - t1) / steps;
      double previousX = p1.x;
      // At most steps + 1 samples: with knots this large the step can be
      // below the precision of t, and t += step would leave t where it is.
      double t = t1;
      for (int32_t k = 0; k <= steps && t <= t2; ++k, t += step) {
        const Pair a1 = Lerp(p0, p1, t0, t1, t);
        const Pair a2 = Lerp(p1, p2, t1, t2, t);
        const Pair a3 = Lerp(p2, p3, t2, t3, t);
        const Pair b1 = Lerp(a1, a2, t0, t2, t);
        const Pair b2 = Lerp(a2, a3, t1, t3, t);
        const Pair c = Lerp(b1, b2, t1, t2, t);
        double x = std::max(c.x, previousX);
        x = std::min(x, p2.x);
        previousX = x;
        CCurvePoint* s = AddSample();
        s->posx = float(x);
        s->value = float(c.y * range + ymin);
      }
    }
    CCurvePoint* s = AddSample();
    s->posx = points[n - 1]->posx;
    s->value = points[n - 1]->value;
  }
  for (int32_t i = 0; i < pointCount; ++i)
    if (points[i] && points[i]->changeStamp > changeStamp) changeStamp = points[i]->changeStamp;
}

float CAnimCurveChannel::Evaluate(float x) {
  if (NeedsRebuild()) {
    BuildSamples();
    // The newest stamp given so far: a point changed from now on gets a
    // later one and is seen by the next evaluation.
    changeStamp = g_SequenceChangeCounter - 1;
  }
  x = std::clamp(x, 0.0f, 1.0f);
  // Without two samples there is no segment to interpolate along.
  if (sampleCount <= 0) return 0.0f;
  if (sampleCount == 1) return samples[0]->value;
  int32_t lo = 0, hi = sampleCount - 1, mid = hi / 2;
  while (mid != lo) {
    if (x < samples[mid]->posx) hi = mid;
    else lo = mid;
    mid = (lo + hi) / 2;
  }
  const CCurvePoint* a = samples[mid];
  const CCurvePoint* b = samples[mid + 1];
  if (a->posx == b->posx) return a->value;
  return a->value + (x - a->posx) / (b->posx - a->posx) * (b->value - a->value);
}

void CAnimCurve::AddChannelPointsToTrack(CSequenceParameterTrack* track, int32_t curveChannel, int32_t trackChannel,
                                         float keyPosition, float span, float scale) {
  if (curveChannel < 0 || curveChannel >= channelCount || !channels[curveChannel]) return;
  CAnimCurveChannel* ch = channels[curveChannel];
  if (ch->NeedsRebuild()) {
    ch->BuildSamples();
    ch->changeStamp = g_SequenceChangeCounter - 1;
  }
  for (int32_t i = 0; i < ch->sampleCount; ++i) {
    const CCurvePoint* s = ch->samples[i];
    CCurvePoint* p = track->AddChannelPoint(trackChannel);
    p->posx = s->posx * span + keyPosition;
    p->value = s->value * scale;
  }
}
