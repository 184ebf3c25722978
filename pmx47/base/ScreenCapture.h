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

// Where a capture takes its picture from. At a present, the back buffer holds the frame about to
// be presented; while a box or a dialog holds the script, the player sees the frame presented
// last, whatever the game has cleared or drawn into the back buffer since.
enum class CaptureSource { kBackBuffer, kPresentedFrame };

// The graphics side of the capture: copies the picture, makes the thumbnail or writes the
// screenshot into GameSystem's screenshot folder, then clears the request.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Called on the script thread with a request pending: just before each present, or while the
  // script is held and the last frame is shown again.
  virtual void CapturePending(GameSystem& system, CaptureSource source) = 0;
};
