// The kvr executable: the engine on the Qt window layer, on a desktop or headless.
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/shell/DebugOutputRoute.h"
#include "engine/shell/Engine.h"
#include "engine/shell/LaunchOptions.h"
#include "engine/shell/ScriptedDialogs.h"
#include "engine/shell/StartupConfig.h"
#include "platform/gdi/GlyphRasterizer.h"
#include "platform/os/EndSignals.h"
#include "platform/os/HeapReuse.h"
#include "platform/os/LibraryMessages.h"
#include "platform/os/Processors.h"
#include "platform/ui/BoxEcho.h"
#include "platform/ui/BoxResponder.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "platform/video/DriverCodeCache.h"
#include "platform/video/GlDevice.h"
#include "platform/video/GlDeviceStarter.h"
#include "pmx47/base/Process.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/DrawingWarmUp.h"

namespace {

DrawingWarmUp::FontForm FontFormOf(const StartupConfig& config) {
  return config.UsesSpriteFont2() ? DrawingWarmUp::FontForm::kSpriteFont2
                                  : DrawingWarmUp::FontForm::kSpriteFont;
}

// Readies the new device on its worker. The software driver generates code for each state at its
// first draw on a context: on a first start about 100 ms for the first picture and line, on later
// starts (its disk cache holding the code) about 25 ms. When the driver's cache is known to hold
// it, the worker draws the first frames' states before the engine takes the device, so that the
// game's first statement waits for what its first line would otherwise wait for; the first
// picture and line then draw with their code built. Otherwise the first frames generate it, and
// `drawAtEnd` asks the run to draw the states before it ends, so that the driver's cache holds them
// all for the next start. Once the worker has drawn them, the shader compiler is let go: the
// memory it held serves the first scene's pictures and frames, which then fault in no fresh pages
// on the game's thread.
// With the cache holding the code, most of the drawing ahead is the first picture's draw: the
// code generator's one-time set-up in the process (about 10 ms) and what the driver generates for
// each context even from its cache (the triangle set-up function in full, the shaders' IR; about
// 5 ms). The glyphs' draw, the programs found in the cache and the hand-over take a few ms more.
// Warming the generator on another thread beside the context does not measurably shorten the
// start: that thread competes with the worker for the processors and the one heap.
std::unique_ptr<video::VideoDevice> ReadyDevice(std::unique_ptr<video::VideoDevice> device,
                                                DrawingWarmUp::FontForm form,
                                                std::atomic<bool>& drawAtEnd) {
  bool drawNow = false;
  if (video::DriverCodeCache::DriverKeepsCode()) {
    drawNow = video::DriverCodeCache(device->Description()).HoldsFirstFrames();
    drawAtEnd = !drawNow;
  }
  std::unique_ptr<video::VideoDevice> ready = DrawingWarmUp::Run(std::move(device), form, drawNow);
  if (drawNow && ready) ready->ReleaseShaderCompiler();
  return ready;
}

// The drawing device of a game in the OpenGL mode, begun now on a worker: loading the driver
// takes as long as the rest of start-up. The worker then makes the first text's glyph atlases and
// (ReadyDevice) may draw the first frames' states, so that the first line does not wait for them.
std::unique_ptr<video::GlDeviceStarter> StartDrawingDevice(const StartupConfig& config,
                                                           std::atomic<bool>& drawAtEnd) {
  const StartupConfig::DisplayMode mode = config.Display();
  const DrawingWarmUp::FontForm form = FontFormOf(config);
  return std::make_unique<video::GlDeviceStarter>(
      static_cast<uint32_t>(mode.width), static_cast<uint32_t>(mode.height),
      [form, &drawAtEnd](std::unique_ptr<video::VideoDevice> device) {
        return ReadyDevice(std::move(device), form, drawAtEnd);
      });
}

}  // namespace

// The end signals stay blocked from before anything of the program runs (the launcher blocked
// them before it was loaded), so that every thread keeps them blocked for the watcher and a
// signal at any moment of start-up ends the game as a confirmed quit does.
KVR_TAKE_END_SIGNALS_AT_START;

int main(int argc, char** argv) {
  os::KeepFreedBlocksForReuse();
  LaunchOptions options;
  std::string why;
  if (!options.Parse(std::vector<std::string>(argv + 1, argv + argc), why)) {
    std::fprintf(stderr, "kvr: %s\n%s", why.c_str(), LaunchOptions::Usage());
    return 2;
  }
  if (options.help) {
    std::fputs(LaunchOptions::Usage(), stdout);
    return 0;
  }
  // Before any thread exists too: the workers started below read the environment (the EGL
  // loader, fontconfig) while the window layer would otherwise still be writing it.
  kvr::ui::QtWindowHost::PrepareEnvironment(options.headless);
  // A log-out, kill or Ctrl+C ends the game as a confirmed quit does.
  const os::EndSignals endSignals([](int) { Engine::RequestEnd(); });
  if (!endSignals.Watching()) {
    std::fprintf(stderr,
                 "kvr: a kill, log-out or Ctrl+C ends the game at once, without its end "
                 "function: the end signals cannot be read (%s)\n",
                 endSignals.Problem().c_str());
  }
  os::ShowLibraryMessages(options.verbose);
  RouteDebugOutput(options.verbose);
  std::string noDisplay;
  if (!options.headless && !kvr::ui::QtWindowHost::DisplayAvailable(&noDisplay)) {
    std::fprintf(stderr, "kvr: %s\n", noDisplay.c_str());
    return 1;
  }
  // A player's input written down is read before anything starts: a file that is not one is a
  // bad command line.
  std::vector<kvr::ui::InputStep> steps;
  if (!options.inputFile.empty() && !kvr::ui::ReadInputScript(options.inputFile, steps, why)) {
    std::fprintf(stderr, "kvr: --input %s\n", why.c_str());
    return 2;
  }
  // The engine reads the start-up file again and reports what is wrong with one that cannot be
  // read: nothing is started ahead for it.
  StartupConfig config;
  StartupFailure failure;
  const bool configRead = config.ReadStartupFile(options.gameFolder, failure);
  // Set by the device's worker before the engine takes the device.
  std::atomic<bool> drawFirstFramesAtEnd{false};
  const std::unique_ptr<video::GlDeviceStarter> device =
      configRead && !config.IsGdiMode() ? StartDrawingDevice(config, drawFirstFramesAtEnd)
                                        : nullptr;
  // The glyph rasteriser is readied on a worker beside the start, in both modes: otherwise the
  // first text reads the font configuration after its statement (milliseconds of parsing), and a
  // first glyph asked for meanwhile waits for the worker. Not on the device's worker, whose work
  // the first statement waits for. On a single processor it would only come before the first
  // statement instead.
  std::optional<std::jthread> fontReader;
  if (configRead && os::MoreThanOneProcessor())
    fontReader.emplace([] { (void)gdi::CurrentRasterizer(); });
  // The OpenGL mode's first line wants the window's fonts read by the time its first statement
  // runs: a worker reads them beside the start. The GDI mode starts without it: beside the start it
  // takes processor time and page faults from it (on a busy machine, from the first statement
  // itself); its window reads its fonts when it first lays out its menu bar, after the first
  // statement. On a single processor the reading would only come before the first statement
  // instead of beside it.
  const bool readFontsBeside = device != nullptr && os::MoreThanOneProcessor();
  kvr::ui::QtWindowHost host(argc, argv, options.headless, readFontsBeside);
  // A frame that cannot be saved ends the run: the frames are what the run is for.
  std::atomic<bool> dumpFailed{false};
  const auto frameNotWritten = [&dumpFailed](const std::string& path, const std::string& why) {
    std::fprintf(stderr, "kvr: cannot write the frame %s: %s\n", path.c_str(), why.c_str());
    dumpFailed = true;
    Engine::RequestEnd();
  };
  if (!options.frameDumpFolder.empty() &&
      !host.DumpFramesTo(options.frameDumpFolder, frameNotWritten, &why)) {
    std::fprintf(stderr, "kvr: --dump-frames %s: %s\n", options.frameDumpFolder.c_str(),
                 why.c_str());
    return 1;
  }

  host.PlayInput(std::move(steps));

  kvr::ui::WindowSystem windows(host);
  kvr::ui::WindowSystem::SetCurrent(&windows);
  host.Attach(windows);

  int32_t answer = kvr::ui::BoxResponder::kDefaultButton;
  (void)kvr::ui::BoxResponder::ParseAnswer(options.boxAnswer, answer);
  // Nobody can put the game's CD in or mend its folders between two boxes of a headless run: a
  // box its default button retried and that comes back the same is answered cancel, where it
  // would otherwise ask for ever. An answer given on the command line is given as asked.
  kvr::ui::BoxResponder responder(answer, kvr::ui::BoxResponder::RepeatedRetry::kCancel);
  for (const std::string& rule : options.boxRules) (void)responder.AddRuleText(rule);
  // The boxes nobody sees, those of a headless run and those answered at the end, are printed.
  const auto boxEcho = std::make_shared<kvr::ui::BoxEcho>(stderr);
  if (options.headless) {
    responder.EchoTo(boxEcho);
    windows.SetBoxResponder(
        [&responder](const kvr::ui::BoxRequest& box) { return responder.Respond(box); });
  }
  // Nor the dialogs: each takes the next answer given, and with none left it is cancelled.
  ScriptedDialogs dialogs;
  for (const std::string& text : options.dialogAnswers) {
    ScriptedDialogs::Answer answer;
    (void)ScriptedDialogs::Parse(text, answer);
    dialogs.Add(std::move(answer));
  }
  if (options.headless || !options.dialogAnswers.empty()) dialogs.Install(windows);
  kvr::ui::FramePresenter presenter;
  host.SetPresenter(presenter);
  Engine::Settings settings;
  settings.gameFolder = options.gameFolder;
  settings.timeLimitMs = options.timeLimitMs;
  settings.frameLimit = options.frameLimit;
  settings.presenter = &presenter;
  settings.silentAudio = options.headless;
  settings.headless = options.headless;
  settings.commandLine = Process::ProcessCommandLine(argc, argv);
  settings.boxEcho = boxEcho;
  if (device) {
    settings.deviceFactory = [&device](const DeviceRequest& request,
                                       std::string* error) -> std::unique_ptr<video::VideoDevice> {
      if (auto started = device->Take(request.width, request.height)) return started;
      return video::GlDevice::Create(request.width, request.height, error);
    };
    const DrawingWarmUp::FontForm form = FontFormOf(config);
    settings.beforeDeviceRelease = [&drawFirstFramesAtEnd, form](DGraphics& graphics) {
      if (!drawFirstFramesAtEnd.exchange(false)) return;
      if (DrawingWarmUp::DrawFirstFrames(graphics, form)) {
        (void)video::DriverCodeCache(graphics.GetDevice()->Description()).NoteFirstFramesDrawn();
      }
    };
  }
  Engine engine(windows, settings);
  const int code = engine.Run();
  kvr::ui::WindowSystem::SetCurrent(nullptr);
  return code == 0 && dumpFailed ? 1 : code;
}
