#include "platform/video/TexelAlignment.h"

#include <cmath>
#include <cstring>

namespace video {

namespace {

// How far, in texels, a texel coordinate may lie from where a one-to-one draw puts it: a filter
// resolves its weights to a 256th of a texel at best, so a blend this close to a texel centre
// gives the other texels no weight.
constexpr double kSlack = 1.0 / 512;

// Where the pre-transformed layouts keep what is read here.
constexpr size_t kRhwOffset = 12;
constexpr size_t kTexCoordOffset = 24;

// A corner's texel coordinate less its pixel coordinate, in each direction, and its rhw. Pixel
// centres lie on whole pixel coordinates; texel centres lie halfway between whole texel
// coordinates.
struct Offset {
  double u = 0, v = 0;
  float rhw = 0;
};

Offset OffsetOf(const DrawVertices& draw, uint32_t width, uint32_t height, uint32_t vertex) {
  const auto* corner = static_cast<const uint8_t*>(draw.vertices) + size_t{vertex} * draw.stride;
  float position[2], texCoord[2];
  Offset offset;
  std::memcpy(position, corner, sizeof position);
  std::memcpy(&offset.rhw, corner + kRhwOffset, sizeof offset.rhw);
  std::memcpy(texCoord, corner + kTexCoordOffset, sizeof texCoord);
  offset.u = double{texCoord[0]} * width - position[0];
  offset.v = double{texCoord[1]} * height - position[1];
  return offset;
}

bool Near(double a, double b) {
  return std::fabs(a - b) <= kSlack;
}

// Whether a texel coordinate less a pixel coordinate puts texel centres on pixel centres.
bool CentresMeet(double offset) {
  const double fromCentre = offset - 0.5;
  return Near(fromCentre, std::round(fromCentre));
}

// Corners of the same offsets and rhw: a triangle whose corners all agree maps pixels to texels by
// those offsets at every point inside, without perspective.
bool SameMapping(const Offset& a, const Offset& b) {
  return a.rhw == b.rhw && Near(a.u, b.u) && Near(a.v, b.v);
}

bool OnCentres(const Offset& a) {
  return CentresMeet(a.u) && CentresMeet(a.v);
}

}  // namespace

bool ShowsTexelsOnPixels(const DrawVertices& draw, uint32_t width, uint32_t height) {
  const bool indexed = draw.indices != nullptr;
  const uint32_t corners = indexed ? draw.indexCount : draw.vertexCount;
  if (draw.stride < kTexCoordOffset + 8 || corners < 3) return false;
  const auto vertexAt = [&](uint32_t i) {
    return OffsetOf(draw, width, height, indexed ? draw.indices[i] : i);
  };
  switch (draw.type) {
    case PrimitiveType::kTriangleList:
      for (uint32_t i = 0; i + 2 < corners; i += 3) {
        const Offset first = vertexAt(i);
        if (!OnCentres(first) || !SameMapping(first, vertexAt(i + 1)) ||
            !SameMapping(first, vertexAt(i + 2))) {
          return false;
        }
      }
      return true;
    case PrimitiveType::kTriangleStrip:
    case PrimitiveType::kTriangleFan: {
      // Each triangle shares corners with the one before, so every corner must agree with the
      // first.
      const Offset first = vertexAt(0);
      if (!OnCentres(first)) return false;
      for (uint32_t i = 1; i < corners; ++i) {
        if (!SameMapping(first, vertexAt(i))) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace video
