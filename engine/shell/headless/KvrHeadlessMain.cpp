// kvr-headless: loads a game folder's global data and scripts, runs a start script on a script
// thread with no window and every command class installed (drawing on an offscreen device: the
// Direct3D-mode device on an EGL surfaceless context, or the GDI-mode device when the game's
// start-up file asks for it), answers message boxes from a table, prints each text line on stderr
// as it starts (with its script and stored line) (the lines are shown as the engine shows them:
// they wait for the scripts' hooks), and exits with the start script's returned int (its low 8
// bits), or 255 after a fatal runtime error. SIGTERM, SIGINT or SIGHUP stops the script at its next
// statement and the run ends as after a return, with exit code 0; a second one ends it at once.
// Where a game in debug mode would stop for the debugger (its break statement), a line on stderr
// says so and the script goes on. The game's data is found as the engine finds it: through the
// folders and archives of "kvr.agi", or in the game folder itself when there is no such file.
//
//   kvr-headless [options] GAME_FOLDER START_SCRIPT
//     --global NAME       global data file in the folder (default "global.dat"; "-" for none)
//     --box RULE          answer boxes: ANSWER[:CAPTION[:TEXT]] (ok, cancel, yes, no, ... or a
//                         number; fragments in UTF-8); the first matching rule wins
//     --boxes FILE        rules, one a line
//     --continue          start-up complete with debug option 1: runtime errors offer to go on
//     --exit-function N   the configured exit-call function
//     --dump-globals      print the Int, Bool, Float and String globals after the run
//     --dump-frames DIR   write every presented frame to DIR as the engine does
//                         ("frame-000001.png", ...)
//     --timeout-ms N      give up (exit 124) when the script thread runs longer
//     --dialog ANSWER     answer the next dialog: "cancel", "ok" or "ok:VALUE[|VALUE]" (the
//                         text, the names, the list index, the folder, the slot and its
//                         comment); in order
//     --verbose           also print the debug output (a masked fade's value at every frame)

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/InputDevices.h"
#include "engine/commands/MenuTables.h"
#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteGraphics.h"
#include "engine/debugger/DebuggerModel.h"
#include "engine/media/MediaServices.h"
#include "engine/media/MidiMusic.h"
#include "engine/media/MovieCommand.h"
#include "engine/media/SoundDevices.h"
#include "engine/script/GlobalData.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "engine/script/ShellHost.h"
#include "engine/script/StatementState.h"
#include "engine/shell/CommandClasses.h"
#include "engine/shell/DebugOutputRoute.h"
#include "engine/shell/GameDataSource.h"
#include "engine/shell/HeadlessWindow.h"
#include "engine/shell/ScriptedDialogs.h"
#include "engine/shell/SlotFiles.h"
#include "engine/shell/StartupConfig.h"
#include "engine/shell/TextStartup.h"
#include "engine/text/SkipMap.h"
#include "engine/text/TextSetting.h"
#include "platform/os/CodePage.h"
#include "platform/os/EndSignals.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HostFile.h"
#include "platform/ui/BoxEcho.h"
#include "platform/video/PngFrameSink.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/Process.h"
#include "pmx47/graphics/ImageEffect.h"
#include "pmx47/window/WindowControl.h"

namespace {

// Each text line as it starts, on stderr: "text SCRIPT:LINE TEXT", LINE the statement's stored
// line, the number the skip map lists, runtime errors name and kvr-disasm marks.
void PrintLine(const Script& script, const TextLineRecord& line) {
  std::fprintf(stderr, "text %s:%d %s\n", os::Cp932ToUtf8Lossy(script.name).c_str(),
               script.CurrentLine(), os::Cp932ToUtf8Lossy(line.CharacterText()).c_str());
}

// The quit confirmation goes through the box table.
class HeadlessShell : public NullShellHost {
 public:
  explicit HeadlessShell(ScriptMessageBoxHost& boxes) : boxes_(boxes) {}
  // A statement waiting for a dialog shows the last frame again (which also serves a capture).
  void PresentFrame() override { TheSpriteDevices().PresentAgain(gdiMode); }
  void PostConfirmQuit(std::atomic<bool>& showing) override {
    const int answer =
        boxes_.ShowMessageBox(os::Utf8ToCp932Lossy("終了します。\nよろしいですか？"),
                              os::Utf8ToCp932Lossy("確認"), box::kYesNo | box::kIconQuestion);
    if (answer == box::kIdYes) Runtime().runningFlag = false;
    showing = false;
  }
  bool gdiMode = false;

 private:
  ScriptMessageBoxHost& boxes_;
};

struct Options {
  std::string folder;
  std::string start;
  std::string global = "global.dat";
  std::vector<std::string> rules;
  std::vector<std::string> dialogs;
  bool continueAfterError = false;
  bool dumpGlobals = false;
  std::string frameFolder;
  std::string exitFunction;
  long timeoutMs = 0;
  bool verbose = false;
};

int Usage() {
  std::fprintf(stderr,
               "usage: kvr-headless [--global NAME] [--box RULE]... [--boxes FILE] [--continue]\n"
               "                    [--exit-function NAME] [--dump-globals] [--dump-frames DIR]\n"
               "                    [--timeout-ms N] [--dialog ANSWER]... [--verbose]\n"
               "                    GAME_FOLDER START_SCRIPT\n");
  return 2;
}

// More than any table of box answers needs.
constexpr size_t kMaxRuleFileBytes = 1 << 20;

// Adds the rules of a --boxes file, one a line (empty lines skipped); false, with the file and
// the reason on stderr, when it cannot be read.
bool ReadRuleFile(const std::string& path, std::vector<std::string>& rules) {
  os::HostFile file;
  if (!file.Open(path, os::HostFile::Mode::kRead)) {
    std::fprintf(stderr, "kvr-headless: %s: %s\n", path.c_str(), file.Problem().c_str());
    return false;
  }
  std::string text;
  if (!file.ReadToEnd(&text, kMaxRuleFileBytes)) {
    std::fprintf(stderr, "kvr-headless: %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) rules.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--global") {
      if (!value(o.global)) return false;
    } else if (a == "--box") {
      if (!value(v)) return false;
      o.rules.push_back(v);
    } else if (a == "--boxes") {
      if (!value(v)) return false;
      if (!ReadRuleFile(v, o.rules)) return false;
    } else if (a == "--dialog") {
      if (!value(v)) return false;
      o.dialogs.push_back(v);
    } else if (a == "--continue") {
      o.continueAfterError = true;
    } else if (a == "--dump-globals") {
      o.dumpGlobals = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--dump-frames") {
      if (!value(o.frameFolder)) return false;
    } else if (a == "--exit-function") {
      if (!value(o.exitFunction)) return false;
    } else if (a == "--timeout-ms") {
      if (!value(v)) return false;
      o.timeoutMs = std::strtol(v.c_str(), nullptr, 10);
    } else if (a.rfind("--", 0) == 0) {
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return false;
  // The reports and the skip map name the game folder: they need it whole.
  o.folder = GameSystem::AbsoluteHostFolder(positional[0]);
  o.start = positional[1];
  return true;
}

void DumpGlobals() {
  const VariableTable& g = Runtime().globals;
  auto name = [](const std::string& n) { return os::Cp932ToUtf8Lossy(n); };
  for (const auto& v : g.Vars<spt::ValueType::Int>())
    for (size_t i = 0; i < v.elements.size(); ++i)
      if (v.elements[i]) std::printf("%s[%zu]=%d\n", name(v.name).c_str(), i, *v.elements[i]);
  for (const auto& v : g.Vars<spt::ValueType::Bool>())
    for (size_t i = 0; i < v.elements.size(); ++i)
      if (v.elements[i]) std::printf("%s[%zu]=%u\n", name(v.name).c_str(), i, v.elements[i]->Get());
  for (const auto& v : g.Vars<spt::ValueType::Float>())
    for (size_t i = 0; i < v.elements.size(); ++i)
      if (v.elements[i]) std::printf("%s[%zu]=%g\n", name(v.name).c_str(), i, *v.elements[i]);
  for (const auto& v : g.Vars<spt::ValueType::String>())
    for (size_t i = 0; i < v.elements.size(); ++i)
      if (v.elements[i])
        std::printf("%s[%zu]=%s\n", name(v.name).c_str(), i, name(*v.elements[i]).c_str());
}

// The debugger of a game in debug mode. Its stops are reported and the script goes on: nothing
// could resume a stopped script here. Made before the game's objects, so it outlives them.
std::unique_ptr<DebuggerModel>& Debugger() {
  static std::unique_ptr<DebuggerModel> debugger;
  return debugger;
}

bool LoadGlobals(const Options& o, ScriptSource& source) {
  if (o.global == "-") return true;
  std::vector<uint8_t> file;
  if (!source.LoadDataFile(os::Utf8ToCp932Lossy(o.global), file)) return true;  // optional
  GlobalData data;
  std::string error;
  ScriptRuntime& rt = Runtime();
  if (!data.Read(file, rt.globals, error)) {
    std::fprintf(stderr, "kvr-headless: %s: %s\n", o.global.c_str(), error.c_str());
    return false;
  }
  rt.debugMode = data.debugMode != 0;
  rt.debugStepEnabled = rt.debugMode;
  TheTextSetting().characterNames = data.characterNames;
  if (rt.debugMode) {
    Debugger() = std::make_unique<DebuggerModel>();
    Debugger()->SetCharacterNames(data.characterNames);
    Debugger()->unattendedStop = DebuggerModel::StderrStopReport("kvr-headless");
    rt.debugger = Debugger().get();
  }
  for (const std::string& file : data.PreloadFiles()) rt.scripts.Load(file);
  return true;
}

// The game's data and the drawing device, made as start-up makes them.
struct Game {
  GameSystem system;
  StartupConfig config;
  std::unique_ptr<GameDataSource> source;
  std::unique_ptr<video::PngFrameSink> frames;
  SpriteGraphics graphics;
  SoundDevices sound;
  SkipMap skipMap;
  // The hidden main window as the input and menu statements see it, and their menus (which
  // nobody chooses from).
  WindowControl mainWindow;
  MenuTables menus;
  MidiFileLoader midiLoader;
};

// The sound device plays into nothing, at its own pace, as in a run without a sound card.
bool PrepareSound(Game& game) {
  const StartupFile& file = game.config.file;
  if (!game.sound.InitDirectSound(0, file.soundByte0, file.soundByte1,
                                  SoundDevices::Output::kSilent)) {
    std::fprintf(stderr, "kvr-headless: DirectSoundの初期化に失敗しました\n");
    return false;
  }
  game.system.SetSoundLoader(&game.sound.Device());
  TheMedia().system = &game.system;
  if (file.cdByte != 0) game.sound.OpenCdAudio(0, game.system.dataFolders.cdRoot);
  // Songs run on an output that plays nothing; movies decode with their sound silent and their
  // pictures shown nowhere.
  TheMidiMusic().OpenDevice(nullptr, nullptr);
  game.system.SetMidiLoader(&game.midiLoader);
  game.sound.InitMixer(0, game.config.IsMixerDisabled());
  const StartupConfig::DisplayMode mode = game.config.Display();
  TheMovieCommand().SetUp(
      {.mixer = game.sound.Device().Device(),
       .pictures = nullptr,
       .screenWidth = mode.width,
       .screenHeight = mode.height,
       .engineOptions = MovieSetup::Options(game.config.Option(StartupConfig::kVmr7),
                                            game.config.Option(StartupConfig::kVmr9)),
       .gdiMode = game.config.IsGdiMode(),
       .openOnWindowThread = {},
       .restoreWindowFrame = {}});
  return true;
}

// Finds the game's data, makes the drawing device and installs every command class. False, with
// the reason on stderr, when that cannot be done.
bool PrepareGame(const Options& o, Game& game, ScriptedDialogs& dialogs) {
  if (const std::string problem = GameFolderProblem(o.folder); !problem.empty()) {
    std::fprintf(stderr, "kvr-headless: %s: %s\n", o.folder.c_str(), problem.c_str());
    return false;
  }
  StartupFailure failure;
  const std::filesystem::path startupFile = std::filesystem::path(o.folder) / "kvr.agi";
  if (std::filesystem::exists(startupFile) && !game.config.ReadStartupFile(o.folder, failure)) {
    std::fprintf(stderr, "kvr-headless: %s: %s\n", failure.file.c_str(), failure.reason.c_str());
    return false;
  }
  if (!game.config.ApplyTo(game.system, o.folder, failure)) {
    if (!failure.reason.empty()) {
      std::fprintf(stderr, "kvr-headless: %s: %s\n", failure.file.c_str(), failure.reason.c_str());
      return false;
    }
    std::fprintf(stderr, "kvr-headless: %s: a data folder of the game is missing\n",
                 o.folder.c_str());
    return false;
  }
  // As the engine does: a save cut short is finished or dropped before anything reads a slot.
  SlotFiles::ForGame(game.system).RecoverAll();
  game.source = std::make_unique<GameDataSource>(game.system);
  if (!o.frameFolder.empty() && !os::FileSystem::MakeDirectories(o.frameFolder)) {
    std::fprintf(stderr, "kvr-headless: cannot make the frame folder %s: %s\n",
                 o.frameFolder.c_str(), std::strerror(errno));
    return false;
  }
  game.frames = std::make_unique<video::PngFrameSink>(o.frameFolder);
  const StartupConfig::DisplayMode mode = game.config.Display();
  const bool gdiMode = game.config.IsGdiMode();
  if (!game.graphics.Create(game.system, gdiMode, mode.width, mode.height, game.frames.get())) {
    std::fprintf(stderr, "kvr-headless: %s (the drawing device cannot be made: %s)\n",
                 "DirectGraphicsの初期化に失敗しました",
                 os::Cp932ToUtf8Lossy(game.graphics.error).c_str());
    return false;
  }
  // The script thread draws: it takes the device while it runs.
  game.graphics.DetachDrawingThread();
  if (!PrepareSound(game)) return false;
  // Read lines are marked in the game's skip map when it has one (never written back here).
  game.skipMap = SkipMap(o.folder);
  const bool skipMapLoaded = game.skipMap.Load();
  TextSetting& text = TheTextSetting();
  ConnectTextSetting(game.config.file, game.system, skipMapLoaded ? &game.skipMap : nullptr, text);
  ApplyTextDefaults(game.config.file, text);
  text.lineObserver = &PrintLine;
  static HeadlessWindow window;
  (void)game.mainWindow.Attach(window.MainWindow());
  window.Connect({&game.system, [&game] { return &game.graphics.Capture().thumbnail; },
                  [&game](bool save) {
                    return game.config.ConfiguredScript(save ? StartupFile::kSaveFunction
                                                             : StartupFile::kLoadFunction);
                  }});
  dialogs.Install(window.System());
  InputDevices& input = TheInputDevices();
  input.mainWindow = &game.mainWindow;
  input.menus = &game.menus;
  InstallCommandClasses({.gdiMode = gdiMode,
                         .mainWindow = window.MainWindow(),
                         .spriteFont2 = game.config.UsesSpriteFont2(),
                         .system = &game.system,
                         .window = &game.mainWindow,
                         .effectQuality = game.config.RunOption(0)});
  return true;
}

}  // namespace

// The end signals stay blocked from before anything of the program runs (the launcher blocked
// them before it was loaded), so that every thread keeps them blocked for the watcher and a
// signal at any moment of start-up stops the run as after a return.
KVR_TAKE_END_SIGNALS_AT_START;

int main(int argc, char** argv) {
  // A kill or Ctrl+C stops the scripts at their next statement; the run then ends as after a
  // return, with exit code 0.
  const os::EndSignals endSignals([](int) { Runtime().RequestEnd(); });
  if (!endSignals.Watching()) {
    std::fprintf(stderr,
                 "kvr-headless: a kill or Ctrl+C ends the run at once: the end signals "
                 "cannot be read (%s)\n",
                 endSignals.Problem().c_str());
  }
  // The pixel routines' one-time processor check comes first, as in the engine.
  ImageEffectReady();
  Options o;
  if (!ParseOptions(argc, argv, o)) return Usage();
  RouteDebugOutput(o.verbose);
  ScriptRuntime& rt = Runtime();
  static ScriptedMessageBoxHost boxes;
  // A box answered again and again is printed once, and its count as the run ends.
  static const auto boxEcho = std::make_shared<kvr::ui::BoxEcho>(stderr);
  boxes.EchoTo(boxEcho);
  AddFatalExitStep([] { boxEcho->Flush(); });
  for (const auto& r : o.rules) {
    if (!boxes.AddRuleText(r)) {
      std::fprintf(stderr, "kvr-headless: bad box rule '%s'\n", r.c_str());
      return 2;
    }
  }
  static ScriptedDialogs dialogs;
  for (const std::string& text : o.dialogs) {
    ScriptedDialogs::Answer answer;
    if (!ScriptedDialogs::Parse(text, answer)) {
      std::fprintf(stderr, "kvr-headless: bad dialog answer '%s'\n", text.c_str());
      return 2;
    }
    dialogs.Add(std::move(answer));
  }
  static HeadlessShell shell(boxes);
  (void)Debugger();
  static Game game;
  game.system.commandLine = Process::ProcessCommandLine(argc, argv);
  if (!PrepareGame(o, game, dialogs)) return 1;
  shell.gdiMode = game.config.IsGdiMode();
  rt.boxes = &boxes;
  rt.shell = &shell;
  rt.source = game.source.get();
  rt.errorFolder = o.folder;
  rt.exitFunctionName = os::Utf8ToCp932Lossy(o.exitFunction);
  if (!LoadGlobals(o, *game.source)) return 1;
  game.config.LoadConfiguredScripts();
  rt.startupComplete = true;
  rt.continueAfterError = o.continueAfterError;

  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int status = 0;
  rt.StartRunning();
  std::thread scriptThread([&] {
    (void)game.graphics.AttachDrawingThread();
    Script* start = Runtime().scripts.Load(os::Utf8ToCp932Lossy(o.start));
    const ExecuteResult result = RunScriptChain(*start);
    game.graphics.DetachDrawingThread();
    std::lock_guard lock(mutex);
    // A run that a signal stopped ends as after a return, with 0; one that returned keeps its
    // code, also when a signal comes after.
    const bool signalled = result == ExecuteResult::Stop && Runtime().endRequested;
    status = signalled ? 0 : Runtime().stateStack.current.resultInt & 0xFF;
    finished = true;
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  if (o.timeoutMs > 0) {
    if (!done.wait_for(lock, std::chrono::milliseconds(o.timeoutMs), [&] { return finished; })) {
      boxEcho->Flush();
      std::fprintf(stderr, "kvr-headless: timed out\n");
      std::fflush(nullptr);
      std::_Exit(124);
    }
  } else {
    done.wait(lock, [&] { return finished; });
  }
  lock.unlock();
  scriptThread.join();
  boxEcho->Flush();
  if (o.dumpGlobals) DumpGlobals();
  // What the scripts still hold goes before the device, with its context current here.
  (void)game.graphics.AttachDrawingThread();
  game.sound.StopStreams();
  TheMidiMusic().Close();
  game.sound.StopCd();
  game.sound.CloseMixer();
  rt.ResetAll();
  TheMovieCommand().Close();
  game.sound.Release();
  game.graphics.Release();
  TheTextSetting().UseSkipMap(nullptr);
  if (game.frames->writeFailed()) {
    std::fprintf(stderr, "kvr-headless: cannot write the frame %s\n",
                 game.frames->failedFile().c_str());
    status = 1;
  }
  std::fflush(nullptr);
  return status;
}
