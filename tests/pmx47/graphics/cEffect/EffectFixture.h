#pragma once

// Pictures and a draw log on the recording device, for the transition tests.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/Texture.h"
#include "pmx47/graphics/Vertices.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"
#include "tests/pmx47/graphics/RecordingGraphics.h"

namespace effect_testing {

// A picture of the given image size on a quad, as a script's sprite holds it.
struct Picture {
  Picture(DGraphics& graphics, int32_t width, int32_t height) {
    EXPECT_TRUE(graphics.CreateTexture(&texture, width, height, video::Pool::kManaged, 0,
                                       video::Format::kA8R8G8B8));
    EXPECT_TRUE(graphics.AttachSprite(&quad));
    quad.SetTexture(0, &texture);
    EXPECT_TRUE(quad.FitToImage());
    EXPECT_TRUE(quad.ResetTexCoords());
  }
  EffectSprite AsEffectSprite() const {
    EffectSprite s;
    s.quad = const_cast<Sprite*>(&quad);
    s.texture = const_cast<Texture*>(&texture);
    s.life = life;
    s.watched = true;
    return s;
  }
  // The script lets the sprite go.
  void Forget() { life.reset(); }

  Texture texture;
  Sprite quad;
  std::shared_ptr<void> life = std::make_shared<int>(0);
};

// Every draw that reached the device, with a copy of its vertices, and the present count at
// its time.
struct DrawLog {
  struct Entry {
    video::PrimitiveType type;
    uint32_t stride;
    int frame;                     // presents before this draw
    std::vector<TLVertex> screen;  // pre-transformed draws
    std::vector<LVertex> world;    // transformed draws
    uint32_t indexCount;
  };

  explicit DrawLog(RecordingGraphics& r) : r_(r) {
    r.device->SetDrawObserver([this](const video::RecordingDevice::Draw& d) {
      Entry e{d.type, d.stride, r_.device->Count(video::DeviceCall::kPresent),
              {},     {},       d.indexCount};
      if (d.stride == sizeof(TLVertex)) {
        const auto* v = static_cast<const TLVertex*>(d.vertices);
        e.screen.assign(v, v + d.vertexCount);
      } else if (d.stride == sizeof(LVertex)) {
        const auto* v = static_cast<const LVertex*>(d.vertices);
        e.world.assign(v, v + d.vertexCount);
      }
      entries.push_back(std::move(e));
    });
  }
  ~DrawLog() { r_.device->SetDrawObserver(nullptr); }
  int Presents() const { return r_.device->Count(video::DeviceCall::kPresent); }
  // Draws made while frame `frame` was being drawn.
  std::vector<const Entry*> InFrame(int frame) const {
    std::vector<const Entry*> out;
    for (const Entry& e : entries) {
      if (e.frame == frame) out.push_back(&e);
    }
    return out;
  }

  std::vector<Entry> entries;

 private:
  RecordingGraphics& r_;
};

inline uint32_t AlphaOf(uint32_t argb) {
  return argb >> 24;
}

}  // namespace effect_testing
