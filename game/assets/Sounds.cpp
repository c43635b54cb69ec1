// The game's sounds and music, synthesized when the data file is built.
// Indices are fixed by the game's code:
//   0 stage 0 loop, 4 stage 0 intro  (bright, major: the company on the rise)
//   6 stage 1 loop, 7 stage 1 intro  (driving, minor: expansion at any cost)
//   1 stage 2 loop, 3 stage 2 intro  (organ and bells: the cult of the line)
//   2 the final sacrifice (a dark drone, played looped)
//   5 the click of every button
// Loops wrap their notes' tails round to their start, so they repeat without
// a seam; intros are stored as Ogg Vorbis, loops and the click as WAV.
#include <cmath>

#include "tools/gamedata/Assets.h"
#include "tools/gamedata/Synth.h"

namespace gamedata {

namespace {

// Shared by each Track, by the click's timing and by the rate stored with each asset; these must
// agree, or a sound would play back at the wrong pitch and length.
constexpr int kRate = 32000;
using I = Instrument;

// Times are in seconds, with four beats to a bar: at 116 bpm a beat lasts about 0.517 s and a bar
// 2.069 s, so a four-bar loop runs about 8.28 s.
struct Tempo {
  double bpm;
  double Beat() const { return 60.0 / bpm; }
  double Bar() const { return 4 * Beat(); }
};

// A run of equal steps starting at `start`; a negative note rests.
void Run(Track& t, Instrument i, double start, double step, double hold, const std::vector<int>& notes, float velocity) {
  // The start comes from the index, not from the notes played so far, so a rest still uses up its
  // step and the later notes stay on the grid.
  for (size_t n = 0; n < notes.size(); ++n)
    if (notes[n] >= 0) t.Note(i, start + n * step, hold, notes[n], velocity);
}

// The velocity applies to each note rather than being shared out, so a chord with more notes is
// louder.
void Chord(Track& t, Instrument i, double start, double hold, const std::vector<int>& notes, float velocity) {
  for (int n : notes) t.Note(i, start, hold, n, velocity);
}

// Snares fall on the second and fourth beats in both patterns; `fourOnFloor` only adds kicks under
// them to those on the first and third. Hats split the bar evenly into 8 or 16, with the odd ones
// quieter.
void Drums(Track& t, const Tempo& tempo, int bars, bool fourOnFloor, bool sixteenthHats, float level) {
  const double b = tempo.Beat();
  for (int bar = 0; bar < bars; ++bar) {
    const double at = bar * tempo.Bar();
    for (int beat = 0; beat < 4; ++beat) {
      if (fourOnFloor || beat % 2 == 0) t.Note(I::Kick, at + beat * b, 0.05, 36, 0.9f * level);
      if (beat % 2 == 1) t.Note(I::Snare, at + beat * b, 0.05, 38, 0.45f * level);
    }
    const int hats = sixteenthHats ? 16 : 8;
    for (int h = 0; h < hats; ++h)
      t.Note(I::Hat, at + h * tempo.Bar() / hats, 0.01, 42, (h % 2 ? 0.12f : 0.2f) * level);
  }
}

SoundAsset Finish(const std::string& name, Track& t, bool loop, float peak = 0.8f) {
  t.Soften(9000);
  t.Master(peak);
  // A fade would leave a dip at the point where a loop repeats, so only one-shot sounds get one.
  // `loop` has to match the flag the Track was made with.
  if (!loop) t.FadeEdges(0.003, 0.08);
  SoundAsset s;
  s.name = name;
  s.pcm = t.Pcm16();
  s.rate = kRate;
  // Searching backwards from position 0 can match only at the start of the name, so this is a
  // prefix test.
  s.compressed = !loop && name.rfind("mus_", 0) == 0;
  return s;
}

// ---------------------------------------------------------------------------
// Stage 0: C major, I V vi IV.
const Tempo kStage0{116};

SoundAsset Stage0Loop() {
  const Tempo& tp = kStage0;
  Track t(kRate, 4 * tp.Bar(), true);
  const double e = tp.Beat() / 2;
  // The chords are inverted so that the pad's voices move by small steps; the bass takes the true
  // roots from `roots`.
  const std::vector<std::vector<int>> chords = {{60, 64, 67}, {59, 62, 67}, {57, 60, 64}, {57, 60, 65}};
  const int roots[] = {36, 43, 45, 41};
  const std::vector<std::vector<int>> lead = {{76, 79, 84, 79, 76, 79, 81, 79},
                                              {74, 79, 83, -1, 74, 79, 81, 83},
                                              {84, -1, 83, 81, 76, -1, 79, 81},
                                              {81, 79, 77, -1, 76, 77, 74, -1}};
  for (int bar = 0; bar < 4; ++bar) {
    const double at = bar * tp.Bar();
    Chord(t, I::Pad, at, tp.Bar() * 0.95, chords[bar], 0.16f);
    // Eight half-beat steps fill the bar: root, rest, octave, root, root, rest, octave, fifth. In
    // the first bar that is 36, -, 48, 36, 36, -, 48, 43.
    Run(t, I::Triangle, at, e, e * 0.8, {roots[bar], -1, roots[bar] + 12, roots[bar], roots[bar], -1, roots[bar] + 12, roots[bar] + 7}, 0.55f);
    Run(t, I::Pulse, at, e, e * 0.7, lead[bar], 0.2f);
  }
  Drums(t, tp, 4, false, false, 0.8f);
  return Finish("mus_stage0_loop", t, true);
}

SoundAsset Stage0Intro() {
  const Tempo& tp = kStage0;
  Track t(kRate, 2 * tp.Bar(), false);
  const double q = tp.Beat(), e = q / 2;
  // F major and then G major, the IV and V of the loop's key, so the intro resolves on the loop's
  // opening C chord.
  Chord(t, I::Pad, 0, tp.Bar(), {53, 57, 60}, 0.18f);
  Chord(t, I::Pad, tp.Bar(), tp.Bar() * 0.9, {55, 59, 62}, 0.2f);
  Run(t, I::Bell, 0, e, e, {65, 69, 72, 77, 72, 69, 72, 77}, 0.22f);
  Run(t, I::Bell, tp.Bar(), e, e, {67, 71, 74, 79, 74, 79, 83, 86}, 0.24f);
  Run(t, I::Triangle, 0, q, q * 0.9, {41, 41, 41, 41, 43, 43, 43, 43}, 0.5f);
  // A snare roll into the loop's downbeat.
  for (int i = 0; i < 8; ++i) t.Note(I::Snare, tp.Bar() + 3 * q + i * q / 8, 0.02, 38, 0.12f + 0.05f * i);
  t.Note(I::Kick, tp.Bar(), 0.05, 36, 0.8f);
  t.Note(I::Kick, tp.Bar() + 2 * q, 0.05, 36, 0.8f);
  return Finish("mus_stage0_intro", t, false);
}

// ---------------------------------------------------------------------------
// Stage 1: A minor, i VI III VII, sixteenth-note arpeggios.
const Tempo kStage1{128};

SoundAsset Stage1Loop() {
  const Tempo& tp = kStage1;
  Track t(kRate, 4 * tp.Bar(), true);
  const double s = tp.Beat() / 4, e = tp.Beat() / 2;
  const std::vector<std::vector<int>> arps = {{57, 60, 64, 69}, {53, 57, 60, 65}, {48, 52, 55, 60}, {55, 59, 62, 67}};
  const int roots[] = {33, 29, 36, 31};
  const std::vector<std::vector<int>> lead = {{69, -1, 72, -1, 76, -1, 74, 72},
                                              {69, -1, -1, 67, 65, -1, 64, -1},
                                              {67, -1, 72, -1, 76, -1, 79, -1},
                                              {74, -1, 71, -1, 67, 69, 71, -1}};
  for (int bar = 0; bar < 4; ++bar) {
    const double at = bar * tp.Bar();
    std::vector<int> sixteen;
    // Stepping by 3 modulo 4 visits the chord's notes in the order 0, 3, 2, 1. The first bar plays
    // 57, 69, 64, 60 twice, then the same figure an octave higher.
    for (int i = 0; i < 16; ++i) sixteen.push_back(arps[bar][(i * 3) % 4] + (i >= 8 ? 12 : 0));
    Run(t, I::Pluck, at, s, s, sixteen, 0.22f);
    std::vector<int> bass(8, roots[bar]);
    // The fourth and eighth half-beats jump up an octave, 33 to 45 in the first bar.
    bass[3] = bass[7] = roots[bar] + 12;
    Run(t, I::Triangle, at, e, e * 0.6, bass, 0.6f);
    Run(t, I::Pulse, at, e, e * 0.9, lead[bar], 0.16f);
    // Short stabs halfway through the second and fourth beats, using the arpeggio's three lowest
    // notes an octave up. Their 0.12 s length is fixed and doesn't follow the tempo.
    Chord(t, I::Organ, at + tp.Beat() * 1.5, 0.12, {arps[bar][0] + 12, arps[bar][1] + 12, arps[bar][2] + 12}, 0.08f);
    Chord(t, I::Organ, at + tp.Beat() * 3.5, 0.12, {arps[bar][0] + 12, arps[bar][1] + 12, arps[bar][2] + 12}, 0.08f);
  }
  Drums(t, tp, 4, true, true, 0.8f);
  return Finish("mus_stage1_loop", t, true);
}

SoundAsset Stage1Intro() {
  const Tempo& tp = kStage1;
  Track t(kRate, 2 * tp.Bar(), false);
  const double e = tp.Beat() / 2;
  std::vector<int> bass(16, 33);
  // The first bar repeats the low note; in the second, every other step leaps an octave to build
  // towards the loop.
  for (int i = 8; i < 16; ++i) bass[i] = (i % 2) ? 45 : 33;
  Run(t, I::Triangle, 0, e, e * 0.6, bass, 0.6f);
  // A rising swell of pads.
  for (int i = 0; i < 8; ++i)
    Chord(t, I::Pad, i * tp.Beat(), tp.Beat(), {57 + (i / 2), 60 + (i / 2), 64 + (i / 2)}, 0.05f + 0.025f * i);
  for (int i = 0; i < 16; ++i) t.Note(I::Hat, i * e, 0.01, 42, 0.05f + 0.012f * i);
  // Beats 4 to 7 are the second bar, so the kick enters only there.
  for (int b = 4; b < 8; ++b) t.Note(I::Kick, b * tp.Beat(), 0.05, 36, 0.8f);
  return Finish("mus_stage1_intro", t, false);
}

// ---------------------------------------------------------------------------
// Stage 2: D minor, organ and bells over a drone.
const Tempo kStage2{84};

SoundAsset Stage2Loop() {
  const Tempo& tp = kStage2;
  Track t(kRate, 4 * tp.Bar(), true);
  const double q = tp.Beat();
  const std::vector<std::vector<int>> chords = {{50, 53, 57, 62}, {46, 50, 53, 58}, {43, 46, 50, 55}, {45, 49, 52, 57}};
  const std::vector<std::vector<int>> bells = {{74, -1, 77, 76}, {74, -1, 70, -1}, {67, 70, 74, 72}, {73, -1, 76, -1}};
  Envelope drone{0.8f, 0.5f, 0.9f, 1.2f};
  for (int bar = 0; bar < 4; ++bar) {
    const double at = bar * tp.Bar();
    Chord(t, I::Organ, at, tp.Bar() * 0.97, chords[bar], 0.1f);
    Run(t, I::Bell, at, q, q, bells[bar], 0.16f);
    t.Note(I::Drone, at, tp.Bar() * 0.9, 26, 0.35f, drone);
    // This stage places its own sparse kicks, on beats 0, 2.5 and 3 of each bar, instead of
    // calling Drums.
    t.Note(I::Kick, at, 0.1, 31, 0.7f);
    t.Note(I::Kick, at + 2.5 * q, 0.1, 31, 0.45f);
    t.Note(I::Kick, at + 3 * q, 0.1, 31, 0.6f);
  }
  return Finish("mus_stage2_loop", t, true);
}

SoundAsset Stage2Intro() {
  const Tempo& tp = kStage2;
  Track t(kRate, 2 * tp.Bar(), false);
  Envelope toll{0.002f, 2.5f, 0.0f, 1.0f};
  t.Note(I::Bell, 0, 2.0, 50, 0.35f, toll);
  t.Note(I::Bell, 0, 2.0, 62, 0.2f, toll);
  t.Note(I::Bell, tp.Bar(), 2.0, 50, 0.35f, toll);
  t.Note(I::Bell, tp.Bar(), 2.0, 62, 0.2f, toll);
  Envelope swell{1.6f, 0.4f, 1.0f, 0.4f};
  Chord(t, I::Organ, 0, 2 * tp.Bar() - 0.3, {50, 53, 57}, 0.09f);
  // Two bars last about 5.71 s here; letting go 0.4 s early leaves the note room to die away
  // before the track ends.
  t.Note(I::Drone, 0, 2 * tp.Bar() - 0.4, 26, 0.4f, swell);
  return Finish("mus_stage2_intro", t, false);
}

// ---------------------------------------------------------------------------
SoundAsset FinalSacrifice() {
  Track t(kRate, 3.0, true);
  Envelope hold{0.9f, 0.3f, 0.9f, 1.0f};
  t.Note(I::Drone, 0, 2.2, 26, 0.5f, hold);
  // Held from 1.5 s to 3.7 s in a 3 s track, so its last 0.7 s sounds over the loop's beginning.
  t.Note(I::Drone, 1.5, 2.2, 33, 0.3f, hold);
  t.Note(I::Organ, 0, 2.6, 50, 0.06f, hold);
  t.Note(I::Organ, 0, 2.6, 53, 0.05f, hold);
  // A slow heartbeat.
  for (double at : {0.0, 0.28, 1.5, 1.78}) t.Note(I::Kick, at, 0.06, 28, at < 0.1 || (at > 1.4 && at < 1.6) ? 0.8f : 0.55f);
  return Finish("snd_final_sacrifice", t, true, 0.75f);
}

// Computed sample by sample without a Track or Finish, so it sets its own name and rate and shapes
// its own edges. It lasts 70 ms, or 2240 samples.
SoundAsset Click() {
  const int n = kRate * 70 / 1000;
  SoundAsset s;
  s.name = "snd_click";
  s.rate = kRate;
  // A fixed seed makes the noise, and so the click, the same on every build.
  uint32_t noise = 0x9E3779B9u;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A linear congruential generator that relies on unsigned 32-bit wraparound. The next line
    // drops the low 8 bits, the least random ones, and maps the remaining 24 to the range from -1
    // up to just below 1.
    noise = noise * 1664525u + 1013904223u;
    const double grit = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * std::exp(-t * 900);
    const double tick = std::sin(2 * 3.14159265358979 * 2100 * t) * std::exp(-t * 160);
    // The pitch is the slope of the phase, 700 - 5000t, so it slides from 700 Hz to about 350 Hz
    // over the 70 ms.
    const double body = std::sin(2 * 3.14159265358979 * (700 - 2500 * t) * t) * std::exp(-t * 70);
    // The weights add up to 1.1, and the later factor 0.7 keeps the peak under 0.77 of full scale,
    // so the cast to 16 bits can't overflow.
    double v = 0.35 * tick + 0.5 * body + 0.25 * grit;
    if (i < 16) v *= i / 16.0;                   // no step at the start
    if (i > n - 64) v *= (n - i) / 64.0;         // nor at the end
    s.pcm.push_back(static_cast<int16_t>(std::lround(v * 0.7 * 32767)));
  }
  return s;
}

}  // namespace

// A sound's position in this list is its index, which is why the stages are out of order; add new
// sounds at the end, since inserting one would shift those after it.
std::vector<SoundAsset> GameSounds() {
  return {Stage0Loop(), Stage2Loop(), FinalSacrifice(), Stage2Intro(), Stage0Intro(), Click(), Stage1Loop(),
          Stage1Intro()};
}

}  // namespace gamedata
