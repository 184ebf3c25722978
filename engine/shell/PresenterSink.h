#pragma once

#include "platform/video/FrameSink.h"

namespace kvr::ui {
class FramePresenter;
}

// Hands the graphics devices' presented frames to the window's presenter.
class PresenterSink final : public video::FrameSink {
 public:
  explicit PresenterSink(kvr::ui::FramePresenter& presenter) : presenter_(presenter) {}
  // Called on the presenting thread; the presenter copies the pixels.
  void OnFrame(const video::Frame& frame) override;
  // The device writes the frame into the presenter's own (one copy of the picture, not two).
  bool TakeFrame(uint32_t width, uint32_t height,
                 const std::function<bool(uint8_t* pixels, int32_t pitch)>& fill) override;
  // The presenter's newest frame, with a movie's picture over it.
  bool ReadLastFrame(const std::function<void(const video::Frame&)>& read) const override;
  bool PresentAgain() override;

 private:
  kvr::ui::FramePresenter& presenter_;
};
