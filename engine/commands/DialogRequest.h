#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// A dialog that a statement on the script thread asks the window thread for. The script thread
// fills the request's fields, Posts it and sends the window request; the window thread answers
// with Open when the dialog is shown and Close (after storing its answer in the fields) when it
// has gone, or with Refuse when it has no such dialog. The script thread reads the answer once
// the request has Finished (closed or refused), then Resets it. The state's lock orders the
// field writes of each side before the other side's reads.
class DialogRequest {
 public:
  enum class State { kIdle, kPosted, kOpen, kClosed, kRefused };

  DialogRequest() = default;
  DialogRequest(const DialogRequest&) = delete;
  DialogRequest& operator=(const DialogRequest&) = delete;

  State GetState() const;
  bool IsBusy() const;
  bool IsRefused() const { return GetState() == State::kRefused; }

  // Script thread.
  void Post();
  void Reset() { Move(State::kIdle); }
  // Waits until the request has finished or the time is up; true when it has finished.
  bool WaitUntilFinished(std::chrono::milliseconds limit);
  // Refuses a request that the window thread has not taken (opened or refused) within
  // `limitMs` of the engine's clock since it was posted; true when it did.
  bool RefuseIfNotTaken(uint32_t limitMs);

  // Window thread. Open and Refuse act only on a posted request, Close only on an open one, so a
  // dialog the player opened from the menu leaves the script's request alone. Open answers
  // whether the request was waiting for it (a request given up on is not shown).
  bool Open() { return Move(State::kPosted, State::kOpen); }
  void Close() { (void)Move(State::kOpen, State::kClosed); }
  void Refuse() { (void)Move(State::kPosted, State::kRefused); }

 private:
  void Move(State to);
  bool Move(State from, State to);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kIdle;
  uint32_t postedTick_ = 0;
};

// The list-choice dialog (window request 16): the strings to choose from and the caption; the
// answer is the chosen index, -1 for none.
struct ListDialogRequest : DialogRequest {
  std::vector<std::string> items;
  std::string caption;
  int32_t chosenIndex = -1;
};

// The folder dialog (window request 17): its title and the folder it starts in; the answer is the
// chosen folder and whether one was chosen.
struct FolderDialogRequest : DialogRequest {
  std::string title;
  std::string initialFolder;
  std::string chosenPath;
  bool chosen = false;
};

// The image-save dialog (window request 15): the picture's name (replaced by the saved file's
// name) and whether the wallpaper option may be used; the answer is whether a file was saved.
struct ImageSaveRequest : DialogRequest {
  std::string name;
  bool allowWallpaper = false;
  bool saved = false;
};

// The save and load slot dialog (menu commands 100 and 101): the mode it last ran in and the slot
// the player chose there (-1 for none, and again once a statement has read it).
struct SlotDialogRequest : DialogRequest {
  std::atomic<bool> saveMode{false};
  std::atomic<int32_t> selectedSlot{-1};
};
