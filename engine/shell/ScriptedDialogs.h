#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace kvr::ui {
class WindowSystem;
struct FolderDialogRequest;
}  // namespace kvr::ui

// Answers the engine's dialogs without a player, for headless runs and tests: each dialog (or
// folder browser) that opens takes the next answer of the list, in order; a dialog with no
// answer left is cancelled. An answer is "cancel", or "ok" with values after a ':' separated by
// '|': the text of a text-input dialog, the two names of a name entry, the index of a list
// choice, the folder of a folder browser, the folder (and "wallpaper" to tick that option) of
// the image-save dialog, and the slot (0 to 49) of the slot dialog with the comment to type in
// its field. Thread-safe.
class ScriptedDialogs {
 public:
  struct Answer {
    bool accept = true;
    std::vector<std::string> values;  // Shift-JIS
  };

  // Parses "ok", "cancel", "ok:VALUE" or "ok:VALUE|VALUE" (values in UTF-8).
  [[nodiscard]] static bool Parse(std::string_view text, Answer& answer);

  void Add(Answer answer);
  // Answers the dialogs and folder browsers of `system` from now on.
  void Install(kvr::ui::WindowSystem& system);

 private:
  std::optional<Answer> Next();
  void Respond(kvr::ui::WindowSystem& system, kvr::ui::Hwnd dialog, int32_t templateId);
  std::optional<std::string> ChooseFolder();
  void ChooseSlot(kvr::ui::WindowSystem& system, kvr::ui::Hwnd dialog, int32_t slot,
                  const std::string* comment);

  std::mutex mutex_;
  std::deque<Answer> answers_;
  // The folder the image-save dialog's own browser gets (its answer names it).
  std::optional<std::string> browseFolder_;
};
