#include "engine/shell/Engine.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <typeinfo>

#include "engine/commands/DataMessages.h"
#include "engine/commands/InputDevices.h"
#include "engine/commands/KeyAssignPage.h"
#include "engine/commands/MouseCursorCommand.h"
#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SystemDevices.h"
#include "engine/debugger/DebugWindow.h"
#include "engine/debugger/DebuggerModel.h"
#include "engine/media/MediaMessages.h"
#include "engine/media/MediaServices.h"
#include "engine/media/MidiMusic.h"
#include "engine/media/MovieCommand.h"
#include "engine/media/MoviePlayer.h"
#include "engine/script/BoxRequest.h"
#include "engine/script/GlobalData.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "engine/script/ShellHost.h"
#include "engine/shell/CommandClasses.h"
#include "engine/shell/GameDataSource.h"
#include "engine/shell/MoviePictures.h"
#include "engine/shell/PresenterSink.h"
#include "engine/shell/SettingsSheet.h"
#include "engine/shell/ShellDialogs.h"
#include "engine/shell/SlotFiles.h"
#include "engine/shell/TextStartup.h"
#include "engine/text/TextSetting.h"
#include "platform/os/CodePage.h"
#include "platform/ui/BoxEcho.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/IconFile.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/File.h"
#include "pmx47/base/JoinPath.h"
#include "pmx47/base/RegistryKey.h"
#include "pmx47/graphics/ImageEffect.h"
#include "resources/Resources.h"

namespace ui = kvr::ui;

namespace {

std::string Sjis(const char* utf8) {
  return os::Utf8ToCp932Lossy(utf8);
}

constexpr uint32_t kTimeLimitTimerId = 0x544C;
constexpr uint32_t kFrameLimitTimerId = 0x464C;
constexpr uint32_t kFrameLimitCheckMs = 20;
constexpr const char* kRegistryKey = "Software\\varnel\\ukvr3.0";
constexpr const char* kWindowRectValue = "win-rect";
// The debugger window's rectangle and those of its message and variable search dialogs.
constexpr const char* kDebuggerRectValues[3] = {"dwin-rect", "mes-rect", "value-rect"};
// The window icon is the small one.
constexpr int32_t kIconSide = 16;
// The game window's command that shows the debugger window (Alt+2).
constexpr uint16_t kShowDebuggerCommand = 10029;
// The drawing device must hold textures of at least this side.
constexpr uint32_t kMinTextureSide = 1024;

// A rectangle kept in a registry value: only a whole one (four int32, 16 bytes) that shows on the
// desktop at least in part. A window put at the desktop's very edge has the frame a window
// manager draws around it off the desktop by the frame's width, and comes back there; one wholly
// off the desktop (kept on a larger one) would not be seen.
std::optional<ui::WindowRect> StoredRect(RegistryKey& key, const char* name,
                                         const ui::DesktopMode& desktop) {
  const uint8_t* data = nullptr;
  if (!key.GetBinary(name, &data) || key.GetBinarySize() != 16) return std::nullopt;
  int32_t edges[4];
  std::memcpy(edges, data, sizeof(edges));
  // A rectangle with its edges the wrong way round stands at its corner.
  const int64_t right = std::max<int64_t>(edges[2], int64_t{edges[0]} + 1);
  const int64_t bottom = std::max<int64_t>(edges[3], int64_t{edges[1]} + 1);
  if (edges[0] >= desktop.width || edges[1] >= desktop.height || right <= 0 || bottom <= 0)
    return std::nullopt;
  return ui::WindowRect{edges[0], edges[1], edges[2], edges[3]};
}

void SaveRect(RegistryKey& key, const char* name, const ui::WindowRect& rect) {
  const int32_t edges[4] = {rect.left, rect.top, rect.right, rect.bottom};
  (void)key.SetBinary(name, edges, sizeof(edges));
}

// A thread that ends the run once `ms` milliseconds have passed, unless it is stopped first.
std::jthread EndAfter(int64_t ms) {
  return std::jthread([ms](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    (void)stopped.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    if (stop.stop_requested()) return;
    std::fprintf(stderr, "kvr: start-up outlasted the time limit (%lld ms): the run ends\n",
                 static_cast<long long>(ms));
    Engine::RequestEnd();
  });
}

// The engine whose scripts run or ran, from the start of the script thread until the engine
// goes.
std::atomic<Engine*> gScriptsRunning{nullptr};

// Set on the window thread while its scripts run. A library below the engine that loses the
// display (the X server ended with the player's session, or was killed) ends the process by
// exit() from the window thread; the exiting thread's own objects go first, before any
// object the scripts use is destroyed, and this one ends the game there. Only the process's
// first thread: its objects go only when the process exits, where another thread's go when
// that thread ends.
struct EndAtExit {
  bool armed = false;
  ~EndAtExit() {
    if (!armed || gettid() != getpid()) return;
    if (Engine* engine = gScriptsRunning.exchange(nullptr)) engine->EndAtProcessExit();
  }
};
thread_local EndAtExit tEndAtExit;

// Everything that names the game folder (the error reports, the skip map) needs it whole, not
// relative to where the program started.
Engine::Settings WithAbsoluteGameFolder(Engine::Settings settings) {
  settings.gameFolder = GameSystem::AbsoluteHostFolder(settings.gameFolder);
  return settings;
}

}  // namespace

// The interpreter's window requests, moved to the window thread.
class Engine::WindowShellHost final : public ShellHost {
 public:
  explicit WindowShellHost(Engine& engine) : engine_(engine) {}

  void PostConfirmQuit(std::atomic<bool>& showing) override {
    if (!engine_.windows_.PostMessage(engine_.MainWindow(), ui::WM_USER, kConfirmQuit,
                                      reinterpret_cast<intptr_t>(&showing))) {
      showing = false;
    }
  }
  void SendDisplayChange() override {
    engine_.windows_.SendMessage(engine_.MainWindow(), ui::WM_USER, kDisplayChange, 0);
  }
  // While a box or the quit confirmation is open the window keeps its picture.
  void PresentFrame() override { engine_.PresentAgain(); }
  // A fatal error on the script thread: the shutdown runs on the window thread, which owns the
  // windows and devices; the process ends when it is done. The drawing device goes there too, so
  // that it is released with its context current.
  void ShutDown() override {
    if (!engine_.windows_.IsWindowThread()) engine_.graphics_.DetachDrawingThread();
    engine_.windows_.RunOnWindowThread([this] {
      engine_.ShutDown();
      return intptr_t{0};
    });
  }

 private:
  Engine& engine_;
};

// The interpreter's boxes, owned by the main window and shown on the window thread. The boxes of
// the box statements go there as window requests 2 and 4, so that the script thread keeps
// presenting while they are open; the runtime-error box waits for its answer.
class Engine::WindowBoxHost final : public ScriptMessageBoxHost {
 public:
  explicit WindowBoxHost(Engine& engine) : engine_(engine) {}
  int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t type) override {
    const int32_t answer = engine_.ModalBox(std::string(text), std::string(caption), type);
    return answer <= 0 ? box::kNoBox : answer;
  }
  void PostMessageBox(std::shared_ptr<BoxRequest> request) override {
    std::lock_guard lock(mutex_);
    // The window thread reads a request until it completes it; completed ones can go.
    std::erase_if(posted_, [](const std::shared_ptr<BoxRequest>& r) { return r->IsDone(); });
    const uint32_t code = request->question ? kAskMessage : kShowMessage;
    if (!engine_.windows_.PostMessage(engine_.MainWindow(), ui::WM_USER, code,
                                      reinterpret_cast<intptr_t>(request.get()))) {
      request->Complete(box::kNoBox);
      return;
    }
    posted_.push_back(std::move(request));
  }

 private:
  Engine& engine_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<BoxRequest>> posted_;
};

Engine::Engine(ui::WindowSystem& windows, Settings settings)
    : windows_(windows),
      settings_(WithAbsoluteGameFolder(std::move(settings))),
      message_(*this, InputQueues::Main(),
               ShellFlags{&Runtime().closeRequest, &Runtime().pendingMenuCommand,
                          &Runtime().pendingPopupCommand, &TheSystemDevices().slotDialog.saveMode,
                          [] { Runtime().ConfirmQuit(); }}),
      skipMap_(settings_.gameFolder),
      shellHost_(std::make_unique<WindowShellHost>(*this)),
      boxHost_(std::make_unique<WindowBoxHost>(*this)),
      dialogs_(std::make_unique<ShellDialogs>(
          windows, ShellDialogs::GameSource{
                       &gameSystem_, [this] { return &graphics_.Capture().thumbnail; },
                       [this](bool save) {
                         return config_.ConfiguredScript(save ? StartupFile::kSaveFunction
                                                              : StartupFile::kLoadFunction);
                       }})) {
  if (!settings_.boxEcho) settings_.boxEcho = std::make_shared<ui::BoxEcho>(stderr);
  if (!settings_.exitProcess) {
    settings_.exitProcess = [](int code) {
      std::fflush(nullptr);
      std::_Exit(code);
    };
  }
  if (settings_.presenter != nullptr) {
    presenterSink_ = std::make_unique<PresenterSink>(*settings_.presenter);
  }
  gameSystem_.commandLine = settings_.commandLine;
  ScriptRuntime& rt = Runtime();
  rt.shell = shellHost_.get();
  rt.boxes = boxHost_.get();
  rt.errorFolder = settings_.gameFolder;
  // An end asked for from outside (a log-out) leaves nobody to answer a box that holds the
  // scripts or the shutdown: each is answered as a quit would answer it, and printed.
  rt.SetEndWatcher([this] { windows_.AnswerBoxesForEnd(settings_.boxEcho); });
}

Engine::~Engine() {
  Engine* self = this;
  gScriptsRunning.compare_exchange_strong(self, nullptr);
  startUpLimit_ = {};
  Runtime().SetEndWatcher(nullptr);
  StopScriptThread();
  // Whatever the scripts still hold goes with the device's context current on this thread.
  (void)graphics_.AttachDrawingThread();
  Runtime().ResetAll();
  graphics_.Release();
  // The message text outlives the engine: it lets go of the engine's skip map and voice folders.
  TheTextSetting().UseSkipMap(nullptr);
  TheTextSetting().voices = VoiceSources{};
  // The statements' record points at this engine's window and game.
  TheSystemDevices().Clear();
}

int Engine::Run() {
  // The pixel routines' one-time processor check, before anything else.
  ImageEffectReady();
  InstallResources();
  application_.SetWindowClass(0, &Message::Procedure, kClassName);
  application_.SetClassResources(0xFFFFFF, 0, 0, 0);
  if (!application_.RegisterWindowClass()) return -1;
  if (settings_.timeLimitMs > 0) startUpLimit_ = EndAfter(settings_.timeLimitMs);
  // Created hidden at (0, 0) with a 640 by 480 client area; start-up shows it.
  if (!mainWindow_.Create(0, Rect(0, 0, 640, 480),
                          ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX, 0, kClassName,
                          kClassName)) {
    return -1;
  }
  application_.SetOwnerWindow(mainWindow_.GetHwnd());
  const int code = application_.Run();
  settings_.boxEcho->Flush();
  return exitCode_ != 0 ? exitCode_ : code;
}

void Engine::Fail(const std::string& message) {
  // The engine ends whatever the box answers, so the box asks nothing; the engine's own end (not
  // the script layer's) shuts the window down and leaves through the settings' exit.
  ShowRuntimeErrorText(message);
  FatalExit();
}

void Engine::Fail(const StartupFailure& failure) {
  std::fprintf(stderr, "kvr: %s: %s\n", failure.file.c_str(), failure.reason.c_str());
  Fail(failure.message);
}

bool Engine::CheckGameFolder() {
  std::string problem = GameFolderProblem(settings_.gameFolder);
  if (problem.empty()) return true;
  Fail({Sjis("初期化ファイルのオープンに失敗しました\n") +
            os::Utf8ToCp932Escaped(settings_.gameFolder + "/kvr.agi"),
        settings_.gameFolder, std::move(problem)});
  return false;
}

// With the user-files folder the skip map lies there, not beside the game: the box and standard
// error name that file. Its folder is a game path (Shift-JIS), the game folder a host path (UTF-8).
Engine::ToldPath Engine::SkipMapFile() const {
  const std::string& path = skipMap_.ActivePath();
  if (config_.UsesUserFolder()) return {os::Cp932ToUtf8Lossy(path), path};
  return {path, os::Utf8ToCp932Escaped(path)};
}

bool Engine::LoadSkipMap() {
  std::string why;
  if (skipMap_.Load(&why)) return true;
  // Every game has a skip map, if only an empty one; the tool that makes it is named.
  const ToldPath file = SkipMapFile();
  if (why == "missing") {
    why += "; every game needs one: write an empty one with \"kvr-skipmap " + file.utf8 +
           "\", or one that lists the text lines with \"kvr-skipmap DESCRIPTION " + file.utf8 +
           "\"";
  }
  Fail({Sjis("スキップマップのロードに失敗しました\n") + file.sjis, file.utf8, why});
  return false;
}

void Engine::StartUp() {
  if (!CheckGameFolder()) return;
  StartupFailure failure;
  if (!config_.ReadStartupFile(settings_.gameFolder, failure)) return Fail(failure);
  if (config_.UsesUserFolder()) {
    // The skip map and the error reports go to the user-files folder.
    const std::string folder = gameSystem_.UserFilesFolder(config_.file.userFolderSubPath);
    skipMap_.UseUserFilesFolder(folder);
    Runtime().errorFolder = os::Cp932ToUtf8(folder).value_or(folder);
  }
  if (!LoadSkipMap()) return;
  if (!InitializeSystem()) return;
  ConnectInputDevices();
  InstallCommandClasses({.gdiMode = config_.IsGdiMode(),
                         .mainWindow = MainWindow(),
                         .spriteFont2 = config_.UsesSpriteFont2(),
                         .system = &gameSystem_,
                         .window = &mainWindow_,
                         .isWindowed = [this] { return IsWindowed(); },
                         .effectQuality = config_.RunOption(0)});
}

bool Engine::InitializeSystem() {
  if (!PrepareGameData()) return false;
  BuildMainMenu();
  if (!InitGraphics() || !InitSound()) return false;
  if (debugger_) ConnectDebuggerViews();
  ApplyTextDefaults(config_.file, TheTextSetting());
  ApplyKeyDefaults();
  PlaceWindow();
  if (!config_.aborted) mainWindow_.visible.Set(true);
  config_.initialised = true;
  ScriptRuntime& rt = Runtime();
  rt.startupComplete = true;
  rt.continueAfterError = config_.RunOption(1);
  rt.exitFunctionName = config_.ConfiguredScript(StartupFile::kExitFunction);
  return true;
}

bool Engine::PrepareGameData() {
  retryBoxes_.SetOwner(MainWindow());
  gameSystem_.SetBoxHost(&retryBoxes_);
  StartupFailure failure;
  if (!config_.ApplyTo(gameSystem_, settings_.gameFolder, failure)) {
    if (!failure.message.empty()) {
      Fail(failure);
      return false;
    }
    std::fprintf(stderr,
                 "kvr: %s: a data folder of the game is missing, and the box asking for the "
                 "game's CD was answered cancel\n",
                 settings_.gameFolder.c_str());
    FatalExit();
    return false;
  }
  ConnectTextSetting(config_.file, gameSystem_, &skipMap_, TheTextSetting());
  source_ = std::make_unique<GameDataSource>(gameSystem_);
  Runtime().source = source_.get();
  if (!LoadGlobalData()) return false;
  CheckSingleInstance();
  // A save that a kill or a crash cut short is finished or dropped before anything reads a slot,
  // and only by the game's one running copy: a second start leaves a save under way alone.
  if (!config_.aborted) SlotFiles::ForGame(gameSystem_).RecoverAll();
  if (!config_.Title().empty()) mainWindow_.caption.Format("%s", config_.Title().c_str());
  LoadWindowIcon();
  config_.LoadConfiguredScripts();
  ApplyRunOptions();
  return !fatal_;
}

bool Engine::LoadGlobalData() {
  static const std::string kFailed = Sjis("ﾌｧｲﾙ[ global.dat ]のﾛｰﾄﾞに失敗しました");
  ScriptRuntime& rt = Runtime();
  std::vector<uint8_t> image;
  if (!rt.source->LoadDataFile("global.dat", image)) {
    Fail(kFailed);  // the data source has said which file and why
    return false;
  }
  GlobalData data;
  std::string why;
  if (!data.Read(image, rt.globals, why)) {
    Fail({kFailed + "\n" + why, "global.dat", why});
    return false;
  }
  rt.debugMode = data.debugMode != 0;
  rt.debugStepEnabled = true;
  TheTextSetting().characterNames = data.characterNames;
  // A debugger the client installed (a test's) stays; the null form is the bare interface.
  if (rt.debugMode && typeid(*rt.debugger) == typeid(ScriptDebugger))
    InstallDebugger(data.characterNames);
  for (const std::string& file : data.PreloadFiles()) rt.scripts.Load(file);
  return true;
}

void Engine::InstallDebugger(const std::vector<std::string>& characterNames) {
  debugger_ = std::make_unique<DebuggerModel>();
  debugger_->SetCharacterNames(characterNames);
  debugger_->SetSkipMap(&skipMap_);
  if (settings_.headless) debugger_->unattendedStop = DebuggerModel::StderrStopReport("kvr");
  Runtime().debugger = debugger_.get();
}

void Engine::ConnectDebuggerViews() {
  DGraphics& d3d = graphics_.Direct3D();
  // Read on the script thread, which owns the device.
  debugger_->memorySource = [&d3d] {
    HardwareRecord::Memory memory = HardwareTab::SystemMemory();
    if (d3d.GetDevice() != nullptr) memory.freeTexture = d3d.GetAvailableTextureMemory();
    return memory;
  };
  std::vector<HardwareRecord::DisplayMode> modes;
  for (const ui::DesktopMode& mode : windows_.Host().DisplayModes())
    modes.push_back({mode.width, mode.height, mode.refresh});
  HardwareRecord hardware = HardwareTab::RecordOf(d3d.GetDevice(), d3d.caps, modes);
  hardware.memory = debugger_->memorySource();
  debugger_->SetHardware(hardware);
  // The debugger's refresh shows the stopped game's frame as far as it is drawn.
  debugger_->presentAgain = [this] { PresentBackBuffer(); };
  debugger_->systemInfoSource = [] {
    const ScriptRuntime& rt = Runtime();
    TextSetting& text = TheTextSetting();
    SystemInfoValues v;
    v.systemLock = rt.uninterruptible.load(std::memory_order_relaxed);
    v.inputBlocked = InputQueues::Main().InputBlocked();
    v.closeRequest = rt.closeRequest.load(std::memory_order_relaxed);
    v.menuRunning = rt.menuCommandRunning;
    v.popupRunning = rt.popupCommandRunning;
    v.voice = text.lineVoice.AttachedSound() != nullptr;
    v.backlogVoice = text.backlogVoice.AttachedSound() != nullptr;
    v.backlogSize = static_cast<int32_t>(text.backlog.Count());
    v.backlogLimit = text.backlogLimit;
    v.mmx = ImageEffectFeature();
    return v;
  };
  CreateDebugWindow();
}

void Engine::CreateDebugWindow() {
  debugWindow_ = std::make_unique<DebugWindow>(windows_, *debugger_);
  if (!debugWindow_->Create(MainWindow())) {
    std::fprintf(stderr, "kvr: the debugger window cannot be made\n");
    debugWindow_.reset();
    return;
  }
  // Its dialogs take their own keys; Alt+2 in the game window shows it.
  const std::array<HWND, 3> dialogs = debugWindow_->Dialogs();
  std::copy(dialogs.begin(), dialogs.end(), application_.dialogs.begin());
  application_.acceleratorWindows[0] = MainWindow();
  application_.accelerators[0] = {{'2', ui::kModAlt, kShowDebuggerCommand}};
}

void Engine::ShowDebugger() {
  if (debugWindow_) debugWindow_->Show();
}

void Engine::CheckSingleInstance() {
  // An empty title names no game: such copies never find each other.
  if (config_.Title().empty()) return;
  if (instanceLock_.Acquire(config_.Title(), settings_.lockFolder)) return;
  config_.aborted = true;
  exitCode_ = kAlreadyRunning;
  std::fprintf(stderr, "kvr: %s is already running (another process holds the lock %s)\n",
               os::Cp932ToUtf8Lossy(config_.Title()).c_str(),
               ui::InstanceLock::LockPath(config_.Title(), settings_.lockFolder).c_str());
}

void Engine::LoadWindowIcon() {
  const std::string& name = StartupFile::Entry(config_.file.gameInfo, 2);
  if (name.empty()) return;
  // The icon file lies in the pictures folder when there is one, else in the program folder.
  const std::string& folder = StartupFile::Entry(config_.file.folders, 2);
  const std::string path = folder.empty() ? name : JoinPath(folder, name);
  File file;
  // A missing icon leaves the window without one.
  if (!StaysInside(path) ||
      !file.LoadFile(JoinPath(gameSystem_.dataFolders.programFolder, path), /*unpack=*/false)) {
    return;
  }
  std::string why;
  const std::optional<ui::IconImage> image = ui::IconFile::Read(
      {file.GetData(), static_cast<size_t>(file.GetDataSize())}, kIconSide, kIconSide, &why);
  if (!image) {
    std::fprintf(stderr, "kvr: the window icon %s cannot be used: %s\n",
                 os::Cp932ToUtf8Lossy(path).c_str(), why.c_str());
    return;
  }
  (void)mainWindow_.icon.SetIcon(windows_.CreateIcon(*image));
}

void Engine::ApplyRunOptions() {
  Runtime().profilerEnabled = config_.RunOption(2);
}

void Engine::BuildMainMenu() {
  struct Item {
    size_t flag;
    int menu;
    const char* text;
    uint32_t id;
  };
  static const Item kItems[] = {
      {0, 0, "ファイル(&F)", 0},     {1, 1, "セーブ(&S)", 100}, {2, 1, "ロード(&L)", 101},
      {3, 0, "画像取り込み(&P)", 1}, {4, 0, "環境設定(&S)", 2}, {17, 0, "終了(&E)", 5},
  };
  for (const Item& item : kItems) {
    if (!config_.SettingsFlag(item.flag)) continue;
    const std::string text = Sjis(item.text);
    menus_.Menu(item.menu).Add(text, item.id);
    if (item.id == 5) menus_.Menu(0).FindByText(text).rightOrder.Set(true);
  }
  if (config_.SettingsFlag(0)) menus_.Menu(0).GetItem(0).SetSubMenu(menus_.Menu(1));
  mainWindow_.menu.Set(menus_.Menu(0).GetHandle());
  Runtime().pendingMenuCommand = -1;
  Runtime().pendingPopupCommand = -1;
}

void Engine::ConnectInputDevices() {
  InputDevices& devices = TheInputDevices();
  devices.mainWindow = &mainWindow_;
  devices.queues = &InputQueues::Main();
  devices.menus = &menus_;
  devices.showPopup = [this](uint32_t menu) {
    windows_.PostMessage(MainWindow(), ui::WM_USER, kTrackPopup, static_cast<intptr_t>(menu));
  };
}

void Engine::DisconnectInputDevices() {
  TheMouseCursorCommand().ResetSlots();
  TheInputDevices() = InputDevices();
}

void Engine::ApplyKeyDefaults() {
  KeyAssignPage& keys = TheKeyAssignPage();
  const auto& defaults = config_.file.keyDefaults;
  for (size_t action = 0; action < KeyAssignPage::kActionCount; ++action) {
    const bool given = action < defaults.size();
    keys.keyIndex[action] = given ? defaults[action].keyIndex : 0;
    keys.joystickIndex[action] = given ? defaults[action].joystickIndex : 0;
  }
}

bool Engine::InitGraphics() {
  const ui::DesktopMode desktop = windows_.Host().Desktop();
  if (desktop.bitsPerPixel == 8 || desktop.bitsPerPixel == 24) {
    Fail(Sjis("8, 24Bitカラーでは動作しません"));
    return false;
  }
  const StartupConfig::DisplayMode mode = config_.Display();
  mainWindow_.menu.Redraw();
  mainWindow_.client.SetSize(mode.width, mode.height);
  if (settings_.deviceFactory) graphics_.Direct3D().SetDeviceFactory(settings_.deviceFactory);
  if (!graphics_.Create(gameSystem_, config_.IsGdiMode(), mode.width, mode.height, FrameSink())) {
    FailGraphics();
    return false;
  }
  // The picture is fitted into the screen from now on, whether a frame was presented or not:
  // full screen asked before the first present reads and puts the pointer in its pixels.
  if (settings_.presenter != nullptr) settings_.presenter->SetPictureSize(mode.width, mode.height);
  if (!graphics_.IsGdi() && (graphics_.Direct3D().caps.maxTextureWidth < kMinTextureSide ||
                             graphics_.Direct3D().caps.maxTextureHeight < kMinTextureSide)) {
    Fail(Sjis("ハードウェアが要求するテクスチャサイズを作成できません"));
    return false;
  }
  // The script thread draws; it takes the device when it starts. A present that finds the
  // device lost waits here until the window thread has reset it.
  graphics_.DetachDrawingThread();
  TheSpriteDevices().requestDeviceReset = [this] {
    windows_.SendMessage(MainWindow(), ui::WM_USER, kResetDevice, 0);
  };
  return true;
}

void Engine::FailGraphics() {
  // Also why, for the person who runs the game (the boxes carry only the codes).
  std::fprintf(stderr, "kvr: the drawing device cannot be made: %s\n",
               os::Cp932ToUtf8Lossy(graphics_.error).c_str());
  ShowRuntimeErrorText(Sjis("DirectGraphicsの初期化に失敗しました"));
  char codes[32];
  std::snprintf(codes, sizeof(codes), "%x %x", graphics_.LastResult(),
                static_cast<uint32_t>(graphics_.ErrorCode()));
  (void)ModalBox(codes, Sjis("エラーコード"), ui::MB_ICONERROR);
  FatalExit();
}

bool Engine::InitSound() {
  const SoundDevices::Output output =
      settings_.silentAudio ? SoundDevices::Output::kSilent : SoundDevices::Output::kSoundCard;
  if (!sound_.InitDirectSound(MainWindow(), config_.file.soundByte0, config_.file.soundByte1,
                              output)) {
    Fail(MediaText(MediaMessage::SoundDeviceFailed));
    return false;
  }
  if (!sound_.OutputProblem().empty()) {
    std::fprintf(stderr, "kvr: no sound output (%s); the game runs without sound\n",
                 sound_.OutputProblem().c_str());
  }
  gameSystem_.SetSoundLoader(&sound_.Device());
  MediaServices& media = TheMedia();
  media.system = &gameSystem_;
  media.playCdLoop = [this](int32_t track) {
    windows_.SendMessage(MainWindow(), ui::WM_USER, kPlayCdLoop, track);
  };
  if (config_.file.cdByte != 0) sound_.OpenCdAudio(MainWindow(), gameSystem_.dataFolders.cdRoot);
  OpenMidiDevice();
  sound_.InitMixer(MainWindow(), config_.IsMixerDisabled());
  SetUpMovies();
  return true;
}

void Engine::OpenMidiDevice() {
  // Without a sound card the songs run silently; the synthesiser plays only where it is heard.
  const bool audible = !settings_.silentAudio && sound_.OutputProblem().empty();
  std::string problem;
  TheMidiMusic().OpenDevice(audible ? sound_.Device().Device() : nullptr, &problem);
  if (!problem.empty()) {
    std::fprintf(stderr, "kvr: no MIDI synthesiser (%s); MIDI music is silent\n", problem.c_str());
  }
  gameSystem_.SetMidiLoader(&midiLoader_);
}

void Engine::SetUpMovies() {
  if (settings_.presenter != nullptr && !moviePictures_) {
    moviePictures_ = std::make_unique<MoviePictures>(*settings_.presenter);
  }
  const StartupConfig::DisplayMode mode = config_.Display();
  TheMovieCommand().SetUp({
      .mixer = sound_.Device().Device(),
      .pictures = moviePictures_.get(),
      .screenWidth = mode.width,
      .screenHeight = mode.height,
      .engineOptions = MovieSetup::Options(config_.Option(StartupConfig::kVmr7),
                                           config_.Option(StartupConfig::kVmr9)),
      .gdiMode = config_.IsGdiMode(),
      .openOnWindowThread =
          [this] { windows_.SendMessage(MainWindow(), ui::WM_USER, kOpenMovie, 0); },
      .restoreWindowFrame =
          [this] { windows_.PostMessage(MainWindow(), Message::kRestoreWindowFrameMessage, 0, 0); },
  });
}

void Engine::OpenPendingMovie() {
  TheMovieCommand().OpenPendingMovie();
}

void Engine::StopMovie() {
  TheMoviePlayer().Stop();
}

void Engine::PlayCdLoop(int32_t track) {
  sound_.PlayCdLoop(track);
}

void Engine::OnCdNotify(intptr_t deviceId) {
  sound_.OnCdNotify(static_cast<uint32_t>(deviceId));
}

void Engine::ApplicationActivated(bool active) {
  sound_.Device().SetFocus(active);
}

void Engine::PlaceWindow() {
  if (!Runtime().debugMode) {
    mainWindow_.rect.Center(0);
    return;
  }
  RegistryKey key;
  DebugWindow::KeptPlaces kept;
  kept.keyFound = key.OpenLocalMachine(kRegistryKey);
  const ui::DesktopMode desktop = windows_.Host().Desktop();
  if (kept.keyFound) {
    if (const std::optional<ui::WindowRect> stored = StoredRect(key, kWindowRectValue, desktop))
      mainWindow_.rect.Move(stored->left, stored->top);
    for (size_t i = 0; i < kept.rects.size(); ++i)
      kept.rects[i] = StoredRect(key, kDebuggerRectValues[i], desktop);
  }
  if (debugWindow_) debugWindow_->PlaceAtStart(kept, desktop.height, mainWindow_.rect.width.Get());
}

void Engine::SaveWindowRect() {
  RegistryKey key;
  if (!key.OpenLocalMachine(kRegistryKey) && !key.CreateLocalMachine(kRegistryKey)) return;
  // As the display shows the window now: the record follows the display's events, and the last
  // of them (the window manager's frame, a move) may still be on their way as the game ends.
  const ui::WindowRect rect = windows_.ShownWindowRect(MainWindow());
  SaveRect(key, kWindowRectValue, {rect.left, rect.top, rect.right, rect.bottom});
  // Saved while the main window still exists, and the debugger's dialogs with it.
  if (!debugWindow_) return;
  const std::array<ui::Hwnd, 3> dialogs = debugWindow_->Dialogs();
  for (size_t i = 0; i < dialogs.size(); ++i) {
    if (windows_.IsWindow(dialogs[i]))
      SaveRect(key, kDebuggerRectValues[i], windows_.ShownWindowRect(dialogs[i]));
  }
}

// While a box or a dialog holds the script, the window shows the frame the game last presented:
// the back buffer may hold a frame the game has only begun to draw (or has cleared). A capture
// asked for meanwhile (the slot dialog's thumbnail) is served from that frame.
void Engine::PresentAgain() {
  TheSpriteDevices().PresentAgain(graphics_.IsGdi());
}

void Engine::PresentBackBuffer() {
  TheSpriteDevices().Present(graphics_.IsGdi(), /*clearAfter=*/false);
}

void Engine::StartScriptThread() {
  // The window's timer counts the time limit from here on.
  startUpLimit_.request_stop();
  threadContext_.initFunction = config_.ConfiguredScript(StartupFile::kInitFunction);
  threadContext_.startScript = config_.ConfiguredScript(StartupFile::kStartScript);
  threadContext_.endFunction = config_.ConfiguredScript(StartupFile::kEndFunction);
  threadContext_.mainWindow = MainWindow();
  threadContext_.thread = &scriptThread_;
  threadContext_.graphics = &graphics_;
  if (!scriptThread_.Start(&ScriptThreadMain, &threadContext_)) {
    windows_.PostMessage(MainWindow(), ui::WM_DESTROY, 0, 0);
    return;
  }
  tEndAtExit.armed = true;
  gScriptsRunning = this;
  if (settings_.frameLimit > 0 && settings_.presenter != nullptr) {
    windows_.SetTimer(MainWindow(), kFrameLimitTimerId, kFrameLimitCheckMs);
  }
  if (settings_.timeLimitMs > 0) {
    windows_.SetTimer(MainWindow(), kTimeLimitTimerId,
                      static_cast<uint32_t>(settings_.timeLimitMs));
  }
  // This thread lays out the new window next, which reads the font database (several
  // milliseconds of work): where the two threads share a processor, stepping aside lets the
  // game's first statement, and what it starts, run first.
  std::this_thread::yield();
}

void Engine::StopScriptThread() {
  (void)StopScripts();
}

bool Engine::StopScripts() {
  // What other threads still ask of the scripts is cancelled: nobody will carry it out.
  Runtime().door.Close();
  Runtime().runningFlag = false;
  if (debugger_) debugger_->Shutdown();  // a script stopped in the debugger goes on
  scriptThread_.SetWaitOnStop(true);
  return scriptThread_.Stop();
}

void Engine::EndAtProcessExit() {
  // The game has ended already; only the process ends with its status.
  if (shutDownDone_) settings_.exitProcess(exitCode_);
  // Nothing of the display serves the scripts any more: a send to the window thread answers at
  // once, and a box is answered as a quit answers it (the end watcher) without being shown.
  windows_.CancelSends();
  const bool endAsked = Runtime().endRequested;
  RequestEnd();
  std::fprintf(stderr, "kvr: the display is gone: the game ends as a quit ends it\n");
  // The scripts leave the statement they wait in and the end function runs, for as long as a
  // stop waits; one that waits for the window thread (a dialog of its own) is then cut short.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(Thread::kDefaultStopTimeoutMs);
  while (scriptThread_.GetState() != 0 && !scriptThread_.IsFinished() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A script thread that does not stop still uses what the exit would destroy: the process ends
  // at once instead.
  if (!StopScripts()) settings_.exitProcess(1);
  ShutDown();
  // The game ended as asked when a signal or the player's quit came first; otherwise losing the
  // display is a failure. Nothing more of the exit runs: the libraries that lost the display
  // would only tear down the rest behind threads still running.
  settings_.exitProcess(endAsked && !fatal_ ? exitCode_ : 1);
}

void Engine::ShutDown() {
  if (shutDownDone_) return;
  shutDownDone_ = true;
  ScriptRuntime& rt = Runtime();
  rt.door.Close();
  // The script thread has let the drawing device go: the textures of the scripts and variables
  // cleared here, and then the device itself, are released with its context current here.
  (void)graphics_.AttachDrawingThread();
  // Debug mode keeps the window's place for the next run; a copy turned away keeps the place
  // it took, which is where the stored rectangle put it.
  if (rt.debugMode) SaveWindowRect();
  if (!config_.aborted && config_.initialised) SaveSkipMap();
  rt.scripts.Clear();
  sound_.StopStreams();
  TheMidiMusic().Close();
  if (config_.file.cdByte != 0) sound_.StopCd();
  sound_.CloseMixer();
  rt.globals.Clear();
  DisconnectInputDevices();
  TheMovieCommand().Close();
  sound_.Release();
  if (settings_.beforeDeviceRelease && !graphics_.IsGdi()) {
    settings_.beforeDeviceRelease(graphics_.Direct3D());
  }
  graphics_.Release();
  instanceLock_.Release();
  startUpLimit_.request_stop();
  settings_.boxEcho->Flush();
}

// The lines read in this run would be lost without a word: the player is told.
void Engine::SaveSkipMap() {
  errno = 0;
  if (skipMap_.Save()) return;
  const std::string reason = ErrnoReason(errno);
  const std::string text = WriteFailureText(DataMessage::WriteFailed, SkipMapFile().sjis, reason);
  (void)ModalBox(text, std::string(), ui::MB_ICONERROR);
}

int32_t Engine::ModalBox(const std::string& text, const std::string& caption, uint32_t type) {
  const InputQueues::ModalBlock block(InputQueues::Main());
  return windows_.MessageBox(MainWindow(), text, caption, type);
}

void Engine::FatalExit() {
  fatal_ = true;
  exitCode_ = -1;
  Runtime().debugger->NotifyEnd();
  ShutDown();
  settings_.boxEcho->Flush();
  settings_.exitProcess(-1);
}

void Engine::RequestCapture() {
  // The screenshot mark goes first: the script thread may serve the request at once.
  gameSystem_.captureRequest.screenshot = true;
  gameSystem_.captureRequest.requested = true;
}

void Engine::OpenSlotDialog(bool save) {
  dialogs_->OpenSlotDialog(save, MainWindow());
}

// Menu command 2: the settings sheet over the running game's values.
void Engine::OpenSettings() {
  SettingsValues values;
  values.flags = config_.file.settingsFlags;
  values.isWindowed = [this] { return IsWindowed(); };
  values.displayChangeRequest = &Runtime().displayChangePending;
  values.effectQualityPriority = &TheSystemDevices().effectQualityPriority;
  values.cursorBitmapShown = &CursorBitmapShown();
  values.cursorAutoMove = &CursorAutoMove();
  values.text = &TheTextSetting();
  values.keys = &TheKeyAssignPage();
  values.mixerOff = config_.IsMixerDisabled();
  SettingsSheet sheet(windows_, std::move(values));
  (void)sheet.Run(MainWindow(), &InputQueues::Main());
}

void Engine::RunDialogRequest(uint32_t code, intptr_t argument) {
  (void)dialogs_->Serve(code, argument, MainWindow());
}

void Engine::LogSystemMessage(const std::string& text, int32_t line) {
  Runtime().debugger->AddSystemMessage("Message", text, line);
}

video::FrameSink* Engine::FrameSink() {
  return presenterSink_.get();
}

void Engine::OnTimer(uint32_t id) {
  const bool framesDone =
      id == kFrameLimitTimerId && settings_.presenter != nullptr &&
      settings_.presenter->FrameCount() >= static_cast<uint64_t>(settings_.frameLimit);
  if (id != kTimeLimitTimerId && !framesDone) return;
  windows_.KillTimer(MainWindow(), id);
  RequestEnd();
}

void Engine::RequestEnd() {
  Runtime().RequestEnd();
}

bool Engine::IsWindowed() const {
  return settings_.presenter == nullptr || !settings_.presenter->FullScreen();
}

bool Engine::ToggleFullScreen() {
  if (settings_.presenter == nullptr) return false;
  const bool full = !settings_.presenter->FullScreen();
  settings_.presenter->SetFullScreen(full);
  // The full-screen window shows its menu bar only while the cursor is at the top. The bar it had
  // (the engine's menu, or the one a game without it made of its own menu) comes back with the
  // window.
  if (full) {
    savedMenu_ = mainWindow_.menu.Get();
    mainWindow_.menu.Set(0);
  } else {
    mainWindow_.menu.Set(savedMenu_);
  }
  mainWindow_.menu.Redraw();
  // Back in a window, the game's window is no longer kept above the desktop's and lies on top.
  if (!full) {
    mainWindow_.zOrder.Set(WinZOrder::kNoTopMost);
    mainWindow_.zOrder.Set(WinZOrder::kTop);
  }
  return true;
}

// The window came back from full screen at another size (the display kept the size another
// program gave it meanwhile): it is asked for the game's size again.
bool Engine::CheckWindowSize() {
  if (!IsWindowed()) return true;
  int32_t width = 0, height = 0;
  DeviceSize(width, height);
  if (mainWindow_.client.width.Get() == width && mainWindow_.client.height.Get() == height)
    return true;
  mainWindow_.client.SetSize(width, height);
  return false;
}

void Engine::RestoreWindowFrame() {
  if (!config_.IsGdiMode()) graphics_.Direct3D().RestoreWindowFrame();
}

void Engine::RearmMovieFrameRestore() {
  TheMovieCommand().RearmFrameRestore();
}

void Engine::DeviceSize(int32_t& width, int32_t& height) const {
  const StartupConfig::DisplayMode mode = config_.Display();
  width = mode.width;
  height = mode.height;
}
