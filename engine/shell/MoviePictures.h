#pragma once

#include "platform/movie/PictureSink.h"

namespace kvr::ui {
class FramePresenter;
}

// Shows a movie's pictures over the game's picture in the window's presenter.
class MoviePictures final : public movie::PictureSink {
 public:
  explicit MoviePictures(kvr::ui::FramePresenter& presenter) : presenter_(presenter) {}
  uint32_t* PictureBuffer(int32_t width, int32_t height, int32_t* strideBytes) override;
  void ShowPicture(const movie::ScreenRect& destination) override;
  void HidePicture() override;

 private:
  kvr::ui::FramePresenter& presenter_;
};
