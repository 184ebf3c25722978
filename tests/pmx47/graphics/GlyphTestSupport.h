#pragma once

// Glyphs of known shapes and a device that keeps what is drawn, for tests of the glyph atlases
// and the sprite fonts that draw from them.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/gdi/GlyphRasterizer.h"
#include "platform/video/RecordingDevice.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Vertices.h"

// Cells of the font's height (a negative height h gives cells of 5/4 |h|, a zero one 20), ascent
// 3/4 of the cell. Spaces are empty, control characters empty without an advance; a character
// listed in `glyphs` has that image; any other is a full box of half the cell, one column in and
// two rows above the baseline, advancing by the whole cell.
class PatternRasterizer final : public gdi::GlyphRasterizer {
 public:
  static int32_t Cell(const gdi::LogFont& font) {
    if (font.height > 0) return font.height;
    return font.height < 0 ? -font.height * 5 / 4 : 20;
  }
  bool GetTextMetrics(const gdi::LogFont& font, gdi::TextMetrics& out) override {
    out = gdi::TextMetrics();
    out.height = Cell(font);
    out.ascent = out.height * 3 / 4;
    out.descent = out.height - out.ascent;
    return true;
  }
  bool RenderGlyph(const gdi::LogFont& font, char32_t code, bool, gdi::GlyphImage& out) override {
    ++renders;
    const int32_t cell = Cell(font);
    out = gdi::GlyphImage();
    if (code < U' ') return true;  // control characters: nothing, no advance
    out.advance = cell;
    if (code == U' ' || code == U'\u3000') return true;
    const auto found = glyphs.find(code);
    if (found != glyphs.end()) {
      out = found->second;
      return true;
    }
    out.width = out.rows = cell / 2;
    out.left = 1;
    out.top = cell * 3 / 4 - 2;
    out.coverage.assign(static_cast<size_t>(out.width * out.rows), 255);
    return true;
  }

  std::map<char32_t, gdi::GlyphImage> glyphs;
  int renders = 0;
};

// A recording device that keeps the vertices and indices of every indexed draw.
class CapturingDevice final : public video::RecordingDevice {
 public:
  struct Draw {
    std::shared_ptr<video::VideoTexture> texture;
    std::vector<GlyphVertex> vertices;
    std::vector<uint16_t> indices;
    uint32_t mipFilter;
  };
  using RecordingDevice::RecordingDevice;
  std::vector<Draw> draws;

 protected:
  video::Result DoDraw(video::PrimitiveType type, uint32_t vertexCount, const void* vertices,
                       uint32_t stride, uint32_t indexCount, const uint16_t* indices) override {
    if (stride == sizeof(GlyphVertex) && indices != nullptr) {
      const auto* v = static_cast<const GlyphVertex*>(vertices);
      draws.push_back({texture(0), std::vector<GlyphVertex>(v, v + vertexCount),
                       std::vector<uint16_t>(indices, indices + indexCount),
                       samplerState(0, video::ss::kMipFilter)});
    }
    return RecordingDevice::DoDraw(type, vertexCount, vertices, stride, indexCount, indices);
  }
};

// A device on the capturing device, with the pattern rasteriser installed while it lives.
struct GlyphGraphics {
  explicit GlyphGraphics(int32_t width = 320, int32_t height = 240) {
    gdi::SetCurrentRasterizer(&rasterizer);
    graphics.SetDeviceFactory([this](const DeviceRequest& request, std::string*) {
      auto made = std::make_unique<CapturingDevice>(request.width, request.height);
      device = made.get();
      return made;
    });
    EXPECT_TRUE(graphics.Create(nullptr, width, height, 32, kDGraphicsHal, -1));
  }
  ~GlyphGraphics() {
    graphics.Release();
    gdi::SetCurrentRasterizer(nullptr);
  }
  GlyphGraphics(const GlyphGraphics&) = delete;
  GlyphGraphics& operator=(const GlyphGraphics&) = delete;

  PatternRasterizer rasterizer;
  DGraphics graphics;
  CapturingDevice* device = nullptr;
};
