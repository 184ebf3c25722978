#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/script/MainWindowRequest.h"
#include "platform/ui/UiTypes.h"

class BoxRequest;
class InputQueues;
class ShellServices;

// The run flags of the script side that the window procedure writes.
struct ShellFlags {
  std::atomic<bool>* closeRequest = nullptr;
  std::atomic<int32_t>* pendingMenuCommand = nullptr;
  std::atomic<int32_t>* pendingPopupCommand = nullptr;
  std::atomic<bool>* saveLoadMode = nullptr;
  // The quit box was answered yes: stops the scripts unless their end is under way already (an
  // end asked for from outside); in one step with that test, under the runtime's end lock.
  std::function<void()> quitConfirmed;
};

// The main window's procedure: serves the window's messages on the window thread, fills the
// input queues, and serves the script thread's window requests.
class Message {
 public:
  static constexpr uint32_t kResizeTimerId = 0x5253;
  static constexpr uint32_t kResizeTimerMs = 500;
  // The source lines that the debugger's system messages give this procedure's rows (the
  // debugger shows each plus one).
  static constexpr int32_t kEraseBkGndLine = 399;
  static constexpr int32_t kResizeTimerLine = 14;
  static constexpr int32_t kDisplayChangeLine = 310;
  // Asks the window thread for the fatal shutdown (posted by a fatal error on another thread).
  static constexpr uint32_t kFatalExitMessage = kvr::ui::WM_USER + 1;
  // Asks the window thread to restore the window frame (posted by the movie poll).
  static constexpr uint32_t kRestoreWindowFrameMessage = kvr::ui::WM_USER + 2;

  Message(ShellServices& services, InputQueues& input, ShellFlags flags);
  ~Message();

  // The procedure of the main window's class; forwards to the current Message.
  static intptr_t Procedure(kvr::ui::Hwnd window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);
  intptr_t WindowProc(kvr::ui::Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Shows a box on the main window with the busy flag set around it (and the input blocked);
  // `answered` runs with the answer before the busy flag clears.
  int32_t MessageBox(std::atomic<bool>& busy, const std::string& text, const std::string& caption,
                     uint32_t type, const std::function<void(int32_t)>& answered = nullptr);

  std::atomic<bool> showMessageBusy{false};
  std::atomic<bool> quitConfirmBusy{false};
  std::atomic<bool> askMessageBusy{false};
  // Set from request 0 until the script thread starts, and again from WM_DESTROY on.
  std::atomic<bool> waitOnStop{false};
  std::atomic<bool> trackingPopup{false};

  static const char* QuitText();     // "終了します。\nよろしいですか？" in Shift-JIS
  static const char* QuitCaption();  // "確認"

 private:
  void Request(uint32_t code, intptr_t argument);
  void StartScriptThread();
  // Requests 2 and 4: the box of a script statement, whose record (a BoxRequest, kept alive by
  // its sender until it is complete) gets the answer.
  void ShowScriptBox(std::atomic<bool>& busy, intptr_t record, bool question);
  void ConfirmQuit(intptr_t argument);
  void UserDisplayChange();
  void StartResizeTimers();
  // True when the client area has the size of the device's display.
  bool ClientMatchesDisplay(kvr::ui::Hwnd window) const;
  void Destroy();
  void Command(uint32_t id);
  void MenuSelect(uintptr_t wParam, intptr_t lParam);
  void MouseMove(intptr_t lParam);
  void Button(uint32_t message, intptr_t lParam);
  void Wheel(uintptr_t wParam);
  bool FullScreen() const;
  void ShowMenuBar(bool show);

  ShellServices& services_;
  InputQueues& input_;
  ShellFlags flags_;
  kvr::ui::Hwnd window_ = 0;
  bool resizeTimerRunning_ = false;
};
