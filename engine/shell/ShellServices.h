#pragma once

#include <cstdint>
#include <string>

// What the main window's procedure asks of the rest of the engine: start-up and shutdown, the
// script thread, and the devices behind the window requests. Called on the window thread. The
// defaults serve a game without those devices (the requests then do nothing).
class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Request 0: runs start-up (which may find another copy of the game and set the abort flag).
  virtual void StartUp() = 0;
  virtual bool Aborted() const = 0;
  virtual void StartScriptThread() = 0;
  // Stops the script thread: clears its run flag and waits (bounded) for it to finish.
  virtual void StopScriptThread() = 0;
  virtual void ShutDown() = 0;
  // A failure that ends the program after the normal shutdown.
  virtual void FatalExit() = 0;

  // Display.
  virtual bool IsGdiMode() const { return false; }
  virtual bool IsWindowed() const { return true; }
  virtual bool ToggleFullScreen() { return true; }
  // After a switch back to a window: true when the client area has the device's size (or the
  // display is full screen); otherwise the window is asked for that size again, and false.
  virtual bool CheckWindowSize() { return true; }
  virtual void RestoreWindowFrame() {}
  // Full screen at a size other than the display's: the next movie poll tick restores the
  // window frame once.
  virtual void RearmMovieFrameRestore() {}
  virtual void ResetDevice() {}
  // The client size the device wants (after a switch back to windowed mode).
  virtual void DeviceSize(int32_t& width, int32_t& height) const {
    width = 640;
    height = 480;
  }
  // The menu bar that full screen shows while the cursor is at the top (0: none).
  virtual uint32_t MainMenuBar() const { return 0; }

  // Media.
  virtual void StopMovie() {}
  virtual void OpenPendingMovie() {}
  virtual void PlayCdLoop(int32_t) {}
  virtual void OnCdNotify(intptr_t) {}
  // The application gained (true) or lost the focus; sounds without global focus fall silent.
  virtual void ApplicationActivated(bool) {}

  // Menu commands of the engine and the dialogs (the slot dialog, the settings sheet, the
  // debugger window, the input and choice dialogs).
  virtual void OpenSlotDialog(bool /*save*/) {}
  virtual void OpenSettings() {}
  virtual void ShowDebugger() {}
  virtual void RequestCapture() {}
  virtual void RunDialogRequest(uint32_t /*code*/, intptr_t /*argument*/) {}

  // A window timer of the main window that the procedure does not serve itself.
  virtual void OnTimer(uint32_t /*id*/) {}

  // A line of the window procedure's for the debugger's system messages: its text and the line of
  // the procedure's source that the row names.
  virtual void LogSystemMessage(const std::string& /*text*/, int32_t /*line*/) {}
};
