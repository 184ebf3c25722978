#include "platform/ui/FramePresenter.h"

#include <algorithm>
#include <cstring>

#include "platform/input/PollStamp.h"

namespace kvr::ui {

namespace {
constexpr int kFrameShift = 0;  // the frame's width and height in the fitting's word
constexpr int kViewShift = 32;  // the view's
}  // namespace

void FramePresenter::Present(const uint32_t* pixels, int32_t width, int32_t height,
                             int32_t strideBytes) {
  if (pixels == nullptr || width <= 0 || height <= 0 || strideBytes < width * 4) return;
  std::function<void(uint64_t)> listener;
  uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    newest_.width = width;
    newest_.height = height;
    SetSizes(kFrameShift, width, height);
    newest_.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    for (int32_t row = 0; row < height; ++row) {
      std::memcpy(newest_.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width),
                  bytes + static_cast<size_t>(row) * static_cast<size_t>(strideBytes),
                  static_cast<size_t>(width) * 4);
    }
    number = CountFrameLocked(listener);
  }
  Notify(listener, number);
}

bool FramePresenter::PresentFilled(
    int32_t width, int32_t height,
    const std::function<bool(uint32_t* pixels, int32_t strideBytes)>& fill) {
  if (width <= 0 || height <= 0) return false;
  std::function<void(uint64_t)> listener;
  uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    // Same-sized frames reuse the buffer as it is: the writer overwrites every pixel.
    newest_.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!fill(newest_.pixels.data(), width * 4)) {
      // The writer may have left part of a picture in the frame: none is shown rather than that.
      newest_ = Frame();
      return false;
    }
    newest_.width = width;
    newest_.height = height;
    SetSizes(kFrameShift, width, height);
    number = CountFrameLocked(listener);
  }
  Notify(listener, number);
  return true;
}

bool FramePresenter::PresentAgain() {
  std::function<void(uint64_t)> listener;
  uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    if (newest_.width <= 0) return false;
    number = CountFrameLocked(listener);
  }
  Notify(listener, number);
  return true;
}

uint64_t FramePresenter::CountFrameLocked(std::function<void(uint64_t)>& listener) {
  const uint64_t number = ++count_;
  newest_.number = number;
  listener = listener_;
  return number;
}

void FramePresenter::Notify(const std::function<void(uint64_t)>& listener, uint64_t number) {
  if (listener) listener(number);
}

Frame FramePresenter::Newest() const {
  std::lock_guard lock(mutex_);
  return ShownLocked();
}

bool FramePresenter::ReadNewest(const std::function<void(const Frame&)>& read) const {
  std::lock_guard lock(mutex_);
  const Frame& shown = ShownLocked();
  if (shown.width <= 0) return false;
  read(shown);
  return true;
}

const Frame& FramePresenter::ShownLocked() const {
  if (overlay_.width <= 0) return newest_;
  Frame& out = composed_;
  out.number = newest_.number;
  if (newest_.width <= 0) {
    // No frame yet: the picture on black.
    out.width = overlayX_ + overlay_.width;
    out.height = overlayY_ + overlay_.height;
    if (out.width <= 0 || out.height <= 0) return newest_;
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height),
                      0xFF000000u);
  } else {
    out.width = newest_.width;
    out.height = newest_.height;
    out.pixels.assign(newest_.pixels.begin(), newest_.pixels.end());
  }
  // The part of the picture that lies on the frame.
  const int32_t left = std::max(0, overlayX_);
  const int32_t top = std::max(0, overlayY_);
  const int32_t right = std::min(out.width, overlayX_ + overlay_.width);
  const int32_t bottom = std::min(out.height, overlayY_ + overlay_.height);
  for (int32_t y = top; y < bottom; ++y) {
    const uint32_t* from =
        overlay_.pixels.data() +
        static_cast<size_t>(y - overlayY_) * static_cast<size_t>(overlay_.width) +
        (left - overlayX_);
    uint32_t* to =
        out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width) + left;
    if (right > left) std::memcpy(to, from, static_cast<size_t>(right - left) * 4);
  }
  return out;
}

void FramePresenter::SetOverlay(const uint32_t* pixels, int32_t width, int32_t height, int32_t x,
                                int32_t y) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  std::memcpy(OverlayBuffer(width, height), pixels,
              static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  ShowOverlayBuffer(x, y);
}

uint32_t* FramePresenter::OverlayBuffer(int32_t width, int32_t height) {
  overlayBack_.width = std::max(width, 0);
  overlayBack_.height = std::max(height, 0);
  // Same-sized pictures reuse the buffer as it is: the writer overwrites every pixel.
  overlayBack_.pixels.resize(static_cast<size_t>(overlayBack_.width) *
                             static_cast<size_t>(overlayBack_.height));
  return overlayBack_.pixels.data();
}

void FramePresenter::ShowOverlayBuffer(int32_t x, int32_t y) {
  if (overlayBack_.width <= 0 || overlayBack_.height <= 0) return;
  std::function<void(uint64_t)> listener;
  uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    // The shown picture's pixels become the next back buffer.
    std::swap(overlay_, overlayBack_);
    overlayX_ = x;
    overlayY_ = y;
    number = CountFrameLocked(listener);
  }
  Notify(listener, number);
}

void FramePresenter::ClearOverlay() {
  std::function<void(uint64_t)> listener;
  uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    if (overlay_.width <= 0) return;
    overlay_ = Frame();
    // Without a presented frame there is nothing left to show.
    if (newest_.width <= 0) return;
    number = CountFrameLocked(listener);
  }
  Notify(listener, number);
}

bool FramePresenter::HasOverlay() const {
  std::lock_guard lock(mutex_);
  return overlay_.width > 0;
}

void FramePresenter::SetListener(std::function<void(uint64_t)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void FramePresenter::SetViewSize(int32_t width, int32_t height) {
  SetSizes(kViewShift, width, height);
}

void FramePresenter::SetSizes(int shift, int32_t width, int32_t height) {
  // Sizes past 16 bits (no screen has them) are held at the largest.
  const auto clamp = [](int32_t size) {
    return static_cast<uint64_t>(std::clamp(size, 0, 0xFFFF));
  };
  const uint64_t pair = clamp(width) | clamp(height) << 16;
  uint64_t now = fitSizes_.load();
  uint64_t wanted = 0;
  do {
    wanted = (now & ~(uint64_t{0xFFFFFFFF} << shift)) | pair << shift;
  } while (!fitSizes_.compare_exchange_weak(now, wanted));
  // The pointer's pollers map through the fitting: a new size is a change of what they read.
  if (wanted != now) input::PollStamp::Changed();
}

void FramePresenter::SetFullScreen(bool fullScreen) {
  if (fullScreen_.exchange(fullScreen) != fullScreen) input::PollStamp::Changed();
}

FramePresenter::FitSizes FramePresenter::Sizes() const {
  const uint64_t word = fitSizes_.load(std::memory_order_relaxed);
  const auto at = [word](int shift) { return static_cast<int32_t>((word >> shift) & 0xFFFF); };
  return {at(kFrameShift), at(kFrameShift + 16), at(kViewShift), at(kViewShift + 16)};
}

ClientPoint FramePresenter::FittedToPicture(ClientPoint inView) const {
  const FitSizes sizes = Sizes();
  const ViewRect fit = FitRect(sizes.frameWidth, sizes.frameHeight, sizes.viewWidth,
                               sizes.viewHeight, /*fullScreen=*/true);
  if (fit.width <= 0 || fit.height <= 0) return inView;
  // In 64-bit integers: exact, and truncated toward zero as a float division would be.
  return {static_cast<int32_t>(int64_t{inView.x - fit.x} * sizes.frameWidth / fit.width),
          static_cast<int32_t>(int64_t{inView.y - fit.y} * sizes.frameHeight / fit.height)};
}

ClientPoint FramePresenter::ToView(ClientPoint inPicture) const {
  const FitSizes sizes = Sizes();
  const ViewRect fit =
      FitRect(sizes.frameWidth, sizes.frameHeight, sizes.viewWidth, sizes.viewHeight, FullScreen());
  if (fit.width <= 0 || fit.height <= 0) return inPicture;
  // The first view pixel that reads as the point: where the scale is not whole, the truncated
  // product would lie in the picture pixel before (1.6 times 52 is 83.2; 83 reads as 51).
  const auto firstShowing = [](int32_t point, int32_t shown, int32_t size) {
    const int64_t product = int64_t{point} * shown;
    return static_cast<int32_t>(product / size + (product > 0 && product % size != 0 ? 1 : 0));
  };
  return {fit.x + firstShowing(inPicture.x, fit.width, sizes.frameWidth),
          fit.y + firstShowing(inPicture.y, fit.height, sizes.frameHeight)};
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
