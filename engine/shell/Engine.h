#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/MenuTables.h"
#include "engine/commands/SpriteGraphics.h"
#include "engine/media/SoundDevices.h"
#include "engine/shell/Message.h"
#include "engine/shell/RetryBoxHost.h"
#include "engine/shell/ScriptThread.h"
#include "engine/shell/ShellServices.h"
#include "engine/shell/StartupConfig.h"
#include "engine/text/SkipMap.h"
#include "platform/ui/InstanceLock.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/Thread.h"
#include "pmx47/sound/MidiPlayer.h"
#include "pmx47/window/Application.h"
#include "pmx47/window/InputQueues.h"
#include "pmx47/window/MenuItems.h"
#include "pmx47/window/WindowControl.h"

class DebuggerModel;
class ScriptSource;
class ScriptMessageBoxHost;
class ShellHost;

namespace kvr::ui {
class BoxEcho;
class FramePresenter;
class WindowSystem;
}  // namespace kvr::ui
namespace video {
class FrameSink;
}
class PresenterSink;
class MoviePictures;
class DebugWindow;
class ShellDialogs;

// The engine's frame on the window layer: the global objects in their construction order, the
// main window, start-up and shutdown. Constructed on the window thread with the window system
// current; Run is the main function's body.
class Engine final : public ShellServices {
 public:
  struct Settings {
    std::string gameFolder = ".";
    // Ends the run this long after the script thread starts (0: never); the scripts stop at
    // their next statement and the end function runs. A start-up that lasts longer (a box of its
    // own that nobody answers, a retry answered again and again) is ended as a signal ends it.
    int64_t timeLimitMs = 0;
    // Ends the run once this many frames were presented (0: never); needs the presenter.
    int64_t frameLimit = 0;
    // The view of the main window's client area; the graphics devices present into it.
    kvr::ui::FramePresenter* presenter = nullptr;
    // Where the single-instance lock lives (empty: the user's runtime folder).
    std::string lockFolder;
    // Ends the process after a fatal error (tests replace it; it may return).
    std::function<void(int)> exitProcess;
    // Makes the Direct3D-mode drawing device (null: the OpenGL device; tests give their own).
    DGraphics::DeviceFactory deviceFactory;
    // At shutdown, the Direct3D-mode graphics with their device current on the calling thread,
    // before they are released (with no device when none was made; not in the GDI mode).
    std::function<void(DGraphics&)> beforeDeviceRelease;
    // Plays no sound (headless runs): the sound device mixes into nothing at its own pace.
    bool silentAudio = false;
    // Nobody watches the run (headless): in debug mode a stop of the debugger is reported on
    // stderr and the script goes on, as nothing could resume it.
    bool headless = false;
    // The process command line that the scripts read (engine text).
    std::string commandLine;
    // Where the boxes answered at the end are printed (null: standard error); a headless run's
    // responder prints on it too, so that a box answered again and again is counted as one.
    std::shared_ptr<kvr::ui::BoxEcho> boxEcho;
  };

  static constexpr const char* kClassName = "\x81\x79KVR Version3.0\x81\x7a";  // 【KVR Version3.0】
  // The exit code of a copy that found the game already running.
  static constexpr int kAlreadyRunning = 3;

  Engine(kvr::ui::WindowSystem& windows, Settings settings);
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Registers the class, creates the main window (which starts the game) and runs the message
  // loop; answers the process exit code.
  int Run();
  // Ends the run from any thread as a confirmed quit does: the scripts stop at their next
  // statement (or do not start), the end function still runs, and shutdown writes what it
  // keeps.
  static void RequestEnd();
  // Window thread, from the process's exit() once the scripts have started (a library that lost
  // the display ends the process): ends the game as a confirmed quit does, unless it has ended
  // already, before anything the scripts use is destroyed, and ends the process.
  void EndAtProcessExit();

  // The pieces tests and the window-layer client look at.
  const StartupConfig& Config() const { return config_; }
  GameSystem& System() { return gameSystem_; }
  HWND MainWindow() const { return mainWindow_.GetHwnd(); }
  SkipMap& Skip() { return skipMap_; }
  SpriteGraphics& Graphics() { return graphics_; }
  MenuItems& Menu(int index) { return menus_.Menu(index); }
  MenuTables& Menus() { return menus_; }
  int ExitCode() const { return exitCode_; }
  // Where the graphics devices hand their presented frames (null without a presenter).
  video::FrameSink* FrameSink();
  bool ShutDownDone() const { return shutDownDone_; }

  // ShellServices.
  void StartUp() override;
  bool Aborted() const override { return config_.aborted || fatal_; }
  void StartScriptThread() override;
  void StopScriptThread() override;
  void ShutDown() override;
  void FatalExit() override;
  bool IsGdiMode() const override { return config_.IsGdiMode(); }
  // Until the graphics devices switch modes themselves, the switch is the presenter's: the
  // picture is fitted to the desktop with borders, or shown at its size in the window.
  bool IsWindowed() const override;
  bool ToggleFullScreen() override;
  bool CheckWindowSize() override;
  // The Direct3D device's window frame (window thread; the device has none to restore while the
  // presenter owns the window).
  void RestoreWindowFrame() override;
  void RearmMovieFrameRestore() override;
  void DeviceSize(int32_t& width, int32_t& height) const override;
  uint32_t MainMenuBar() const override { return menus_.Menu(0).GetHandle(); }
  // The main menu's capture item: the next presented frame becomes a screenshot file.
  void RequestCapture() override;
  void LogSystemMessage(const std::string& text, int32_t line) override;
  void PlayCdLoop(int32_t track) override;
  void OnCdNotify(intptr_t deviceId) override;
  void ApplicationActivated(bool active) override;
  void OpenPendingMovie() override;
  void StopMovie() override;
  void OnTimer(uint32_t id) override;
  // Menu commands 100 and 101: the slot dialog, modal on the window thread; a statement waiting
  // for it (OpenSystemDialog 5 and 6) sees it open and close.
  void OpenSlotDialog(bool save) override;
  // Menu command 2: the settings sheet, modal on the window thread.
  void OpenSettings() override;
  // The image-save, list-choice and folder dialogs of requests 15 to 17.
  void RunDialogRequest(uint32_t code, intptr_t argument) override;
  // Menu command 10029 (Alt+2): the debugger window, in debug mode.
  void ShowDebugger() override;
  DebugWindow* Debugger() { return debugWindow_.get(); }

 private:
  class WindowShellHost;
  class WindowBoxHost;
  bool InitializeSystem();
  bool PrepareGameData();
  bool LoadGlobalData();
  // The debugger model as the interpreter's debugger (debug mode).
  void InstallDebugger(const std::vector<std::string>& characterNames);
  // The debugger's hardware and system-information sources (after the devices exist).
  void ConnectDebuggerViews();
  // The debugger window over the main window, shown by Alt+2 and when the script stops.
  void CreateDebugWindow();
  void CheckSingleInstance();
  void LoadWindowIcon();
  void ApplyRunOptions();
  void BuildMainMenu();
  // The main window, its input queues and the menu tables for the input, button, cursor and
  // menu commands (and nothing for them once the engine has shut down).
  void ConnectInputDevices();
  void DisconnectInputDevices();
  void ApplyKeyDefaults();
  bool InitGraphics();
  bool InitSound();
  // The MIDI output (the synthesiser, or silence without sound) and the movie player's devices.
  void OpenMidiDevice();
  void SetUpMovies();
  // A drawing device that could not be made ends start-up: the game cannot draw.
  void FailGraphics();
  void PlaceWindow();
  void SaveWindowRect();
  // Script thread: the last presented frame again (while a box or a dialog holds it).
  void PresentAgain();
  // Script thread: the back buffer as it is now, not cleared.
  void PresentBackBuffer();
  // A start-up failure: the runtime error box, then the fatal exit.
  void Fail(const std::string& message);
  // The same, first naming the file and the reason on standard error.
  void Fail(const StartupFailure& failure);
  // The game folder exists (else the fatal failure that says so).
  bool CheckGameFolder();
  bool LoadSkipMap();
  // At shutdown; a failure reaches standard error and the player.
  void SaveSkipMap();
  // Stops the script thread as StopScriptThread does; false when it was left running.
  bool StopScripts();
  // The file the skip map is read from and written to, as the player is told it.
  struct ToldPath {
    std::string utf8;  // standard error
    std::string sjis;  // a box
  };
  ToldPath SkipMapFile() const;
  // A box of the engine over the main window, with input blocked while it is open. Any thread.
  int32_t ModalBox(const std::string& text, const std::string& caption, uint32_t type);

  kvr::ui::WindowSystem& windows_;
  Settings settings_;
  // Global objects, constructed in this order and destroyed in the reverse one.
  GameSystem gameSystem_;
  StartupConfig config_;
  Application application_;
  WindowControl mainWindow_;
  SpriteGraphics graphics_;
  SoundDevices sound_;
  Thread scriptThread_;
  MenuTables menus_;
  Message message_;
  SkipMap skipMap_;
  std::unique_ptr<DebuggerModel> debugger_;   // debug mode only
  std::unique_ptr<DebugWindow> debugWindow_;  // debug mode with a window only
  std::unique_ptr<ScriptSource> source_;
  std::unique_ptr<WindowShellHost> shellHost_;
  std::unique_ptr<WindowBoxHost> boxHost_;
  std::unique_ptr<ShellDialogs> dialogs_;
  std::unique_ptr<PresenterSink> presenterSink_;
  std::unique_ptr<MoviePictures> moviePictures_;
  MidiFileLoader midiLoader_;
  RetryBoxHost retryBoxes_;
  kvr::ui::InstanceLock instanceLock_;
  ScriptThreadContext threadContext_;
  // The window's menu bar while full screen puts it away (window thread); 0 for none.
  uint32_t savedMenu_ = 0;
  // Ends a start-up that outlasts the time limit; the window's timer takes over once the scripts
  // run (start-up holds the window thread, whose timers wait for it).
  std::jthread startUpLimit_;
  bool fatal_ = false;
  bool shutDownDone_ = false;
  int exitCode_ = 0;
};
