#pragma once

#include <atomic>

// What the interpreter asks of the application shell: the window requests of the run loop and
// the shutdown of a fatal exit. Called on the script thread; the shell's implementation moves
// window work to the window thread. The null form answers at once without a window.
class ShellHost {
 public:
  virtual ~ShellHost() = default;
  // Shows the quit confirmation ("終了します。\nよろしいですか？"). The caller has set
  // `showing` before the call; the shell clears it when the box has closed (and has cleared the
  // running flag first when the answer was yes). It may answer before returning.
  virtual void PostConfirmQuit(std::atomic<bool>& showing) = 0;
  // Switches between windowed and full-screen mode and returns when done.
  virtual void SendDisplayChange() = 0;
  // Presents the current frame again, without clearing, while the script thread waits.
  virtual void PresentFrame() = 0;
  // The normal shutdown before a fatal exit ends the process.
  virtual void ShutDown() = 0;
};

class NullShellHost : public ShellHost {
 public:
  void PostConfirmQuit(std::atomic<bool>& showing) override { showing = false; }
  void SendDisplayChange() override {}
  void PresentFrame() override {}
  void ShutDown() override {}
};
