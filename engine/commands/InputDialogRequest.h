#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "pmx47/window/WindowControl.h"

// What a text-input or name-entry dialog is asked and what it answers. The script thread fills
// it before it posts the dialog's window request and reads it only once the request is
// complete; the window thread runs the dialog, which sets `open` while it shows, writes the
// texts entered and whether the player accepted them, and completes the request.
//
// Text input: string 0 caption, 1 label, 2 text (initial, then entered), 3 OK text, 4 Cancel
// text; int 0 maximum length, int 2 width option (0 narrow, 1 middle, other wide).
// Name entry: string 0 caption, 1 and 2 the two entries; ints 0 and 1 their maximum lengths.
class InputDialogRequest {
 public:
  std::array<std::string, 5> strings;
  std::array<int32_t, 3> ints{};
  std::atomic<bool> open{false};
  std::atomic<bool> pending{false};

  // Script thread, before posting: a new request, not complete and not accepted.
  void Begin();
  // Window thread, once: the dialog closed (accepted: OK was chosen and the texts copied), or
  // could not be shown.
  void Complete(bool accepted);
  bool IsDone() const;
  // Waits at most `limit` for completion; true when complete.
  bool WaitFor(std::chrono::milliseconds limit);
  bool Accepted() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool accepted_ = false;
};

InputDialogRequest& TextInputRequest();
InputDialogRequest& NameInputRequest();

// Runs the dialog of a window request (9 text input, 10 name entry) modally on the window
// thread, owned by `owner`; answers whether the player accepted it. The shell's dialogs install
// it; while none is installed the requests complete at once, not accepted.
using InputDialogRunner =
    std::function<bool(uint32_t code, InputDialogRequest& request, HWND owner)>;
void SetInputDialogRunner(InputDialogRunner runner);

// The main window's side of requests 9 and 10 (window thread).
void ServeInputDialogRequest(uint32_t code, HWND owner);
