// The colour quantiser of GIF writing.
#include "Files/Function/NeuQuant.h"

#include <algorithm>
#include <cmath>

#include "Files/Code/Error.h"

namespace {

// Reduces an image to 256 colours by competitive learning, then looks colours up in the result.
// Init copies the pixels and seeds m_network, and Process trains it, rounds it into m_colourMap,
// sorts that by green and fills m_greenIndex. Map searches outward from the green index, so Map
// and Entry are meaningful only after Process has run.
constexpr int32_t kCycles = 100;
// Neurons below this index take no part in the contest and are not moved by training.
constexpr int32_t kFixed = 3;
constexpr int32_t kBackground = 2;
constexpr int32_t kFree = NeuQuant::kNetSize - kFixed;
// The radius is kept scaled by 64 so that it can shrink in fine steps: 2048 >> 6 starts it at 32
// neurons.
constexpr int32_t kRadiusBiasShift = 6;
constexpr int32_t kInitBiasRadius = 2048;
constexpr int32_t kRadiusDecrease = 30;
constexpr int32_t kInitAlpha = 1024;
constexpr double kGamma = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = kBeta * kGamma;
constexpr int32_t kMinPixels = 503;

// Moves a neuron towards the colour by the given fraction: at 0.5, a channel of 100 with target
// 200 becomes 150; at 1 it takes the target's value.
void Move(double* neuron, double fraction, double b, double g, double r) {
  neuron[0] -= (neuron[0] - b) * fraction;
  neuron[1] -= (neuron[1] - g) * fraction;
  neuron[2] -= (neuron[2] - r) * fraction;
}

}  // namespace

NeuQuant::NeuQuant(int32_t samplingFactor) : m_samplingFactor(samplingFactor) {
  if (samplingFactor < 1 || samplingFactor > 30) {
    Error_Report("Sample must be 1..30");
    // Keeps the factor usable as a divisor in Learn: 0 becomes 1 and 40 becomes 30.
    m_samplingFactor = std::clamp(samplingFactor, 1, 30);
  }
}

void NeuQuant::Init(const uint32_t* pixels, int32_t count) {
  if (count < kMinPixels) {
    Error_Report("Gif too small");
    return;
  }
  m_pixels.assign(pixels, pixels + count);
  SetUpArrays();
}

void NeuQuant::SetUpArrays() {
  for (int32_t c = 0; c < 3; ++c) {
    m_network[0][c] = 0.0;
    m_network[1][c] = 255.0;
  }
  for (int32_t i = kFixed; i < kNetSize; ++i) {
    // A grey ramp in whole steps: neuron 3 gets 0 and neuron 255 gets 252 * 255 / 253 = 253.
    const double grey = static_cast<double>((i - kFixed) * 255 / kFree);
    m_network[i][0] = m_network[i][1] = m_network[i][2] = grey;
  }
  for (int32_t i = 0; i < kNetSize; ++i) {
    m_frequency[i] = 1.0 / kNetSize;
    m_bias[i] = 0.0;
  }
}

// Finds two winners by summed channel difference. The plain nearest neuron pays for winning with 1
// of bias, while the one returned for training is nearest after its bias is subtracted. A neuron
// that seldom wins gains bias on each contest, about 0.0039 at the starting frequency of 1/256,
// until it is chosen even from further away.
int32_t NeuQuant::Contest(double b, double g, double r) {
  double bestDistance = 1e300, bestBiasDistance = 1e300;
  int32_t best = kFixed, bestBiased = kFixed;
  for (int32_t i = kFixed; i < kNetSize; ++i) {
    const double* n = m_network[i];
    const double distance = std::fabs(n[0] - b) + std::fabs(n[1] - g) + std::fabs(n[2] - r);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
    const double biased = distance - m_bias[i];
    if (biased < bestBiasDistance) {
      bestBiasDistance = biased;
      bestBiased = i;
    }
    m_frequency[i] -= m_frequency[i] * kBeta;
    m_bias[i] += m_frequency[i] * kBetaGamma;
  }
  m_frequency[best] += kBeta;
  m_bias[best] -= kBetaGamma;
  return bestBiased;
}

void NeuQuant::AlterNeighbours(double alpha, int32_t radius, int32_t i, double b, double g, double r) {
  // Both bounds are exclusive, so the lowest neuron moved is 3 and the fixed ones stay put.
  const int32_t low = std::max(i - radius, kBackground);
  const int32_t high = std::min(i + radius, kNetSize);
  int32_t up = i + 1, down = i - 1, m = 0;
  const double r2 = static_cast<double>(radius) * radius;
  while (up < high || down > low) {
    // The pull fades with the square of m: at radius 32, the first pair gets the full alpha and m
    // = 16 gets 0.75 of it. The radius must not be 0, as r2 is the divisor; Learn checks this.
    const double weight = alpha * (r2 - static_cast<double>(m) * m) / r2;
    ++m;
    if (up < high) Move(m_network[up++], weight, b, g, r);
    if (down > low) Move(m_network[down--], weight, b, g, r);
  }
}

void NeuQuant::Learn() {
  const int32_t n = static_cast<int32_t>(m_pixels.size());
  const int32_t alphaDecrease = (m_samplingFactor - 1) / 3 + 30;
  const int32_t samples = n / m_samplingFactor;
  // Fewer than 100 samples: the schedule advances after every sample.
  const int32_t delta = std::max(samples / kCycles, 1);
  int32_t alpha = kInitAlpha;
  int32_t biasRadius = kInitBiasRadius;
  int32_t radius = biasRadius >> kRadiusBiasShift;
  // With exclusive bounds a radius of 1 reaches no neighbour, so it counts as none.
  if (radius <= 1) radius = 0;
  int32_t step;
  // Picks a prime that does not divide n, so the walk visits every pixel before repeating one. As
  // samples is at most n, no pixel is used twice.
  if (n % 499 != 0) step = 499;
  else if (n % 491 != 0) step = 491;
  else if (n % 487 != 0) step = 487;
  else step = 503;

  int64_t position = 0;
  for (int32_t i = 0; i < samples;) {
    const uint32_t pixel = m_pixels[static_cast<size_t>(position)];
    const double b = static_cast<double>((pixel >> 16) & 0xFF);
    const double g = static_cast<double>((pixel >> 8) & 0xFF);
    const double r = static_cast<double>(pixel & 0xFF);
    // The first sample becomes the background neuron before the match below, so it trains nothing
    // itself.
    if (i == 0) {
      m_network[kBackground][0] = b;
      m_network[kBackground][1] = g;
      m_network[kBackground][2] = r;
    }
    int32_t fixed = -1;
    for (int32_t k = 0; k < kFixed; ++k)
      if (m_network[k][0] == b && m_network[k][1] == g && m_network[k][2] == r) {
        fixed = k;
        break;
      }
    if (fixed < 0) {
      const int32_t j = Contest(b, g, r);
      const double fraction = static_cast<double>(alpha) / kInitAlpha;
      Move(m_network[j], fraction, b, g, r);
      if (radius > 0) AlterNeighbours(fraction, radius, j, b, g, r);
    }
    position = (position + step) % n;
    ++i;
    // Advances the schedule about 100 times. With 10000 pixels and a factor of 10 there are 1000
    // samples, so this runs every 10; the first time, biasRadius drops from 2048 to 1980, radius
    // from 32 to 30 and alpha from 1024 to 993.
    if (i % delta == 0) {
      biasRadius -= biasRadius / kRadiusDecrease;
      radius = biasRadius >> kRadiusBiasShift;
      if (radius <= 1) radius = 0;
      alpha -= alpha / alphaDecrease;
    }
  }
}

void NeuQuant::Unbias() {
  for (int32_t i = 0; i < kNetSize; ++i) {
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t v = static_cast<int32_t>(m_network[i][c] + 0.5);
      m_colourMap[i][c] = std::clamp(v, 0, 255);
    }
    // Remembers the neuron number, which BuildIndex swaps along with the colour.
    m_colourMap[i][3] = i;
  }
}

// A selection sort by green that fills the index as each run of equal greens ends. If positions 4
// to 7 have green 20 and position 8 has 25, entry 20 becomes (4 + 8) / 2 = 6 and entries 21 to 24
// become 8.
void NeuQuant::BuildIndex() {
  int32_t previous = 0, start = 0;
  for (int32_t i = 0; i < kNetSize; ++i) {
    int32_t smallest = i, smallGreen = m_colourMap[i][1];
    for (int32_t j = i + 1; j < kNetSize; ++j)
      if (m_colourMap[j][1] < smallGreen) {
        smallest = j;
        smallGreen = m_colourMap[j][1];
      }
    if (smallest != i)
      for (int32_t c = 0; c < 4; ++c) std::swap(m_colourMap[i][c], m_colourMap[smallest][c]);
    if (smallGreen != previous) {
      m_greenIndex[previous] = (start + i) / 2;
      for (int32_t v = previous + 1; v < smallGreen; ++v) m_greenIndex[v] = i;
      previous = smallGreen;
      start = i;
    }
  }
  m_greenIndex[previous] = (start + kNetSize - 1) / 2;
  for (int32_t v = previous + 1; v < kNetSize; ++v) m_greenIndex[v] = kNetSize - 1;
}

void NeuQuant::Process() {
  if (m_pixels.empty()) return;
  Learn();
  Unbias();
  BuildIndex();
}

// Steps alternately up and down from the indexed position. Because the palette is sorted by green,
// a side can stop once its green difference alone reaches the best distance. The starting 1000
// exceeds 765, the largest distance between two colours with channels of 0 to 255.
int32_t NeuQuant::Map(int32_t blue, int32_t green, int32_t red) const {
  int32_t bestDistance = 1000, best = -1;
  int32_t up = m_greenIndex[std::clamp(green, 0, 255)], down = up - 1;
  while (up < kNetSize || down >= 0) {
    if (up < kNetSize) {
      const int32_t* p = m_colourMap[up];
      int32_t d = p[1] - green;
      if (d >= bestDistance) {
        up = kNetSize;
      } else {
        const int32_t position = up++;
        d = std::abs(d) + std::abs(p[0] - blue);
        if (d < bestDistance) {
          d += std::abs(p[2] - red);
          if (d < bestDistance) {
            bestDistance = d;
            best = position;
          }
        }
      }
    }
    if (down >= 0) {
      const int32_t* p = m_colourMap[down];
      int32_t d = green - p[1];
      if (d >= bestDistance) {
        down = -1;
      } else {
        const int32_t position = down--;
        d = std::abs(d) + std::abs(p[0] - blue);
        if (d < bestDistance) {
          d += std::abs(p[2] - red);
          if (d < bestDistance) {
            bestDistance = d;
            best = position;
          }
        }
      }
    }
  }
  return best;
}
