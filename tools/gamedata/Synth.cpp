/*
 * Each note is computed sample by sample from its instrument's formula, shaped by an envelope and
 * summed into one float buffer, so notes may overlap. The sum has no ceiling: the whole-track
 * passes belong after the last note, with Master bringing the level to a set peak, and Pcm16 clips
 * what still lies outside -1 to 1. Loops differ in two places, where Add wraps positions past the
 * end and where Soften settles its filter first.
 */
#include "tools/gamedata/Synth.h"

#include <algorithm>
#include <cmath>

namespace gamedata {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Times are in seconds, sustain is a level. Entries with sustain 0 die away however long they are
// held, and Note shortens them accordingly.
Envelope DefaultEnvelope(Instrument i) {
  switch (i) {
    case Instrument::Pulse: return {0.004f, 0.12f, 0.55f, 0.06f};
    case Instrument::Triangle: return {0.003f, 0.15f, 0.8f, 0.05f};
    case Instrument::Pad: return {0.25f, 0.3f, 0.8f, 0.5f};
    case Instrument::Bell: return {0.002f, 1.2f, 0.0f, 0.6f};
    case Instrument::Organ: return {0.03f, 0.2f, 0.85f, 0.25f};
    case Instrument::Pluck: return {0.002f, 0.5f, 0.0f, 0.2f};
    case Instrument::Kick: return {0.001f, 0.22f, 0.0f, 0.05f};
    case Instrument::Snare: return {0.001f, 0.14f, 0.0f, 0.05f};
    case Instrument::Hat: return {0.001f, 0.045f, 0.0f, 0.02f};
    case Instrument::Drone: return {0.6f, 0.5f, 0.9f, 1.0f};
  }
  return {};
}

// The release starts from whatever level was reached at hold, so a note let go early does not
// jump. Pulse held for 0.002 s of its 0.004 s attack releases from 0.5, and halfway through the
// release it is at 0.5 * 0.25 = 0.125.
float EnvelopeAt(const Envelope& e, double t, double hold) {
  auto sustained = [&](double s) -> double {
    if (s < e.attack) return s / e.attack;
    s -= e.attack;
    if (s < e.decay) return 1.0 - (1.0 - e.sustain) * (s / e.decay);
    return e.sustain;
  };
  if (t < hold) return static_cast<float>(sustained(t));
  const double level = sustained(hold);
  const double r = (t - hold) / e.release;
  return r >= 1 ? 0.0f : static_cast<float>(level * (1 - r) * (1 - r));
}

}  // namespace

float MidiFrequency(int note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); }

Track::Track(int rate, double seconds, bool loop)
    : m_rate(rate), m_loop(loop), m_samples(static_cast<size_t>(std::lround(seconds * rate)), 0.0f) {}

// Mixes rather than overwrites. In a track of 1000 samples, position 1005 lands on 5 in a loop and
// is dropped otherwise.
void Track::Add(size_t at, float value) {
  if (m_samples.empty()) return;
  if (at >= m_samples.size()) {
    if (!m_loop) return;
    at %= m_samples.size();
  }
  m_samples[at] += value;
}

void Track::Note(Instrument instrument, double start, double hold, int note, float velocity) {
  Note(instrument, start, hold, note, velocity, DefaultEnvelope(instrument));
}

void Track::Note(Instrument instrument, double start, double hold, int note, float velocity, const Envelope& env) {
  const double f = MidiFrequency(note);
  double length = hold + env.release;
  // With no sustain nothing sounds after the decay, so a long hold is cut: a Hat held 1 s renders
  // only 0.001 + 0.045 + 0.02 = 0.066 s.
  if (env.sustain <= 0) length = std::min(length, static_cast<double>(env.attack + env.decay + env.release));
  const size_t first = static_cast<size_t>(std::lround(start * m_rate));
  const size_t count = static_cast<size_t>(length * m_rate);
  double phase = 0, phase2 = 0, lp = 0, lp2 = 0;
  const double dt = 1.0 / m_rate;
  for (size_t n = 0; n < count; ++n) {
    const double t = n * dt;
    const float env_ = EnvelopeAt(env, t, hold);
    double v = 0;
    switch (instrument) {
      case Instrument::Pulse: {
        phase += f * dt;
        const double p = phase - std::floor(phase);
        // A band-limited-ish square: a few odd harmonics, the top ones softened.
        v = 0;
        for (int h = 1; h <= 9; h += 2) v += std::sin(2 * kPi * h * p) / h * (h > 5 ? 0.6 : 1.0);
        v *= 0.6;
        break;
      }
      case Instrument::Triangle: {
        phase += f * dt;
        const double p = phase - std::floor(phase);
        v = 4 * std::fabs(p - 0.5) - 1;
        v = 0.8 * v + 0.35 * std::sin(2 * kPi * p);
        break;
      }
      case Instrument::Pad: {
        // Two saws 0.35% either side of the pitch beat against each other; at 440 Hz they lie
        // about 3.1 Hz apart.
        phase += f * dt * 1.0035;
        phase2 += f * dt * 0.9965;
        const double a = 2 * (phase - std::floor(phase)) - 1, b = 2 * (phase2 - std::floor(phase2)) - 1;
        const double raw = 0.5 * (a + b);
        lp += (raw - lp) * 0.08;
        lp2 += (lp - lp2) * 0.08;
        v = lp2 * 1.4;
        break;
      }
      case Instrument::Bell: {
        // The modulation depth fades from 2.2 to about 0.11 after a second, so the strike is
        // bright and the tail nearly a plain sine.
        const double mod = std::sin(2 * kPi * f * 3.5 * t) * 2.2 * std::exp(-t * 3);
        v = std::sin(2 * kPi * f * t + mod);
        break;
      }
      case Instrument::Organ: {
        const double w = 2 * kPi * f * t;
        v = 0.55 * std::sin(w) + 0.3 * std::sin(2 * w) + 0.18 * std::sin(3 * w) + 0.1 * std::sin(4 * w) +
            0.06 * std::sin(6 * w);
        v *= 1 + 0.04 * std::sin(2 * kPi * 5.5 * t);  // a slow tremolo
        break;
      }
      case Instrument::Pluck: {
        const double w = 2 * kPi * f * t;
        v = std::sin(w) * 0.7 + std::sin(2 * w) * 0.25 * std::exp(-t * 8) + std::sin(3 * w) * 0.15 * std::exp(-t * 12);
        break;
      }
      case Instrument::Kick: {
        // Falls from 155 Hz towards 45 Hz whatever the note number. Because the frequency changes,
        // phase is accumulated step by step; sweep * t would give a different pitch curve.
        const double sweep = 45 + 110 * std::exp(-t * 28);
        phase += sweep * dt;
        v = std::sin(2 * kPi * phase) * 1.2;
        break;
      }
      case Instrument::Snare:
      case Instrument::Hat: {
        // The state belongs to the track, so it runs on from hit to hit, yet the same notes in the
        // same order give the same samples.
        m_noise = m_noise * 1664525u + 1013904223u;
        const double noise = static_cast<double>(m_noise >> 8) / 8388608.0 - 1.0;
        if (instrument == Instrument::Hat) {
          // High-passed noise.
          lp += (noise - lp) * 0.35;
          v = (noise - lp) * 0.8;
        } else {
          lp += (noise - lp) * 0.5;
          v = lp * 0.7 + std::sin(2 * kPi * 190 * t) * 0.5 * std::exp(-t * 30);
        }
        break;
      }
      case Instrument::Drone: {
        const double w = 2 * kPi * f * t;
        const double wob = 1 + 0.15 * std::sin(2 * kPi * 0.25 * t);
        v = (std::sin(w) + 0.5 * std::sin(2.003 * w) * wob + 0.25 * std::sin(3.01 * w)) * 0.6;
        lp += (v - lp) * 0.05;
        v = lp * 1.6;
        break;
      }
    }
    Add(first + n, static_cast<float>(v) * env_ * velocity);
  }
}

void Track::Soften(float cutoff) {
  if (m_samples.empty()) return;
  // The share of the gap to the input closed per sample: 1000 Hz at a rate of 44100 gives about
  // 0.13.
  const float a = 1.0f - std::exp(-2.0f * static_cast<float>(kPi) * cutoff / m_rate);
  float state = 0;
  // For a loop, run once to settle the filter on the end, then filter for real.
  if (m_loop)
    for (float s : m_samples) state += (s - state) * a;
  for (float& s : m_samples) {
    state += (s - state) * a;
    s = state;
  }
}

void Track::Master(float peak) {
  float top = 0;
  for (float s : m_samples) top = std::max(top, std::fabs(s));
  // A silent track is left alone, as the drive below would divide by zero.
  if (top <= 0) return;
  // Drive into tanh a little for warmth, then bring the peak to `peak`.
  const float drive = 1.2f / top;
  // The loudest sample comes out of tanh at about 0.83, so the peak is measured again. Quieter
  // parts gain: a sample at half the top ends at about 0.64 of the peak.
  float after = 0;
  for (float& s : m_samples) {
    s = std::tanh(s * drive);
    after = std::max(after, std::fabs(s));
  }
  for (float& s : m_samples) s *= peak / after;
}

void Track::FadeEdges(double inSeconds, double outSeconds) {
  const size_t in = static_cast<size_t>(inSeconds * m_rate), out = static_cast<size_t>(outSeconds * m_rate);
  // The outermost sample is multiplied by 0; a zero length skips the loop and its division.
  for (size_t i = 0; i < in && i < m_samples.size(); ++i) m_samples[i] *= static_cast<float>(i) / in;
  for (size_t i = 0; i < out && i < m_samples.size(); ++i) m_samples[m_samples.size() - 1 - i] *= static_cast<float>(i) / out;
}

std::vector<int16_t> Track::Pcm16() const {
  std::vector<int16_t> out(m_samples.size());
  for (size_t i = 0; i < m_samples.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(std::clamp(m_samples[i], -1.0f, 1.0f) * 32767.0f));
  return out;
}

}  // namespace gamedata
