#pragma once

#include <array>
#include <cstdint>

#include "engine/shell/SlotDialog.h"
#include "platform/ui/UiTypes.h"

namespace kvr::ui {
class WindowSystem;
}

// The window of the slot dialog (template 126): a tab strip of ten pages and, for the five
// slots of the page shown, a framed thumbnail, a label, a comment field and the action button,
// with "キャンセル" below. The controls show the SlotDialog model and hand it the player's choices;
// a 16 ms timer lets the model see the capture and the end of the save or load function.
class SlotDialogWindow {
 public:
  static constexpr int32_t kTemplateId = 126;
  static constexpr int32_t kTabId = 1000;
  static constexpr int32_t kCancelId = 1001;
  // Row r's controls: thumbnail kFirstThumbnailId + r, label, comment, button likewise.
  static constexpr int32_t kFirstThumbnailId = 1010;
  static constexpr int32_t kFirstLabelId = 1020;
  static constexpr int32_t kFirstCommentId = 1030;
  static constexpr int32_t kFirstButtonId = 1040;
  static constexpr uint32_t kTimerId = 1;
  static constexpr uint32_t kTimerMs = 16;

  SlotDialogWindow(kvr::ui::WindowSystem& system, SlotDialog& model)
      : system_(system), model_(model) {}
  ~SlotDialogWindow();

  // Runs the dialog modally over `owner` in the mode given; answers when it has closed.
  void Run(kvr::ui::Hwnd owner, bool saveMode);

  static intptr_t Procedure(kvr::ui::Hwnd dialog, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);

 private:
  void Init(kvr::ui::Hwnd dialog);
  void CreateControls();
  void Show();
  void Command(uint32_t id);
  void Tick();
  void Close();
  void ReleasePictures();
  void CreateFonts();
  void ReleaseFonts();
  kvr::ui::Hwnd Item(int32_t id) const;

  kvr::ui::WindowSystem& system_;
  SlotDialog& model_;
  kvr::ui::Hwnd dialog_ = 0;
  std::array<uintptr_t, SlotDialog::kRowCount> pictures_{};
  // "MS Gothic" at 12, 10 and 14 pixels: labels, comments and Cancel; the dialog, its tab strip
  // and thumbnails; the action buttons.
  uintptr_t textFont_ = 0;
  uintptr_t smallFont_ = 0;
  uintptr_t buttonFont_ = 0;
};
