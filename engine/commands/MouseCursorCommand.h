#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/commands/ElementRef.h"
#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"
#include "platform/ui/UiTypes.h"

class SpriteObject;
namespace kvr::ui {
class WindowSystem;
}

// The four cursor slots: slots 0 and 1 start as the standard arrow, 2 and 3 empty. The main
// window shows the cursor of slot 0 as its pointer.
struct CursorHandles {
  static constexpr int32_t kSlotCount = 4;
  std::array<kvr::ui::Hcursor, kSlotCount> handles{};
  // The slots that hold a cursor loaded from a file (released when replaced); the arrow is the
  // system's own.
  std::array<bool, kSlotCount> loaded{};
  // The window system the loaded cursors belong to.
  kvr::ui::WindowSystem* owner = nullptr;
};

// Command class 20: cursor files loaded into the slots, sprites kept for bitmap cursors, a
// smooth move of the pointer to a point, and the settings sheet's bitmap-cursor choice. The
// statement list (statements/Cursor.def) binds each statement to a handler below.
class MouseCursorCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

  // Gives back the cursors loaded from files and puts the arrow in slots 0 and 1 again.
  void ResetSlots();
  const CursorHandles& Handles() const { return cursors_; }
  SpriteObject* CursorSprite(int32_t slot) const;

 private:
  static const StatementHandlers<MouseCursorCommand>& Handlers();

  int32_t SlotArg() const;
  // Loads and shows the cursor file; false with the file at fault and the reason.
  [[nodiscard]] bool Load(int32_t slot, const std::string& name, std::string& file,
                          std::string& why);
  void LoadCursor();
  void SetCursorSprite();
  void MoveCursor();
  void SetCursorBitmapShown();
  void GetCursorBitmapShown();

  CursorHandles cursors_;
  std::array<ElementRef<SpriteObject>, CursorHandles::kSlotCount> sprites_;
};

// The settings sheet's choice "する" under "ビットマップ表示": shared with the window thread.
std::atomic<bool>& CursorBitmapShown();

// Installs the command of class 20 with the arrow in its slots. kvr and kvr-headless call it
// through InstallCommandClasses; tests of the class call it directly.
void InstallMouseCursorCommand();
// The installed command (tests and the shell's shutdown).
MouseCursorCommand& TheMouseCursorCommand();
