#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/script/HandedFunction.h"
#include "engine/shell/SlotFiles.h"

class Bitmap;

// The save and load slot dialog without its window: 50 slots on 10 pages of 5, each shown with
// its label, comment and thumbnail file. In save mode the action buttons wait for the capture of
// the next presented frame. Choosing a slot stores its number for the game's statements and hands
// the game's save or load function to the script thread; the dialog closes once that function has
// returned, so the function may itself open boxes and dialogs on the window thread meanwhile. A
// save is all or nothing (SlotSave): what the save function writes, the thumbnail and the
// comment are committed together once the function has returned (or when the game has none),
// never when the scripts ended before it ran or a file failed.
// When the scripts end while the dialog is open (the player quit the game) the dialog cancels
// itself. Window thread only.
class SlotDialog {
 public:
  static constexpr int32_t kPageCount = 10;
  static constexpr int32_t kRowCount = 5;

  struct Row {
    std::string label;
    std::string comment;
    std::string thumbnailPath;  // empty when the slot has no thumbnail
  };

  // What the dialog asks of the engine.
  struct Hooks {
    // Asks for a capture of the next presented frame (no screenshot file); while pending is
    // true it has not been taken.
    std::function<void()> requestCapture;
    std::function<bool()> capturePending;
    // The captured thumbnail (null without a capture device).
    std::function<Bitmap*()> thumbnail;
    // Hands the save (true) or load function to the script thread, with what runs there just
    // before it and once it is over; and what became of it.
    std::function<void(bool save, HandedFunction::Around around)> handFunction;
    std::function<HandedFunction::Outcome()> functionOutcome;
    // True once the scripts are ending: the game is quitting.
    std::function<bool()> gameEnding;
    // Tells the player of a failure (engine text), in a box where there is a window. Called on
    // the script thread.
    std::function<void(const std::string& text)> tellPlayer;
    // Where the chosen slot goes for the game's statements.
    std::atomic<int32_t>* selectedSlot = nullptr;
  };

  enum class State { kClosed, kOpen, kRunningFunction };

  SlotDialog(SlotFiles files, Hooks hooks) : files_(std::move(files)), hooks_(std::move(hooks)) {}

  // Opens the dialog on the first page; save mode asks for the capture first.
  void Open(bool saveMode);
  bool SaveMode() const { return saveMode_; }
  State GetState() const { return state_; }
  bool ButtonsEnabled() const { return buttonsEnabled_; }
  int32_t Page() const { return page_; }
  const std::array<Row, kRowCount>& Rows() const { return rows_; }
  // Reads the rows of page 0..9 from the slot files.
  void ShowPage(int32_t page);
  // The window timer: enables the buttons once the capture is taken, finishes the choice once a
  // handed function has returned, and cancels the dialog when the game is quitting. True when
  // something changed.
  bool Tick();
  // The action button of a row, with the lines of its comment field.
  void Choose(int32_t row, const std::vector<std::string>& commentLines);
  void Cancel() { state_ = State::kClosed; }

 private:
  bool GameEnding() const { return hooks_.gameEnding && hooks_.gameEnding(); }
  // Ends a choice whose function is no longer waiting; false while it is.
  bool FinishChoice();
  // What the script thread does around the save function: gathers and commits the slot
  // (SlotSave).
  HandedFunction::Around SaveAround(int32_t slot, const std::vector<std::string>& commentLines);
  // And around the load function: puts the slot in order first, and keeps the function from
  // running when that fails.
  HandedFunction::Around LoadAround(int32_t slot) const;

  SlotFiles files_;
  Hooks hooks_;
  State state_ = State::kClosed;
  bool saveMode_ = false;
  bool buttonsEnabled_ = false;
  int32_t page_ = 0;
  std::array<Row, kRowCount> rows_;
};
