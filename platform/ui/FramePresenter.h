#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/ui/PictureFitting.h"
#include "platform/ui/UiTypes.h"

namespace kvr::ui {

// One presented frame: 32-bit pixels 0xAARRGGBB, rows top to bottom.
struct Frame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint64_t number = 0;  // 1 for the first frame presented
};

class FramePresenter;

// A watch of a presenter's fitting, made by FramePresenter::WatchFitting and held by the watcher:
// the one tie between the two, which neither side can outlive. Ending it (or destroying it) ends
// the watch for good: once End returns, the watcher is not running and is never called again,
// whether the presenter is still there or not. A presenter that goes ends every watch of it, after
// its last call of the watcher. End may be called from within the watcher itself, and never while
// holding a lock the watcher takes. Move-only.
class FittingWatch {
 public:
  FittingWatch() = default;
  ~FittingWatch() { End(); }
  FittingWatch(FittingWatch&& other) noexcept = default;
  FittingWatch& operator=(FittingWatch&& other) noexcept {
    if (this != &other) {
      End();
      link_ = std::move(other.link_);
    }
    return *this;
  }
  FittingWatch(const FittingWatch&) = delete;
  FittingWatch& operator=(const FittingWatch&) = delete;

  void End();

 private:
  friend class FramePresenter;
  // Shared by the watch and its presenter; its lock is held while the watcher runs.
  struct Link {
    std::recursive_mutex mutex;
    FramePresenter* presenter = nullptr;  // null once either side has ended the watch
    std::function<void(bool gone)> watcher;
  };
  explicit FittingWatch(std::shared_ptr<Link> link) : link_(std::move(link)) {}
  std::shared_ptr<Link> link_;
};

// Holds the newest presented frame for the view in the main window's client area. The script
// thread presents; the window thread shows the newest frame, dropping any it never got to.
class FramePresenter {
 public:
  FramePresenter() = default;
  // Tells the fitting's watchers that the presenter is gone, and ends their watches.
  ~FramePresenter();
  FramePresenter(const FramePresenter&) = delete;
  FramePresenter& operator=(const FramePresenter&) = delete;

  // Any thread (the presenting one): copies the frame; `strideBytes` may exceed width * 4.
  void Present(const uint32_t* pixels, int32_t width, int32_t height, int32_t strideBytes);
  // The same with the pixels written straight into the presenter's frame: `fill` writes every
  // pixel of width × height, rows `strideBytes` apart, while the frame is locked. False when
  // `fill` fails: nothing is presented, and the frame shown before is gone.
  bool PresentFilled(int32_t width, int32_t height,
                     const std::function<bool(uint32_t* pixels, int32_t strideBytes)>& fill);
  // Any thread: presents the newest frame once more, as a new frame (the view repaints, a frame
  // dump writes it); false, and nothing done, before the first present.
  bool PresentAgain();
  // Hands the newest frame, with the overlay drawn over it, to `read` while it is locked (a
  // presenting thread waits for the call to end): a view draws it without copying it first.
  // False, and no call, before the first frame and overlay.
  bool ReadNewest(const std::function<void(const Frame&)>& read) const;
  // A copy of the newest frame (empty before the first present), with the overlay drawn over it.
  Frame Newest() const;

  // Any thread (a movie's decode thread): a picture shown over the presented frames with its top
  // left at (x, y) of the frame, until it is replaced or cleared. Each change counts as a frame
  // (the view repaints, a frame dump writes it), so the picture moves even while nothing else is
  // presented. Clearing counts as a frame only over a presented frame.
  void SetOverlay(const uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y);
  // The same in two steps, so that a movie's picture is converted straight into the presenter:
  // the back buffer of the overlay, width × height pixels with rows 4 × width bytes apart (its
  // contents are what it last held), then ShowOverlayBuffer shows it. One writer at a time (the
  // buffer is not locked between the two).
  uint32_t* OverlayBuffer(int32_t width, int32_t height);
  void ShowOverlayBuffer(int32_t x, int32_t y);
  void ClearOverlay();
  bool HasOverlay() const;
  uint64_t FrameCount() const { return count_.load(); }

  // Called on the presenting thread after each frame is stored, with its number (the view
  // schedules a repaint and reads the newest frame then).
  void SetListener(std::function<void(uint64_t)> listener);

  void SetBorderColor(uint32_t rgb) { borderColor_ = rgb; }
  uint32_t BorderColor() const { return borderColor_; }
  void SetFullScreen(bool fullScreen);
  bool FullScreen() const { return fullScreen_; }

  // The fitting of the picture into the view (PictureFitting), made of the picture's size, the
  // view's place and full screen. Any thread: the size of the picture, the device's back buffer,
  // from the moment the device exists (until it is given, each presented frame's size).
  void SetPictureSize(int32_t width, int32_t height);
  // Window thread: the size of the screen that the top-level window showing the frames covers in
  // full screen, and where the view (its client area) lies in that window; SetViewSize for a view
  // that covers the window.
  void SetViewPlace(int32_t screenWidth, int32_t screenHeight, int32_t viewX, int32_t viewY);
  void SetViewSize(int32_t width, int32_t height) { SetViewPlace(width, height, 0, 0); }
  // Any thread: the fitting as the view draws it now.
  PictureFitting Fitting() const;
  static ViewRect FitRect(int32_t frameWidth, int32_t frameHeight, int32_t viewWidth,
                          int32_t viewHeight, bool fullScreen) {
    return PictureFitting::Fit(frameWidth, frameHeight, viewWidth, viewHeight, fullScreen);
  }

  // Watches the fitting (the window system whose window shows the frames does): `watcher` is
  // called after each change of the fitting, on the thread that made it, with false, and once
  // with true as the presenter goes. Never while the presenter holds a lock of its own, so the
  // watcher may read the fitting. The watch lasts until the returned watch ends (FittingWatch).
  [[nodiscard]] FittingWatch WatchFitting(std::function<void(bool gone)> watcher);

 private:
  // Counts a new frame and tells the listener (called with the lock held; the listener is called
  // after it is let go).
  uint64_t CountFrameLocked(std::function<void(uint64_t)>& listener);
  void Notify(const std::function<void(uint64_t)>& listener, uint64_t number);

  // The newest frame with the overlay drawn over it (with the lock held; empty when there is
  // nothing to show).
  const Frame& ShownLocked() const;

  mutable std::mutex mutex_;
  Frame newest_;
  // The newest frame under the overlay, kept across reads so that a repaint allocates nothing.
  mutable Frame composed_;
  Frame overlay_;
  Frame overlayBack_;  // the writer's, between OverlayBuffer and ShowOverlayBuffer
  int32_t overlayX_ = 0;
  int32_t overlayY_ = 0;
  std::atomic<uint64_t> count_{0};
  std::function<void(uint64_t)> listener_;
  std::atomic<uint32_t> borderColor_{0};
  std::atomic<bool> fullScreen_{false};

  // Changes the fitting under its lock; counts the change and tells the watchers when there was
  // one.
  template <typename Change>
  void ChangeFitting(Change&& change);
  // A presented frame's size becomes the picture's until the picture's size is given.
  void TakeFrameSize(int32_t width, int32_t height);
  mutable std::mutex fitMutex_;
  PictureFitting fitting_;  // its full-screen flag is fullScreen_'s
  bool pictureSizeGiven_ = false;
  // Tells every watcher, each under its watch's lock.
  void TellWatchers(bool gone);
  friend class FittingWatch;
  void Unwatch(const FittingWatch::Link* link);
  std::mutex watchMutex_;
  std::vector<std::shared_ptr<FittingWatch::Link>> watches_;
};

}  // namespace kvr::ui
