// Synth: a small software synthesizer for the game's sounds and music. Notes
// are rendered into a mono track; a looping track wraps every note's tail
// round to its start, so the loop's end flows into its beginning without a
// click.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gamedata {

enum class Instrument {
  Pulse,     // square-ish lead, soft edges
  Triangle,  // round bass
  Pad,       // detuned saws through a low-pass: chords
  Bell,      // two-operator FM bell
  Organ,     // drawbar-like sine stack
  Pluck,     // decaying string
  Kick,      // pitch-swept sine
  Snare,     // noise burst with a body
  Hat,       // short filtered noise
  Drone,     // slow, dark sustained tone
};

struct Envelope {
  float attack = 0.005f, decay = 0.1f, sustain = 0.7f, release = 0.08f;
};

class Track {
 public:
  // `loop`: the track's end joins its start (tails wrap round).
  Track(int rate, double seconds, bool loop);
  int Rate() const { return m_rate; }
  size_t Length() const { return m_samples.size(); }

  // A note of MIDI number `note` at `start` seconds, held `hold` seconds.
  void Note(Instrument instrument, double start, double hold, int note, float velocity);
  void Note(Instrument instrument, double start, double hold, int note, float velocity, const Envelope& env);

  // Gentle low-pass over the whole track (cutoff in Hz), wrap-aware.
  void Soften(float cutoff);
  // Scales so the loudest sample is `peak`, through a soft limiter.
  void Master(float peak);
  // Short fades at both ends (not for loops).
  void FadeEdges(double inSeconds, double outSeconds);

  std::vector<int16_t> Pcm16() const;
  const std::vector<float>& Samples() const { return m_samples; }

 private:
  void Add(size_t at, float value);
  int m_rate;
  bool m_loop;
  std::vector<float> m_samples;
  uint32_t m_noise = 0x12345678u;
};

float MidiFrequency(int note);

}  // namespace gamedata
