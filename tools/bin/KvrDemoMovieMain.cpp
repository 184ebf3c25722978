// kvr-demo-movie OUT_DIR: writes the demo game's movie "sunrise.avi": three seconds of a sun
// rising over a dark hill while the sky brightens (320 by 240 pictures at 25 a second, shown
// fitted to the screen), with a soft chord swelling and fading as its sound track.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/movie/writer/MovieWriter.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 240, kPerSecond = 25, kPictures = 75;
constexpr double kPi = 3.14159265358979;

uint32_t Mix(uint32_t from, uint32_t to, double t) {
  uint32_t out = 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    const double a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    out |= static_cast<uint32_t>(a + (b - a) * std::clamp(t, 0.0, 1.0)) << shift;
  }
  return out;
}

std::vector<uint32_t> Picture(int32_t index) {
  const double progress = static_cast<double>(index) / (kPictures - 1);
  const uint32_t zenith = Mix(0x101848u, 0x4080D0u, progress);
  const uint32_t horizon = Mix(0x602040u, 0xF0B060u, progress);
  const double sunX = kWidth * 0.5, sunY = kHeight * (0.85 - 0.45 * progress), sunR = 22.0;
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth * kHeight));
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      // A hill, highest in the middle, that the sun rises from behind.
      const double hillTop = kHeight * 0.78 - 18.0 * std::cos((x - kWidth / 2) * kPi / kWidth);
      uint32_t colour = Mix(zenith, horizon, static_cast<double>(y) / (kHeight * 0.8));
      const double d = std::hypot(x - sunX, y - sunY);
      if (d < sunR) {
        colour = 0xFFFFF0C0u;
      } else if (d < sunR * 2.5) {
        colour = Mix(0xFFE090u, colour, (d - sunR) / (sunR * 1.5));
      }
      if (y > hillTop) colour = Mix(0x081008u, 0x204020u, progress);
      pixels[static_cast<size_t>(y * kWidth + x)] = colour;
    }
  }
  return pixels;
}

// A C major chord that swells in and dies away over the whole movie.
std::vector<int16_t> Sound(uint32_t rate) {
  const double notes[] = {261.63, 329.63, 392.0, 523.25};
  const size_t frames = static_cast<size_t>(rate) * kPictures / kPerSecond;
  std::vector<int16_t> samples;
  samples.reserve(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double envelope = std::sin(kPi * static_cast<double>(i) / static_cast<double>(frames));
    double v = 0.0;
    for (double f : notes) v += std::sin(2 * kPi * f * t);
    const auto s = static_cast<int16_t>(4000.0 * envelope * v);
    samples.push_back(s);
    samples.push_back(s);
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvr-demo-movie OUT_DIR\n");
    return 2;
  }
  movie::MovieClip clip;
  clip.width = kWidth;
  clip.height = kHeight;
  clip.framesPerSecond = kPerSecond;
  for (int32_t i = 0; i < kPictures; ++i) clip.pictures.push_back(Picture(i));
  clip.stereoSamples = Sound(clip.sampleRate);
  const std::string path = std::string(argv[1]) + "/sunrise.avi";
  std::string why;
  if (!movie::WriteMovie(path, clip, &why)) {
    std::fprintf(stderr, "kvr-demo-movie: cannot write %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  return 0;
}
