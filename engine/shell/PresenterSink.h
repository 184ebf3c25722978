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

 private:
  kvr::ui::FramePresenter& presenter_;
};
