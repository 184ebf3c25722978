#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pmx47/window/WindowControl.h"

// One accelerator of a window's table: a key with its modifiers gives a command id.
struct Accelerator {
  uint32_t key = 0;        // virtual-key code
  uint32_t modifiers = 0;  // kvr::ui::kModShift | kModControl | kModAlt
  uint16_t command = 0;
};

// The process object: the main window class, the owner window of dialogs, and the window
// thread's message loop, which first offers each message to the registered modeless dialogs and
// then to the accelerator tables.
class Application {
 public:
  static constexpr int kSlots = 16;

  Application() = default;
  ~Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void SetWindowClass(uint32_t style, WNDPROC proc, const std::string& className);
  // Colour: a COLORREF below 0x1000000; the menu, cursor and icons are our own resources.
  void SetClassResources(uint32_t color, int menuId, uintptr_t icon, uintptr_t smallIcon);
  [[nodiscard]] bool RegisterWindowClass();
  const std::string& ClassName() const { return className_; }
  uint32_t BackgroundColor() const { return backgroundColor_; }

  void SetOwnerWindow(HWND window) { ownerWindow = window; }
  // A modal dialog of the resources' templates, owned by the owner window: answers the value
  // given to EndDialog, or -1 when the template is missing or there is no window layer.
  intptr_t DialogBox(int templateId, WNDPROC dialogProc);
  // A modeless dialog of the resources' templates, owned by the owner window (shown when its
  // template says so); 0 on failure.
  HWND CreateDialog(int templateId, WNDPROC dialogProc);
  // Ends a modal dialog with its result.
  static bool EndDialog(HWND dialog, intptr_t result);

  // Runs the message loop until WM_QUIT; answers the quit code.
  int Run();
  // Offers a message to the dialogs and accelerators: true when one of them took it.
  bool PreTranslate(const kvr::ui::Msg& msg);
  // Stops at the first accelerator that handles a key.
  bool TranslateAccelerator(HWND window, const std::vector<Accelerator>& table,
                            const kvr::ui::Msg& msg);

  // Whether the desktop's system keys are blocked: a desktop-wide keyboard hook has no
  // counterpart here, so only the state is kept.
  bool BlockSystemKeys(bool release);

  // Slots the debugger fills: modeless dialogs (0 = free), two more by reference, and
  // accelerator tables per window.
  std::array<HWND, kSlots> dialogs{};
  std::array<const HWND*, 2> dialogRefs{};
  std::array<HWND, kSlots> acceleratorWindows{};
  std::array<std::vector<Accelerator>, kSlots> accelerators{};
  HWND ownerWindow = 0;

 private:
  bool IsDialogMessage(HWND dialog, const kvr::ui::Msg& msg);

  uint32_t classStyle_ = 0;
  WNDPROC proc_ = nullptr;
  std::string className_;
  uint32_t backgroundColor_ = 0xFFFFFF;
  int menuId_ = 0;
  uintptr_t icon_ = 0;
  uintptr_t smallIcon_ = 0;
  bool keysBlocked_ = false;
};
