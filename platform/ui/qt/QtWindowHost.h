#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/InputScript.h"
#include "platform/ui/WindowHost.h"

class QPoint;
class QWidget;

namespace kvr::ui {

class FramePresenter;

// The window layer on Qt 6 Widgets: each top-level window is a Qt main window whose central
// view is the client area (the menu bar sits above it and takes none of it). Posted messages,
// sends and timers are pumped from Qt's event loop, so they are served inside modal boxes and
// menus too. Construct on the main thread; with `offscreen` Qt draws to no display. With
// `readFontsBeside` (on more than one processor) a worker reads the font configuration beside the
// rest of the start; otherwise the first text laid out reads it (the menu bar, once shown).
class QtWindowHost : public WindowHost {
 public:
  // Should Qt fail to open a display, the process ends with status 1 after saying so.
  QtWindowHost(int& argc, char** argv, bool offscreen, bool readFontsBeside = true);
  ~QtWindowHost() override;

  // False (with the reason) when a window could not be shown because no display is named; ask
  // before constructing a host that is not offscreen.
  static bool DisplayAvailable(std::string* why);

  // Writes what Qt and its libraries read from the environment (the platform, the session bus).
  // Call it before the process starts any thread: a variable added while another thread reads the
  // environment (the EGL loader, fontconfig) can move the table under that reader and crash it.
  // The constructor calls it again, and then writes nothing that is already as wanted.
  static void PrepareEnvironment(bool offscreen);

  // The window system to pump; set before the loop runs.
  void Attach(WindowSystem& system);
  // Shows the presenter's newest frame in the client area of `window` (0: the first top-level
  // window created from now on).
  void SetPresenter(FramePresenter& presenter, Hwnd window = 0);
  // Called (on the presenting thread) when a frame could not be written, with its path and the
  // reason; no frame is written after it.
  using DumpFailure = std::function<void(const std::string& path, const std::string& why)>;
  // Saves every presented frame as FOLDER/frame-NNNNNN.png (headless runs), each written whole
  // or not at all. False, with the reason, when the folder cannot be made or written.
  [[nodiscard]] bool DumpFramesTo(const std::string& folder, DumpFailure onFailure,
                                  std::string* why);
  // Plays the steps into the presenter's window as the frames are presented (see InputScript).
  void PlayInput(std::vector<InputStep> steps);
  // The widget that shows a window: a top-level window's client view, a dialog's window or a
  // control; null when none. Content changes not shown yet are shown first. Window thread.
  QWidget* Widget(Hwnd window);
  // Grabs the client area of a window (or a dialog or control) as a PNG file (tests under a
  // real display).
  [[nodiscard]] bool SaveScreenshot(Hwnd window, const std::string& path);

  void Wake() override;
  int RunLoop(WindowSystem& system) override;
  void Quit(int code) override;
  void WindowCreated(Hwnd window) override;
  void WindowDestroyed(Hwnd window) override;
  void WindowChanged(Hwnd window) override;
  int32_t ShowMessageBox(const BoxRequest& box) override;
  void EndBoxes(const std::function<int32_t(const BoxRequest&)>& answerFor) override;
  uint32_t TrackPopupMenu(Hwnd owner, Hmenu menu, ClientPoint at) override;
  bool SetCursorPos(Hwnd window, int32_t x, int32_t y) override;
  std::optional<ClientPoint> PointerNow(Hwnd window) override;
  bool Standing(Hwnd window) override;
  void CursorShown(bool shown) override;
  bool AddTrayIcon(const TrayIcon& icon) override;
  bool RemoveTrayIcon(Hwnd window, uint32_t id) override;
  DesktopMode Desktop() const override;
  int32_t DialogTextWidth(const std::string& utf8) const override;
  bool RunModalLoop(WindowSystem& system, const std::function<bool()>& done) override;
  void FocusChanged(Hwnd window) override;
  bool ActivateWindow(Hwnd window) override;
  bool Restack(Hwnd window, intptr_t insertAfter) override;
  std::optional<bool> MinimizeWindow(Hwnd window) override;
  std::optional<intptr_t> StackPlace(Hwnd window) override;
  std::optional<WindowRect> ShownRect(Hwnd window) override;
  void ContentChanged(Hwnd window) override;
  void UpdateWindow(Hwnd window) override;
  void ClientDrawn(Hwnd window) override;
  std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request) override;

 private:
  // The widget that stands for a window among its siblings: a top-level window's own window, a
  // child's widget.
  QWidget* WindowWidget(Hwnd window);
  // The top-level widget of the dialog that holds the input of a disabled top-level window of the
  // window layer's, given as its widget; null when none does (or a box of the toolkit's does).
  QWidget* InputHolder(QWidget& window);
  // The widget of a top-level window's client area (a dialog's content); null when none.
  QWidget* ClientArea(Hwnd window) const;
  // Notes where the client area lies for the pointer's reads (window thread; nothing elsewhere).
  void PlacePointerArea(Hwnd window) const;
  // The screen position of a client position of a top-level window.
  QPoint ScreenPoint(Hwnd window, ClientPoint at) const;
  // The shown widgets of the window and its siblings that the display does not keep above
  // (the window itself is among them whatever it is).
  std::vector<QWidget*> UnkeptSiblings(Hwnd window, std::map<QWidget*, Hwnd>* handles);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kvr::ui
