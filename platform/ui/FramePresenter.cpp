/*
 * Holds the newest frame and an optional overlay picture, joins them when a reader asks, and tells
 * a listener the number of each new state. Frames, overlay and listener are guarded by mutex_, and
 * the listener is called after it is released. How the picture fits the screen is kept apart under
 * fitMutex_; a real change there goes to the input pollers and to the watchers. Each watcher hangs
 * on a link with its own mutex, so that watch and presenter can end in either order.
 */
#include "platform/ui/FramePresenter.h"

#include <algorithm>
#include <cstring>

#include "platform/input/PollStamp.h"

namespace kvr::ui {

FramePresenter::~FramePresenter() {
  TellWatchers(/*gone=*/true);
}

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
    // Row by row, as the source's rows may be padded while the frame's are packed: at width 2 and
    // stride 12, row 1 goes from byte 12 to pixel 2.
    for (int32_t row = 0; row < height; ++row) {
      std::memcpy(newest_.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width),
                  bytes + static_cast<size_t>(row) * static_cast<size_t>(strideBytes),
                  static_cast<size_t>(width) * 4);
    }
    number = CountFrameLocked(listener);
  }
  TakeFrameSize(width, height);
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
    // Runs with mutex_ held: readers wait for the whole fill, and the writer must not call a
    // method here that takes mutex_, or it would wait for itself.
    if (!fill(newest_.pixels.data(), width * 4)) {
      // The writer may have left part of a picture in the frame: none is shown rather than that.
      newest_ = Frame();
      return false;
    }
    newest_.width = width;
    newest_.height = height;
    number = CountFrameLocked(listener);
  }
  TakeFrameSize(width, height);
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

// Call with mutex_ held. The listener is copied out so that Notify can run it unlocked; it may
// then read the frame, but one just replaced can still get a late call.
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

// Reads in place where Newest copies. The frame is good only inside `read`, which must not call
// back into methods that take mutex_.
bool FramePresenter::ReadNewest(const std::function<void(const Frame&)>& read) const {
  std::lock_guard lock(mutex_);
  const Frame& shown = ShownLocked();
  if (shown.width <= 0) return false;
  read(shown);
  return true;
}

const Frame& FramePresenter::ShownLocked() const {
  if (overlay_.width <= 0) return newest_;
  // Rebuilt at each read while an overlay is shown. newest_ keeps its own pixels, so the overlay
  // can move or go without a new frame being presented.
  Frame& out = composed_;
  out.number = newest_.number;
  if (newest_.width <= 0) {
    // No frame yet: the picture on black.
    out.width = overlayX_ + overlay_.width;
    // A 100 by 50 picture at (20, 10) gives 120 by 60. One lying wholly above or left of the
    // origin leaves no area, and the empty newest_ is answered.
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
  // Clipped on all sides: at x = -10 and width 50, a wide enough frame takes its columns 0 to 39
  // from the picture's columns 10 to 49.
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
    // With no overlap across, the difference can be negative and would turn into a huge size.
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

// Works on the back buffer without mutex_, so this call, the writing and ShowOverlayBuffer need
// one writer at a time. Ask again for each picture: after the swap the old pointer leads into the
// one being shown.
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

template <typename Change>
void FramePresenter::ChangeFitting(Change&& change) {
  {
    std::lock_guard lock(fitMutex_);
    const PictureFitting before = fitting_;
    change(fitting_);
    // Frames of an unchanged size come through here with every Present, and must not disturb
    // pollers and watchers.
    if (fitting_ == before) return;
  }
  // The pointer's pollers map through the fitting: a change is a change of what they read.
  input::PollStamp::Changed();
  // Called after fitMutex_ is released, so that a watcher can ask for Fitting().
  TellWatchers(/*gone=*/false);
}

void FramePresenter::SetPictureSize(int32_t width, int32_t height) {
  ChangeFitting([&](PictureFitting& fitting) {
    pictureSizeGiven_ = true;
    fitting.pictureWidth = std::max(width, 0);
    fitting.pictureHeight = std::max(height, 0);
  });
}

void FramePresenter::TakeFrameSize(int32_t width, int32_t height) {
  ChangeFitting([&](PictureFitting& fitting) {
    // A size given through SetPictureSize outranks that of the frames.
    if (pictureSizeGiven_) return;
    fitting.pictureWidth = width;
    fitting.pictureHeight = height;
  });
}

void FramePresenter::SetViewPlace(int32_t screenWidth, int32_t screenHeight, int32_t viewX,
                                  int32_t viewY) {
  ChangeFitting([&](PictureFitting& fitting) {
    fitting.areaWidth = std::max(screenWidth, 0);
    fitting.areaHeight = std::max(screenHeight, 0);
    fitting.viewX = viewX;
    fitting.viewY = viewY;
  });
}

void FramePresenter::SetFullScreen(bool fullScreen) {
  ChangeFitting([&](PictureFitting& fitting) {
    fullScreen_ = fullScreen;
    fitting.fullScreen = fullScreen;
  });
}

PictureFitting FramePresenter::Fitting() const {
  std::lock_guard lock(fitMutex_);
  return fitting_;
}

FittingWatch FramePresenter::WatchFitting(std::function<void(bool gone)> watcher) {
  // Shared by the presenter's list and the watch, so the link lasts until both have let go.
  auto link = std::make_shared<FittingWatch::Link>();
  link->presenter = this;
  link->watcher = std::move(watcher);
  std::lock_guard lock(watchMutex_);
  watches_.push_back(link);
  return FittingWatch(std::move(link));
}

void FramePresenter::TellWatchers(bool gone) {
  // The watchers are called without the list's lock: a watch may end meanwhile (its watcher
  // holds a lock that the one ending it waits for), and the presenter's end takes the list.
  std::vector<std::shared_ptr<FittingWatch::Link>> links;
  {
    std::lock_guard lock(watchMutex_);
    if (gone) {
      links.swap(watches_);
    } else {
      links = watches_;
    }
  }
  for (const std::shared_ptr<FittingWatch::Link>& link : links) {
    std::lock_guard lock(link->mutex);
    if (link->presenter == nullptr) continue;  // ended meanwhile
    // A copy: the watcher may end its own watch, which drops the function.
    const std::function<void(bool)> watcher = link->watcher;
    if (watcher) watcher(gone);
    if (gone) {
      // Cuts the tie, so that a later End does not reach for a presenter that is gone.
      link->presenter = nullptr;
      link->watcher = nullptr;
    }
  }
}

void FramePresenter::Unwatch(const FittingWatch::Link* link) {
  std::lock_guard lock(watchMutex_);
  std::erase_if(watches_, [link](const auto& held) { return held.get() == link; });
}

void FittingWatch::End() {
  if (link_ == nullptr) return;
  {
    // Waits for a call of the watcher under way on another thread.
    std::lock_guard lock(link_->mutex);
    // Takes the link's lock first and then the list's. TellWatchers lets go of the list before it
    // locks a link, so the two cannot block each other.
    if (link_->presenter != nullptr) link_->presenter->Unwatch(link_.get());
    link_->presenter = nullptr;
    link_->watcher = nullptr;
  }
  // Outside the block, because this may free the link, and its mutex has to outlive the lock on
  // it.
  link_.reset();
}

}  // namespace kvr::ui
