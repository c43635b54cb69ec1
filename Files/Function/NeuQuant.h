// A neural-net colour quantiser in double precision with three fixed
// neurons (black, white and the background taken from the first sample): it
// learns a 256-colour palette from a sample of the pixels, sorts it by green
// and maps colours to palette positions.
#pragma once

#include <cstdint>
#include <vector>

class NeuQuant {
 public:
  static constexpr int kNetSize = 256;

  // A sampling factor outside 1..30 reports "Sample must be 1..30".
  explicit NeuQuant(int32_t samplingFactor);
  // Pixels as words: red in bits 0-7, green 8-15, blue 16-23. Fewer than 503
  // pixels report "Gif too small".
  void Init(const uint32_t* pixels, int32_t count);
  // Learns, unbiases and sorts the palette by green.
  void Process();
  // The palette position nearest to the colour.
  int32_t Map(int32_t blue, int32_t green, int32_t red) const;
  // Palette entry i in sorted order: blue, green, red, original neuron.
  const int32_t* Entry(int32_t i) const { return m_colourMap[i]; }

 private:
  void SetUpArrays();
  void Learn();
  int32_t Contest(double b, double g, double r);
  void AlterNeighbours(double alpha, int32_t radius, int32_t i, double b, double g, double r);
  void Unbias();
  void BuildIndex();

  int32_t m_samplingFactor;
  std::vector<uint32_t> m_pixels;
  double m_network[kNetSize][3] = {};  // blue, green, red
  int32_t m_colourMap[kNetSize][4] = {};
  int32_t m_greenIndex[kNetSize] = {};
  double m_bias[kNetSize] = {};
  double m_frequency[kNetSize] = {};
};
