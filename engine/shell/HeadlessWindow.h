#pragma once

#include <memory>

#include "engine/shell/ShellDialogs.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowThread.h"

// The window layer of a run without a display (the script-testing runner): a window system with
// the null host, served on a thread of its own, and a hidden main window that answers the window
// requests of the command classes: the text-input boxes, which live as its children, the
// engine's dialogs, and the slot dialog's menu commands. Nobody sees the dialogs: they end as
// cancelled unless a dialog responder of the window system answers them. Current while it
// exists.
class HeadlessWindow {
 public:
  HeadlessWindow();
  ~HeadlessWindow();
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;

  kvr::ui::Hwnd MainWindow() const { return mainWindow_; }
  kvr::ui::WindowSystem& System() { return windows_.System(); }
  // What the dialogs use of the game; before the scripts start.
  void Connect(ShellDialogs::GameSource game);

 private:
  static intptr_t Procedure(kvr::ui::Hwnd window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);

  kvr::ui::NullWindowHost host_;
  kvr::ui::Hwnd mainWindow_ = 0;  // set by the window thread as it starts
  kvr::ui::WindowThread windows_;
  std::unique_ptr<ShellDialogs> dialogs_;
};
