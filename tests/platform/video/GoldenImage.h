#pragma once

// Golden-image comparison for tests that render through the GL device. Golden files are small
// PNGs stored beside the tests; set KVR_UPDATE_GOLDEN=1 to rewrite them from the current output.
// A golden picture is never trusted alone: each comparison also checks facts of the picture that
// the test computes without the drawing code (a colour where a sprite must be, the background
// outside it, a transformed corner, a clipped edge), and a picture that breaks them, or any other
// expectation of the test, is not written.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/GlDevice.h"
#include "platform/video/PictureDecoder.h"
#include "platform/video/PngWriter.h"

namespace video::testing {

// The GL device every golden test needs; fails the test (never skips) when there is no
// offscreen OpenGL context.
inline std::unique_ptr<GlDevice> MakeGlDevice(uint32_t width, uint32_t height) {
  std::string error;
  auto device = GlDevice::Create(width, height, &error);
  EXPECT_NE(device, nullptr) << "the OpenGL tests need an offscreen EGL context (Mesa "
                                "libegl-mesa0 and libgl1-mesa-dri, EGL_PLATFORM=surfaceless "
                                "works without a display): "
                             << error;
  return device;
}

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;  // 4 bytes a pixel, no padding
  uint32_t Argb(uint32_t x, uint32_t y) const {
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
    return (static_cast<uint32_t>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
  }
};

inline std::string GoldenPath(const std::string& folder, const std::string& name) {
  const char* root = std::getenv("KVR_SOURCE_DIR");
  return std::string(root ? root : ".") + "/" + folder + "/" + name + ".png";
}

// A fact of a picture, computed by the test without the drawing code: the colour a pixel must
// have (0xRRGGBB, alpha not compared), each channel within `tolerance` levels.
struct PixelFact {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t rgb = 0;
  int tolerance = 0;
  const char* what = "";
};

inline bool RgbNear(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

inline void ExpectFacts(const Image& image, const std::vector<PixelFact>& facts) {
  EXPECT_FALSE(facts.empty()) << "a golden picture needs facts computed without the drawing code";
  for (const PixelFact& fact : facts) {
    if (fact.x >= image.width || fact.y >= image.height) {
      ADD_FAILURE() << fact.what << ": (" << fact.x << ", " << fact.y << ") lies outside";
      continue;
    }
    const uint32_t rgb = image.Argb(fact.x, fact.y) & 0xFFFFFF;
    EXPECT_TRUE(RgbNear(rgb, fact.rgb, fact.tolerance))
        << fact.what << ": (" << fact.x << ", " << fact.y << ") is " << std::hex << rgb
        << ", wanted " << fact.rgb;
  }
}

// Checks the facts, then compares against the golden file; each channel may differ by
// `tolerance` levels.
inline void ExpectMatchesGolden(const Image& image, const std::string& folder,
                                const std::string& name, const std::vector<PixelFact>& facts,
                                int tolerance = 3) {
  ExpectFacts(image, facts);
  const std::string path = GoldenPath(folder, name);
  const char* update = std::getenv("KVR_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_FALSE(::testing::Test::HasFailure()) << name << " not written: the picture is wrong";
    ASSERT_TRUE(PngWriter::WriteFile(path, image.width, image.height,
                                     static_cast<int32_t>(image.width * 4), image.bgra.data(),
                                     /*alpha=*/false))
        << path;
    return;
  }
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file.good()) << "no golden image " << path
                           << " (run with KVR_UPDATE_GOLDEN=1 to create it)";
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  std::string error;
  auto golden = PictureDecoder::Decode(bytes.data(), bytes.size(), &error);
  ASSERT_TRUE(golden.has_value()) << path << ": " << error;
  ASSERT_EQ(golden->width, image.width) << name;
  ASSERT_EQ(golden->height, image.height) << name;
  int worst = 0;
  uint32_t worstX = 0, worstY = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const size_t i = (static_cast<size_t>(y) * image.width + x) * 4 + c;
        const int d = std::abs(static_cast<int>(golden->pixels[i]) - image.bgra[i]);
        if (d > worst) {
          worst = d;
          worstX = x;
          worstY = y;
        }
      }
    }
  }
  EXPECT_LE(worst, tolerance) << name << ": largest difference at (" << worstX << ", " << worstY
                              << ")";
}

}  // namespace video::testing
