#pragma once

#include <cstdint>

#include "platform/video/VideoTypes.h"

namespace video {

// The vertices of one draw as the device is given them.
struct DrawVertices {
  PrimitiveType type = PrimitiveType::kTriangleList;
  uint32_t vertexCount = 0;
  const void* vertices = nullptr;
  uint32_t stride = 0;
  // Triangles take their corners from `indices` where there are any (`indexCount` of them,
  // each below `vertexCount`), else from the vertices in order.
  uint32_t indexCount = 0;
  const uint16_t* indices = nullptr;
};

// Whether a draw of pre-transformed vertices (position and rhw, diffuse, specular, then the first
// texture coordinates) shows a texture of `width` x `height` texels one texel to a pixel: each
// triangle moves the texels by a whole number of pixels, without scaling, turning, mirroring or
// perspective, and texel centres fall on pixel centres. Every filter then reads, at each pixel
// centre, exactly the texel that lies there: the nearest texel, a linear blend whose other texels
// weigh nothing, and the first level of a mipmapped texture (nothing is minified). A draw of
// other primitives, or with a vertex that is not a finite number, is not one.
bool ShowsTexelsOnPixels(const DrawVertices& draw, uint32_t width, uint32_t height);

}  // namespace video
