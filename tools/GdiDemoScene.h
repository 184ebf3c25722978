#pragma once

#include <cstdint>
#include <string>

#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiImageEffect.h"
#include "pmx47/graphics/GdiObjects.h"
#include "pmx47/graphics/GdiSprite.h"

namespace video {
class FrameSink;
}

namespace kvr::tools {

// A small GDI-mode scene that exercises the drawing paths: a copied background, a translucent
// sprite cut at the left and bottom edges, a scaled sprite cut at the top, an animation strip
// cut at the right and bottom, a colour box, text, a line and a masked fade of a picture over
// everything. Used by the golden-frame test and by kvr-gdi-frames.
class GdiDemoScene {
 public:
  // Frames are presented to the sink; `text` is drawn with the current glyph rasteriser.
  GdiDemoScene(int32_t width, int32_t height, video::FrameSink* sink, std::string text);

  // Starts the fade (timed by the engine clock).
  void StartFade(uint32_t milliseconds) { fade_.StartTimed(&mask_, milliseconds); }
  // Draws and presents frame `number`; sprites move with it. False when a draw failed.
  bool Frame(int32_t number);
  bool FadeRunning() const { return !fade_.IsIdle(); }

 private:
  class StripFrames : public GdiFrameSource {
   public:
    void Advance() override { current_ = (current_ + 1) % 3; }
    void Select(int32_t frame) override { current_ = frame % 3; }
    bool CurrentFrame(Rect& source, Point& offset) const override;

   private:
    int32_t current_ = 0;
  };

  int32_t width_;
  int32_t height_;
  std::string text_;
  GdiGraphics device_;
  GdiSprite backBuffer_, background_, ghost_, checker_, strip_, box_, next_, mask_;
  StripFrames frames_;
  GdiImageEffect fade_;
  GdiFont font_;
};

}  // namespace kvr::tools
