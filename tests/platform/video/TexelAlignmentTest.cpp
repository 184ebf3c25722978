#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/video/TexelAlignment.h"

namespace video {
namespace {

struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

// The glyph layout: a second pair of texture coordinates after the first.
struct GlyphVertex {
  TLVertex vertex;
  float u1, v1;
};

constexpr uint32_t kTextureSide = 64;

// The corners of a quad over pixels [x, x + w) x [y, y + h) in strip order, showing texels from
// (tx, ty) on, `scale` texels a pixel. Corners stand half a pixel up and left: as drawn at scale
// 1, texel centres fall on pixel centres.
std::vector<TLVertex> Quad(float x, float y, float w, float h, float tx, float ty,
                           float scale = 1) {
  const float side = static_cast<float>(kTextureSide);
  const float u0 = tx / side, v0 = ty / side;
  const float u1 = (tx + w * scale) / side, v1 = (ty + h * scale) / side;
  return {{x - 0.5f, y - 0.5f, 0, 1, 0, 0, u0, v0},
          {x + w - 0.5f, y - 0.5f, 0, 1, 0, 0, u1, v0},
          {x - 0.5f, y + h - 0.5f, 0, 1, 0, 0, u0, v1},
          {x + w - 0.5f, y + h - 0.5f, 0, 1, 0, 0, u1, v1}};
}

std::vector<TLVertex> Moved(std::vector<TLVertex> corners, float dx, float dy) {
  for (TLVertex& c : corners) {
    c.x += dx;
    c.y += dy;
  }
  return corners;
}

bool ShowsStrip(const std::vector<TLVertex>& corners) {
  const DrawVertices draw{PrimitiveType::kTriangleStrip, static_cast<uint32_t>(corners.size()),
                          corners.data(), sizeof(TLVertex)};
  return ShowsTexelsOnPixels(draw, kTextureSide, kTextureSide);
}

struct StripCase {
  const char* name;
  std::vector<TLVertex> corners;
  bool oneTexelAPixel;
};

TEST(TexelAlignmentTest, AQuadShowsTexelsOnPixelsOnlyUnscaledAndOnTexelCentres) {
  std::vector<TLVertex> farCorner = Quad(3, 5, 4, 4, 8, 8);
  farCorner[3].rhw = 0.5f;
  std::vector<TLVertex> notANumber = Quad(3, 5, 4, 4, 8, 8);
  notANumber[2].u = std::numeric_limits<float>::quiet_NaN();
  std::vector<TLVertex> mirrored = Quad(3, 5, 4, 4, 8, 8);
  std::swap(mirrored[0].u, mirrored[1].u);
  std::swap(mirrored[2].u, mirrored[3].u);
  std::vector<TLVertex> allFar = Quad(3, 5, 4, 4, 8, 8);
  for (TLVertex& c : allFar) c.rhw = 0.25f;
  const StripCase cases[] = {
      {"the texture's corner at the target's", Quad(0, 0, 4, 4, 0, 0), true},
      {"a cell of an atlas at a whole pixel", Quad(37, 411, 24, 24, 40, 16), true},
      {"a quad of the same depth everywhere", allFar, true},
      {"a 2048th of a texel off: no filter sees it", Moved(Quad(3, 5, 4, 4, 8, 8), 1.f / 2048, 0),
       true},
      {"half a pixel off: texel edges on pixel centres", Moved(Quad(3, 5, 4, 4, 8, 8), 0.5f, 0),
       false},
      {"a hundredth of a pixel off vertically", Moved(Quad(3, 5, 4, 4, 8, 8), 0, 0.01f), false},
      {"magnified twice", Quad(3, 5, 8, 8, 8, 8, 0.5f), false},
      {"minified to half", Quad(3, 5, 4, 4, 8, 8, 2), false},
      {"one corner farther away: perspective", farCorner, false},
      {"mirrored", mirrored, false},
      {"a coordinate that is no number", notANumber, false},
  };
  for (const StripCase& c : cases) {
    EXPECT_EQ(ShowsStrip(c.corners), c.oneTexelAPixel) << c.name;
  }
}

// Glyph batches draw indexed lists of quads, each from its own cell of the atlas: every quad
// must show its texels on pixels.
TEST(TexelAlignmentTest, EveryTriangleOfAnIndexedListMustShowTexelsOnPixels) {
  const std::vector<TLVertex> first = Quad(10, 20, 8, 8, 0, 0);
  const std::vector<TLVertex> aligned = Quad(18, 20, 8, 8, 24, 32);
  const std::vector<TLVertex> shifted = Moved(Quad(18, 20, 8, 8, 24, 32), 0.5f, 0.5f);
  const std::vector<TLVertex> scaled = Quad(18, 20, 8, 8, 24, 32, 1.5f);
  const uint16_t indices[12] = {2, 0, 1, 3, 2, 1, 6, 4, 5, 7, 6, 5};
  auto batch = [&](const std::vector<TLVertex>& second) {
    std::vector<GlyphVertex> vertices;
    for (const auto* quad : {&first, &second}) {
      for (const TLVertex& c : *quad) vertices.push_back({c, 0, 0});
    }
    const DrawVertices draw{PrimitiveType::kTriangleList, 8,  vertices.data(),
                            sizeof(GlyphVertex),          12, indices};
    return ShowsTexelsOnPixels(draw, kTextureSide, kTextureSide);
  };
  EXPECT_TRUE(batch(aligned)) << "two cells, each on its own pixels";
  EXPECT_FALSE(batch(shifted)) << "the second quad stands half a pixel off";
  EXPECT_FALSE(batch(scaled)) << "the second quad is scaled";
}

TEST(TexelAlignmentTest, ListsAndFansAreReadByTheirOwnCorners) {
  const std::vector<TLVertex> q = Quad(3, 5, 4, 4, 8, 8);
  // The quad as a list of two triangles, then as a fan around its first corner.
  const std::vector<TLVertex> list = {q[0], q[1], q[2], q[2], q[1], q[3]};
  const std::vector<TLVertex> fan = {q[0], q[1], q[3], q[2]};
  const auto shows = [](PrimitiveType type, const std::vector<TLVertex>& corners) {
    const DrawVertices draw{type, static_cast<uint32_t>(corners.size()), corners.data(),
                            sizeof(TLVertex)};
    return ShowsTexelsOnPixels(draw, kTextureSide, kTextureSide);
  };
  EXPECT_TRUE(shows(PrimitiveType::kTriangleList, list));
  EXPECT_TRUE(shows(PrimitiveType::kTriangleFan, fan));
  std::vector<TLVertex> badLast = list;
  badLast[5].u += 0.5f / kTextureSide;
  EXPECT_FALSE(shows(PrimitiveType::kTriangleList, badLast)) << "the second triangle's last corner";
  std::vector<TLVertex> badFan = fan;
  badFan[3].v += 0.5f / kTextureSide;
  EXPECT_FALSE(shows(PrimitiveType::kTriangleFan, badFan)) << "the fan's last corner";
  // Points and lines are not filled triangles whose texels could be judged.
  EXPECT_FALSE(shows(PrimitiveType::kPointList, list));
  EXPECT_FALSE(shows(PrimitiveType::kLineList, list));
}

}  // namespace
}  // namespace video
