#include "platform/ui/FramePresenter.h"

#include <cstring>

namespace kvr::ui {

void FramePresenter::Present(const uint32_t* pixels, int32_t width, int32_t height,
                             int32_t strideBytes) {
  if (pixels == nullptr || width <= 0 || height <= 0 || strideBytes < width * 4) return;
  std::function<void(uint64_t)> listener;
  uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    newest_.width = width;
    newest_.height = height;
    newest_.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    for (int32_t row = 0; row < height; ++row) {
      std::memcpy(newest_.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width),
                  bytes + static_cast<size_t>(row) * static_cast<size_t>(strideBytes),
                  static_cast<size_t>(width) * 4);
    }
    number = ++count_;
    newest_.number = number;
    listener = listener_;
  }
  if (listener) listener(number);
}

Frame FramePresenter::Newest() const {
  std::lock_guard lock(mutex_);
  return newest_;
}

void FramePresenter::SetListener(std::function<void(uint64_t)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

ViewRect FramePresenter::FitRect(int32_t frameWidth, int32_t frameHeight, int32_t viewWidth,
                                 int32_t viewHeight, bool fullScreen) {
  if (frameWidth <= 0 || frameHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) return {};
  if (!fullScreen) return {0, 0, frameWidth, frameHeight};
  // Compare the aspects in 64-bit integers: the wider side limits the scale.
  const int64_t byWidth = int64_t{viewWidth} * frameHeight;
  const int64_t byHeight = int64_t{viewHeight} * frameWidth;
  int32_t width = viewWidth;
  int32_t height = viewHeight;
  if (byWidth > byHeight) {
    width = static_cast<int32_t>(byHeight / frameHeight);
  } else {
    height = static_cast<int32_t>(byWidth / frameWidth);
  }
  return {(viewWidth - width) / 2, (viewHeight - height) / 2, width, height};
}

}  // namespace kvr::ui
