#pragma once

#include <cstdint>

// Vertex layouts handed to the device, each field 32 bits, in this order.

// Pre-transformed: screen pixels. Layout 0x1C4, 32 bytes.
struct TLVertex {
  float x = 0, y = 0, z = 0.9f, rhw = 1.0f;
  uint32_t diffuse = 0xFFFFFFFFu;
  uint32_t specular = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(TLVertex) == 32);

// Transformed by world, view and projection. Layout 0x1C2, 28 bytes.
struct LVertex {
  float x = 0, y = 0, z = 0;
  uint32_t diffuse = 0;
  uint32_t specular = 0xFFFFFFFFu;
  float u = 0, v = 0;
};
static_assert(sizeof(LVertex) == 28);

// A glyph quad's vertex: a TLVertex and a second coordinate set. Layout 0x2C4, 40 bytes.
struct GlyphVertex {
  TLVertex vertex;
  float u1 = 0, v1 = 0;
};
static_assert(sizeof(GlyphVertex) == 40);
