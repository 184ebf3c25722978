// kvr-demo-sounds OUT_DIR: synthesises the demo game's sounds: "chime.wav", a short two-note
// bell (22.05 kHz mono PCM), "music.ogg", eight bars of a soft looping tune (44.1 kHz stereo
// Ogg Vorbis) whose end leads back into its start, and "theme.mid", the same progression as a
// looping piano tune over string chords (a Standard MIDI File); and the guide's voice for the
// three opening message lines, "voice/guide/0001.wav" to "0003.wav" (22.05 kHz mono PCM), a soft
// babble of vowel sounds, one syllable for about every character of its line.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"
#include "tools/HostFiles.h"
#include "tools/MidiFileWriter.h"
#include "tools/SoundFiles.h"

namespace {

constexpr double kPi = 3.14159265358979;

double Note(int semitonesFromA4) {
  return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// A bell: a few inharmonic partials, each decaying on its own.
double Bell(double frequency, double t) {
  if (t < 0.0) return 0.0;
  const double partials[][3] = {{1.0, 1.0, 3.0}, {2.76, 0.5, 5.0}, {5.4, 0.25, 8.0}};
  double value = 0.0;
  for (const auto& p : partials) {
    value += p[1] * std::sin(2 * kPi * frequency * p[0] * t) * std::exp(-p[2] * t);
  }
  return value * std::min(1.0, t * 400.0);  // a soft attack, no click
}

std::vector<int16_t> Chime() {
  constexpr uint32_t kRate = 22050;
  std::vector<int16_t> samples(kRate * 6 / 5);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double v = Bell(Note(7), t) + 0.8 * Bell(Note(12), t - 0.18);
    samples[i] = static_cast<int16_t>(9000.0 * v);
  }
  return samples;
}

// Eight bars at 96 beats a minute over a I-vi-IV-V progression: a pad on each chord and a
// plucked arpeggio, panned apart. The loop length is a whole number of beats, and every voice
// falls silent before the end, so the loop joins without a click.
std::vector<int16_t> Music() {
  constexpr uint32_t kRate = 44100;
  constexpr double kBeat = 60.0 / 96.0;
  constexpr int kBars = 8;
  const int chords[4][3] = {{-9, -5, -2}, {-12, -9, -5}, {-16, -12, -9}, {-14, -10, -7}};
  const size_t frames = static_cast<size_t>(kBars * 4 * kBeat * kRate);
  std::vector<int16_t> samples(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const int bar = static_cast<int>(t / (4 * kBeat));
    const double inBar = t - bar * 4 * kBeat;
    const int* chord = chords[bar % 4];
    // The pad swells and fades within each bar.
    const double swell = std::sin(kPi * inBar / (4 * kBeat));
    double pad = 0.0;
    for (int n = 0; n < 3; ++n) pad += std::sin(2 * kPi * Note(chord[n]) * t);
    pad *= 0.18 * swell;
    // An eighth-note arpeggio up and down the chord, an octave up.
    const int step = static_cast<int>(inBar / (kBeat / 2));
    const int order[8] = {0, 1, 2, 1, 0, 1, 2, 1};
    const double since = inBar - step * (kBeat / 2);
    const double pluck = 0.35 * std::sin(2 * kPi * Note(chord[order[step % 8]] + 12) * t) *
                         std::exp(-6.0 * since) * std::min(1.0, since * 300.0);
    samples[2 * i] = static_cast<int16_t>(12000.0 * (pad + 0.7 * pluck));
    samples[2 * i + 1] = static_cast<int16_t>(12000.0 * (pad * 0.9 + pluck));
  }
  return samples;
}

// A spoken-sounding syllable stream: a glottal buzz whose harmonics are shaped by the two
// formants of a vowel, each syllable swelling and fading, the pitch falling over the phrase.
std::vector<int16_t> Voice(int syllables, uint32_t seed) {
  constexpr uint32_t kRate = 22050;
  constexpr double kSyllable = 0.11;
  // Formant pairs (Hz) of a, i, u, e, o.
  const double vowels[5][2] = {{800, 1200}, {300, 2300}, {350, 1300}, {500, 1900}, {500, 900}};
  const size_t total = static_cast<size_t>((syllables * kSyllable + 0.2) * kRate);
  std::vector<int16_t> samples(total);
  double phase = 0.0;
  for (size_t i = 0; i < total; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const int index = static_cast<int>(t / kSyllable);
    if (index >= syllables) break;
    const double within = (t - index * kSyllable) / kSyllable;
    const double* vowel = vowels[(seed + static_cast<uint32_t>(index) * 7u) % 5u];
    const double pitch = 230.0 - 60.0 * t / (syllables * kSyllable);
    phase += 2 * kPi * pitch / kRate;
    double value = 0.0;
    for (int k = 1; k <= 16; ++k) {
      const double f = k * pitch;
      double weight = 0.0;
      for (int n = 0; n < 2; ++n) weight += std::exp(-std::pow((f - vowel[n]) / 180.0, 2.0));
      value += weight / k * std::sin(k * phase);
    }
    samples[i] = static_cast<int16_t>(7000.0 * value * std::sin(kPi * within));
  }
  return samples;
}

// The same I-vi-IV-V progression at 100 beats a minute: a piano melody in quarter notes on
// channel 0 and the chords held by strings on channel 1, each bar ending in silence so that the
// loop joins cleanly.
std::vector<uint8_t> Theme() {
  using Track = kvr::tools::MidiFileWriter::Track;
  constexpr uint16_t kQuarter = 96;
  constexpr uint32_t kHeld = kQuarter - 6;
  const uint8_t melody[8][4] = {{72, 76, 79, 76}, {72, 69, 72, 76}, {77, 76, 74, 72},
                                {74, 71, 67, 71}, {76, 79, 84, 79}, {81, 79, 76, 72},
                                {77, 81, 79, 77}, {74, 76, 74, 71}};
  const uint8_t chords[4][3] = {{48, 55, 64}, {45, 52, 60}, {41, 53, 60}, {43, 50, 59}};
  Track tempo;
  tempo.Tempo(0, 600000).EndOfTrack(kQuarter * 4 * 8);
  Track piano;
  piano.Program(0, 0, 0);
  uint32_t gap = 0;
  for (const auto& bar : melody) {
    for (uint8_t key : bar) {
      piano.NoteOn(gap, 0, key, 88).NoteOff(kHeld, 0, key);
      gap = kQuarter - kHeld;
    }
  }
  piano.EndOfTrack(gap);
  Track strings;
  strings.Program(0, 1, 48);
  gap = 0;
  for (int bar = 0; bar < 8; ++bar) {
    const uint8_t* chord = chords[bar % 4];
    for (int n = 0; n < 3; ++n) strings.NoteOn(n == 0 ? gap : 0, 1, chord[n], 56);
    for (int n = 0; n < 3; ++n) strings.NoteOff(n == 0 ? kQuarter * 4 - 12 : 0, 1, chord[n]);
    gap = 12;
  }
  strings.EndOfTrack(gap);
  return kvr::tools::MidiFileWriter::File(1, kQuarter, {tempo, piano, strings});
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty() && kvr::tools::HostFiles::Write(path, bytes)) return true;
  std::fprintf(stderr, "kvr-demo-sounds: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvr-demo-sounds OUT_DIR\n");
    return 2;
  }
  const std::string folder = argv[1];
  (void)os::FileSystem::MakeDirectories(folder + "/voice/guide");
  // The opening lines' lengths in characters.
  const int lines[] = {30, 24, 17};
  bool voices = true;
  for (int line = 0; line < 3 && voices; ++line) {
    char name[32];
    std::snprintf(name, sizeof name, "/voice/guide/%04d.wav", line + 1);
    voices = Write(folder + name, kvr::tools::SoundFiles::Wave16(
                                      22050, 1, Voice(lines[line], static_cast<uint32_t>(line))));
  }
  const bool ok =
      voices && Write(folder + "/chime.wav", kvr::tools::SoundFiles::Wave16(22050, 1, Chime())) &&
      Write(folder + "/music.ogg", kvr::tools::SoundFiles::OggVorbis(44100, 2, Music(), 0.3f)) &&
      Write(folder + "/theme.mid", Theme());
  return ok ? 0 : 1;
}
