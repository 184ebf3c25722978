#pragma once

#include <atomic>

class GameSystem;

// A capture of the frame about to be presented, asked for by the window thread (the screenshot
// action sets both flags; the save-slot dialog sets requested alone and waits until it is clear
// again) and served on the script thread just before the next present.
struct CaptureRequest {
  std::atomic<bool> requested{false};
  std::atomic<bool> screenshot{false};
};

// The graphics side of the capture: copies the back buffer, makes the thumbnail or writes the
// screenshot into GameSystem's screenshot folder, then clears the request.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Called on the script thread just before each present, with a request pending.
  virtual void CapturePending(GameSystem& system) = 0;
};
