// Whole runs of the engine on games assembled from source: the script thread's order, the close
// request answered yes and no, the end function and the shutdown.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "engine/debugger/DebuggerModel.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/os/CodePage.h"
#include "platform/ui/BoxResponder.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/InstanceLock.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "platform/video/RecordingDevice.h"
#include "pmx47/base/RegistryKey.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/sound/VolumeLevels.h"
#include "tests/engine/shell/SettingsPlayer.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/KeptRect.h"
#include "tests/support/UnwritableFile.h"
#include "tests/support/WaitUntil.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace ui = kvr::ui;
namespace fs = std::filesystem;

namespace {

// The time limit of a run whose script ends by itself: only a hang reaches it, and a loaded
// machine (a sanitizer's build beside other work) can take well over 20 s to start the engine.
constexpr int64_t kRunsEndThemselves = 120000;

// Records which scripts run, in order, and raises the close request once the start script runs.
class RecordingDebugger : public ScriptDebugger {
 public:
  RecordingDebugger() { WantHook(kHookEveryStatement, true); }
  void OnStatement(Script& script) override {
    std::lock_guard lock(mutex);
    const std::string name = ScriptTable::KeyOf(script.name);
    if (order.empty() || order.back() != name) order.push_back(name);
    if (closeOnStart && name == "start.spt" && !closed) {
      closed = true;
      Runtime().closeRequest = true;
    }
    if (onStatement) onStatement(name);
  }
  std::mutex mutex;
  std::vector<std::string> order;
  bool closeOnStart = false;
  bool closed = false;
  // Called on the script thread before every statement, with the script's name.
  std::function<void(const std::string&)> onStatement;
};

// A drawing device that notes which thread holds it, as an OpenGL context is current on one
// thread at a time: a thread takes it only after the holder let it go. Its release says on
// stderr whether the releasing thread held it.
class TracedDevice : public video::RecordingDevice {
 public:
  struct Trace {
    std::mutex mutex;
    std::thread::id holder;
    bool released = false;
    bool heldWhenReleased = false;
  };
  TracedDevice(const DeviceRequest& request, std::shared_ptr<Trace> trace)
      : RecordingDevice(request.width, request.height), trace_(std::move(trace)) {
    trace_->holder = std::this_thread::get_id();  // the creating thread holds it first
  }
  ~TracedDevice() override {
    std::lock_guard lock(trace_->mutex);
    trace_->released = true;
    trace_->heldWhenReleased = trace_->holder == std::this_thread::get_id();
    std::fprintf(stderr, "device released %s\n",
                 trace_->heldWhenReleased ? "with its context current" : "without its context");
  }
  bool AttachToCurrentThread() override {
    std::lock_guard lock(trace_->mutex);
    if (trace_->holder != std::thread::id() && trace_->holder != std::this_thread::get_id()) {
      return false;
    }
    trace_->holder = std::this_thread::get_id();
    return true;
  }
  void DetachFromCurrentThread() override {
    std::lock_guard lock(trace_->mutex);
    if (trace_->holder == std::this_thread::get_id()) trace_->holder = std::thread::id();
  }

 private:
  std::shared_ptr<Trace> trace_;
};

class EngineRunTest : public ::testing::Test {
 protected:
  static fs::path& ConfigFolder() {
    static fs::path folder =
        fs::temp_directory_path() / ("kvr-config-" + std::to_string(std::random_device()()));
    return folder;
  }
  // The registry store of these runs lies in a folder of their own.
  static void SetUpTestSuite() { setenv("XDG_CONFIG_HOME", ConfigFolder().c_str(), 1); }
  static void TearDownTestSuite() { fs::remove_all(ConfigFolder()); }

  EngineRunTest() {
    root_ = fs::temp_directory_path() / ("kvr-run-" + std::to_string(std::random_device()()));
    fs::create_directories(root_);
    startup_.scripts = {"init", "", "end", "", "", "start"};
    startup_.gameInfo = {"", "Run test " + root_.filename().string(), ""};
    startup_.settingsFlags.assign(18, true);
  }
  ~EngineRunTest() override { fs::remove_all(root_); }

  void Assemble(const std::string& name, const std::string& source) {
    AssembleFile(root_ / name, source);
  }

  void WriteGame() {
    ASSERT_TRUE(kvr::tools::HostFiles::Write((root_ / "kvr.agi").string(),
                                             kvr::tools::WriteStartupFile(startup_)));
    SkipMap map;
    map.entries.push_back({"start", "start.kvs", {{1, 0}}});
    const std::string skip = map.Serialize();
    ASSERT_TRUE(kvr::tools::HostFiles::Write((root_ / "skip.map").string(),
                                             std::vector<uint8_t>(skip.begin(), skip.end())));
    Assemble("global.dat", ".globaldata\n.debugmode 1\n");
    Assemble("init.spt", ".debugmode 1\nSleep(0)\n");
    Assemble("end.spt", ".debugmode 1\nSleep(0)\n");
    Assemble("start.spt", ".debugmode 1\nloop:\n  Sleep(1)\n  goto loop\n");
  }

  // Runs the game with the quit box answered as given; a time limit ends runs that go on. A bare
  // ScriptDebugger lets the engine install its own in debug mode.
  int Run(int32_t answer, ScriptDebugger& debugger, int64_t timeLimitMs) {
    ui::NullWindowHost host;
    ui::WindowSystem windows(host);
    ui::WindowSystem::SetCurrent(&windows);
    windows.SetBoxResponder([&](const ui::BoxRequest& box) {
      if (onBox_) onBox_(windows);
      return responder_.Respond(box);
    });
    responder_.AnswerOnce(answer);
    if (dialogResponder_) windows.SetDialogResponder(dialogResponder_);
    int code = 0;
    {
      Engine::Settings settings;
      settings.gameFolder = root_.string();
      settings.lockFolder = root_.string();
      settings.timeLimitMs = timeLimitMs;
      settings.presenter = &presenter_;
      settings.headless = headless_;
      if (traceDevice_) {
        settings.deviceFactory = [this](const DeviceRequest& request, std::string*) {
          return std::make_unique<TracedDevice>(request, deviceTrace_);
        };
      }
      Engine engine(windows, settings);
      Runtime().debugger = &debugger;
      engine_ = &engine;
      code = engine.Run();
      deviceReleasedInRun_ = !traceDevice_ || deviceTrace_->released;
      if (afterRun_) afterRun_(engine);
      engine_ = nullptr;
      EXPECT_TRUE(engine.ShutDownDone());
      mainWindowRect_ = windows.GetWindowRect(engine.MainWindow());
    }
    ui::WindowSystem::SetCurrent(nullptr);
    return code;
  }

  fs::path root_;
  StartupFile startup_;
  ui::BoxResponder responder_{ui::IDYES};
  // Called with every box before it is answered.
  std::function<void(ui::WindowSystem&)> onBox_;
  // Plays the dialogs that the game opens (none: they are cancelled).
  std::function<void(ui::Hwnd dialog, int32_t templateId)> dialogResponder_;
  ui::FramePresenter presenter_;
  ui::WindowRect mainWindowRect_;
  // Runs draw on a traced device instead of the OpenGL one.
  bool traceDevice_ = false;
  bool headless_ = false;
  std::shared_ptr<TracedDevice::Trace> deviceTrace_ = std::make_shared<TracedDevice::Trace>();
  bool deviceReleasedInRun_ = false;
  // The running engine, and what a test looks at before it goes.
  Engine* engine_ = nullptr;
  std::function<void(Engine&)> afterRun_;
};

// The 24-bit pixel at (x, y) of a bottom-up BMP file, as 0xRRGGBB; the file's width and height.
struct BmpFile {
  std::vector<uint8_t> bytes;
  int32_t Read32(size_t at) const {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  int32_t Width() const { return Read32(18); }
  int32_t Height() const { return Read32(22); }
  uint32_t Rgb(int32_t x, int32_t y) const {
    const size_t stride = (static_cast<size_t>(Width()) * 3 + 3) & ~size_t{3};
    const size_t at = static_cast<size_t>(Read32(10)) +
                      static_cast<size_t>(Height() - 1 - y) * stride + static_cast<size_t>(x) * 3;
    return static_cast<uint32_t>(bytes[at + 2] << 16 | bytes[at + 1] << 8 | bytes[at]);
  }
};

TEST_F(EngineRunTest, CloseAnsweredYesEndsTheScriptsAndRunsTheEndFunction) {
  WriteGame();
  RecordingDebugger debugger;
  debugger.closeOnStart = true;
  EXPECT_EQ(Run(ui::IDYES, debugger, 0), 0);
  EXPECT_EQ(debugger.order, (std::vector<std::string>{"init.spt", "start.spt", "end.spt"}));
  const auto boxes = responder_.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Message::QuitText());
  // The read flags went back to the file, through a temporary file renamed into place.
  SkipMap saved(root_.string());
  ASSERT_TRUE(saved.Load());
  EXPECT_EQ(saved.entries.size(), 1u);
}

// The skip map that cannot be written at shutdown (a full disk) keeps its old contents, and the
// player is told which file was not written (standard error says why).
TEST_F(EngineRunTest, ASkipMapThatCannotBeWrittenAtShutdownIsToldToThePlayer) {
  WriteGame();
  std::vector<uint8_t> before;
  ASSERT_TRUE(kvr::tools::HostFiles::Read((root_ / "skip.map").string(), &before));
  const UnwritableAt full((root_ / "skip.map").string());
  ASSERT_TRUE(full.Made());
  RecordingDebugger debugger;
  debugger.closeOnStart = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run(ui::IDYES, debugger, 0), 0);
  const std::string errors = testing::internal::GetCapturedStderr();
  const auto boxes = responder_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, Message::QuitText());
  EXPECT_EQ(boxes[1].text, os::Utf8ToCp932Lossy("ファイル[ " + (root_ / "skip.map").string() +
                                                " ]の書き込みに失敗しました"));
  EXPECT_NE(errors.find("skip.map ]の書き込みに失敗しました (Is a directory)"), std::string::npos)
      << errors;
  std::vector<uint8_t> after;
  ASSERT_TRUE(kvr::tools::HostFiles::Read((root_ / "skip.map").string(), &after));
  EXPECT_EQ(after, before);
}

TEST_F(EngineRunTest, CloseAnsweredNoKeepsTheGameRunning) {
  WriteGame();
  RecordingDebugger debugger;
  debugger.closeOnStart = true;
  // Once the box has been answered, the game goes on; after a few more of its statements it is
  // ended from outside, as the window's quit would.
  int statementsAfterTheBox = 0;
  debugger.onStatement = [&](const std::string& name) {
    if (name != "start.spt" || Runtime().quitConfirmShowing || responder_.Boxes().empty()) return;
    if (++statementsAfterTheBox == 10) Runtime().runningFlag = false;
  };
  EXPECT_EQ(Run(ui::IDNO, debugger, 0), 0);
  EXPECT_EQ(statementsAfterTheBox, 10);
  // The end function still ran.
  EXPECT_EQ(debugger.order, (std::vector<std::string>{"init.spt", "start.spt", "end.spt"}));
  EXPECT_EQ(responder_.Boxes().size(), 1u);
}

// Closing the window while a long transition runs (a wave of 5,100 frames) ends the transition
// at its end picture, so that the quit box comes at once.
TEST_F(EngineRunTest, ClosingTheWindowDuringATransitionAsksAtOnce) {
  WriteGame();
  for (const auto& [name, argb] : {std::pair{"a.bmp", 0xFFFF0000u}, {"b.bmp", 0xFF0000FFu}}) {
    ASSERT_TRUE(kvr::tools::HostFiles::Write(
        (root_ / name).string(),
        kvr::tools::WriteBmpPicture(64, 48, std::vector<uint32_t>(64 * 48, argb))));
  }
  Assemble("start.spt",
           ".debugmode 1\nsprite a, b\nSprite.Load(a, \"a.bmp\")\nSprite.Load(b, \"b.bmp\")\n"
           "Sprite.Wave(a, b, 0.05, 10.0, 3.0, 0.1)\nloop:\n  Sleep(1)\n  goto loop\n");
  RecordingDebugger debugger;
  // The player closes the window once the transition is under way. (The engine and its window
  // exist before the script thread presents.)
  std::thread closer([this] {
    // As long as the run may last: a loaded machine can take over a minute to show 3 frames.
    if (!WaitUntil([this] { return presenter_.FrameCount() >= 3; }, std::chrono::minutes(2))) {
      return;
    }
    ui::WindowSystem::Current()->PostMessage(engine_->MainWindow(), ui::WM_CLOSE, 0, 0);
  });
  // The closer is done with the window system before the run lets it go.
  afterRun_ = [&closer](Engine&) { closer.join(); };
  // The time limit only ends a run that the close never reaches.
  EXPECT_EQ(Run(ui::IDYES, debugger, 120000), 0);
  EXPECT_GE(presenter_.FrameCount(), 3u);
  EXPECT_LT(presenter_.FrameCount(), 100u);
  ASSERT_EQ(responder_.Boxes().size(), 1u);
  EXPECT_EQ(responder_.Boxes()[0].text, Message::QuitText());
}

TEST_F(EngineRunTest, DebugModeKeepsTheWindowRectangleForTheNextRun) {
  WriteGame();
  RecordingDebugger debugger;
  debugger.closeOnStart = true;
  EXPECT_EQ(Run(ui::IDYES, debugger, 0), 0);
  RegistryKey key;
  ASSERT_TRUE(key.OpenLocalMachine("Software\\varnel\\ukvr3.0"));
  const uint8_t* data = nullptr;
  ASSERT_TRUE(key.GetBinary("win-rect", &data));
  EXPECT_EQ(key.GetBinarySize(), 16u);
  // A stored rectangle off the desktop is not used: the window stays where it was created.
  const int32_t offScreen[4] = {5000, 5000, 5640, 5480};
  ASSERT_TRUE(key.SetBinary("win-rect", offScreen, sizeof(offScreen)));
  RecordingDebugger second;
  second.closeOnStart = true;
  EXPECT_EQ(Run(ui::IDYES, second, 0), 0);
  EXPECT_EQ(mainWindowRect_.left, 0);
  const int32_t shortValue[2] = {10, 10};  // not a whole rectangle: ignored
  ASSERT_TRUE(key.SetBinary("win-rect", shortValue, sizeof(shortValue)));
  RecordingDebugger third;
  third.closeOnStart = true;
  EXPECT_EQ(Run(ui::IDYES, third, 0), 0);
  EXPECT_EQ(mainWindowRect_.left, 0);
  // A second copy of the running game shows nothing and runs no script, yet still writes the
  // rectangle of its window.
  ASSERT_TRUE(key.SetBinary("win-rect", shortValue, sizeof(shortValue)));
  ui::InstanceLock first;
  ASSERT_TRUE(first.Acquire(os::Utf8ToCp932Lossy(startup_.gameInfo[1]), root_.string()));
  RecordingDebugger turnedAway;
  EXPECT_EQ(Run(ui::IDYES, turnedAway, 0), Engine::kAlreadyRunning);
  EXPECT_TRUE(turnedAway.order.empty());
  ASSERT_TRUE(key.GetBinary("win-rect", &data));
  ASSERT_EQ(key.GetBinarySize(), 16u);
  int32_t written[4];
  std::memcpy(written, data, sizeof(written));
  EXPECT_EQ(written[0], mainWindowRect_.left);
  EXPECT_EQ(written[1], mainWindowRect_.top);
  EXPECT_EQ(written[2], mainWindowRect_.right);
  EXPECT_EQ(written[3], mainWindowRect_.bottom);
}

// The box statements' boxes are shown by the window thread (window requests 2 and 4) while the
// script thread stays on the statement and keeps presenting the current frame.
TEST_F(EngineRunTest, ScriptBoxesOpenOnTheWindowThreadWhileTheScriptKeepsPresenting) {
  WriteGame();
  Assemble("start.spt",
           ".debugmode 1\n"
           "MessageBox(\"note\", \"hello %d\", 7)\n"
           "AskBox(1, 2, \"ask\", \"go on?\")\n"
           "PushResults\n"
           "if (ResultInt == 1) {\n  call(\"cancelled.spt\")()\n}\n");
  Assemble("cancelled.spt", ".debugmode 1\nSleep(0)\n");
  responder_.AddRule({"ask", "", ui::IDCANCEL});
  struct Seen {
    bool onWindowThread = false;
    bool presentedWhileOpen = false;
  };
  std::vector<Seen> seen;
  onBox_ = [&](ui::WindowSystem& windows) {
    Seen box;
    box.onWindowThread = windows.IsWindowThread();
    // The box stays open until the script thread has presented twice more.
    const uint64_t before = presenter_.FrameCount();
    box.presentedWhileOpen =
        box.onWindowThread && WaitUntil([&] { return presenter_.FrameCount() >= before + 2; });
    seen.push_back(box);
  };
  RecordingDebugger debugger;
  EXPECT_EQ(Run(ui::IDYES, debugger, 0), 0);
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& box : seen) {
    EXPECT_TRUE(box.onWindowThread);
    EXPECT_TRUE(box.presentedWhileOpen);
  }
  const auto boxes = responder_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "hello 7");
  EXPECT_EQ(boxes[0].type, ui::MB_ICONINFORMATION);
  EXPECT_EQ(boxes[1].type, ui::MB_OKCANCEL | ui::MB_ICONQUESTION);
  // Cancel (2) less one reached the script.
  EXPECT_EQ(debugger.order,
            (std::vector<std::string>{"init.spt", "start.spt", "cancelled.spt", "end.spt"}));
}

// The script thread draws while it runs; the shutdown releases the drawing device last, on the
// window thread, with the device handed over to it.
TEST_F(EngineRunTest, ShutdownReleasesTheDrawingDeviceWithItsContextCurrent) {
  WriteGame();
  Assemble("start.spt",
           ".debugmode 1\nsprite s\nSprite.CreateRenderTarget(s, 4, 4, true, true)\n"
           "Sprite.PresentFrame(false)\n");
  traceDevice_ = true;
  RecordingDebugger debugger;
  EXPECT_EQ(Run(ui::IDYES, debugger, 0), 0);
  EXPECT_TRUE(deviceReleasedInRun_);  // by the shutdown, not later
  EXPECT_TRUE(deviceTrace_->heldWhenReleased);
}

// A screenshot the player asks for from the menu that cannot be saved (a file stands where the
// screenshot folder should be) names the file and the reason on stderr; the game goes on.
TEST_F(EngineRunTest, AScreenshotThatCannotBeSavedSaysWhy) {
  startup_.folders = {"", "", "", "", "", "", "", "", "Shots"};
  WriteGame();
  ASSERT_TRUE(kvr::tools::HostFiles::Write((root_ / "Shots").string(), std::vector<uint8_t>{'x'}));
  Assemble("start.spt", ".debugmode 1\nwhile (true) {\n  Sprite.PresentFrame(true)\n}\n");
  enum Step { kMenu, kAsked, kTimedOut } step = kMenu;
  RecordingDebugger debugger;
  debugger.onStatement = [&](const std::string& name) {
    CaptureRequest& request = engine_->System().captureRequest;
    if (name != "start.spt") return;
    if (step == kMenu) {
      // The script thread waits here, before its next present, until the window thread has
      // taken the menu command.
      ui::WindowSystem::Current()->PostMessage(engine_->MainWindow(), ui::WM_COMMAND, 1, 0);
      step = WaitUntil([&] { return request.requested.load(); }) ? kAsked : kTimedOut;
    } else if (!request.requested) {
      Runtime().closeRequest = true;  // served (or never asked): answered yes
    }
  };
  testing::internal::CaptureStderr();
  // The time limit only ends a run whose request is never served.
  EXPECT_EQ(Run(ui::IDYES, debugger, 60000), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(step, kAsked);
  EXPECT_NE(log.find("kvr: the screenshot " + (root_ / "Shots" / "ScreenShot0000.bmp").string() +
                     " cannot be saved: No such file or directory\n"),
            std::string::npos)
      << log;
}

// The main menu's capture item writes the next presented frame into the screenshot folder, and
// the thumbnail request of the save-slot dialog makes an 80 by 60 picture of the next frame, in
// both drawing modes.
TEST_F(EngineRunTest, TheCaptureItemAndTheThumbnailRequestCaptureTheNextFrame) {
  constexpr uint32_t kGreen = 0x00C000;
  for (const bool gdi : {false, true}) {
    SCOPED_TRACE(gdi ? "GDI mode" : "Direct3D mode");
    startup_.folders = {"", "", "", "", "", "", "", "", "Shots"};
    startup_.engineOptions.assign(5, false);
    startup_.engineOptions[4] = gdi;
    WriteGame();
    // A green 8 by 8 block at (100, 60) on black, every frame.
    ASSERT_TRUE(kvr::tools::HostFiles::Write(
        (root_ / "block.bmp").string(),
        kvr::tools::WriteBmpPicture(8, 8, std::vector<uint32_t>(64, 0xFF000000u | kGreen))));
    Assemble("start.spt",
             ".debugmode 1\nsprite block\nSprite.Load(block, \"block.bmp\")\n"
             "Sprite.SetPos(block, 100, 60)\n"
             "while (true) {\n  Sprite.Draw(block, false, false, false, 0)\n"
             "  Sprite.PresentFrame(true)\n}\n");
    // Asks, as the window thread would, and waits for each request to be served.
    enum Step { kMenu, kMenuPending, kThumbnail, kThumbnailPending, kDone } step = kMenu;
    RecordingDebugger debugger;
    debugger.onStatement = [&](const std::string& name) {
      CaptureRequest& request = engine_->System().captureRequest;
      if (name != "start.spt") return;
      if (step == kMenu) {
        ui::WindowSystem::Current()->PostMessage(engine_->MainWindow(), ui::WM_COMMAND, 1, 0);
        step = kMenuPending;
      } else if (step == kMenuPending && fs::exists(root_ / "Shots" / "ScreenShot0000.bmp")) {
        request.requested = true;
        step = kThumbnail;
      } else if (step == kThumbnail && !request.requested) {
        step = kDone;
        Runtime().closeRequest = true;  // answered yes
      }
    };
    uint32_t thumbnailBlock = 0, thumbnailBackground = 0;
    afterRun_ = [&](Engine& engine) {
      const Bitmap& shown = engine.Graphics().Capture().thumbnail;
      ASSERT_EQ(shown.Width(), 80);
      ASSERT_EQ(shown.Height(), 60);
      ASSERT_EQ(shown.BitsPerPixel(), 24);
      const auto rgb = [&shown](int32_t x, int32_t y) {
        const uint8_t* p = shown.Row(y) + x * 3;
        return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
      };
      thumbnailBlock = rgb(13, 8);  // samples (104, 64)
      thumbnailBackground = rgb(40, 40);
    };
    // The time limit only ends a run whose requests are never served.
    EXPECT_EQ(Run(ui::IDYES, debugger, 60000), 0);
    EXPECT_EQ(step, kDone);
    std::ifstream in(root_ / "Shots" / "ScreenShot0000.bmp", std::ios::binary);
    BmpFile shot{std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
    ASSERT_GT(shot.bytes.size(), 54u);
    EXPECT_EQ(shot.Width(), 640);
    EXPECT_EQ(shot.Height(), 480);
    EXPECT_EQ(shot.Rgb(100, 60), kGreen);
    EXPECT_EQ(shot.Rgb(107, 67), kGreen);
    EXPECT_EQ(shot.Rgb(108, 60), 0u);
    EXPECT_EQ(shot.Rgb(99, 67), 0u);
    EXPECT_EQ(thumbnailBlock, kGreen);
    EXPECT_EQ(thumbnailBackground, 0u);
    fs::remove_all(root_ / "Shots");
  }
}

// A fatal error on the script thread ends the process with -1 after the normal shutdown, which
// runs on the window thread: the skip map is written back, the report written and the drawing
// device released with its context current there.
TEST_F(EngineRunTest, AFatalErrorOnTheScriptThreadShutsDownOnTheWindowThread) {
  // Forked at the statement, so that the child runs the game of this fixture.
  GTEST_FLAG_SET(death_test_style, "fast");
  WriteGame();
  Assemble("start.spt", ".debugmode 1\ncall(\"missing.spt\")()\n");
  const auto before = fs::last_write_time(root_ / "skip.map");
  traceDevice_ = true;
  EXPECT_EXIT(
      {
        RecordingDebugger debugger;
        Run(ui::IDNO, debugger, 0);
      },
      ::testing::ExitedWithCode(255), "device released with its context current");
  EXPECT_NE(fs::last_write_time(root_ / "skip.map"), before);
  std::ifstream report(root_ / "Debug" / "err.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(report)), {});
  EXPECT_NE(text.find("missing.spt"), std::string::npos) << text;
}

// A headless run of a game in debug mode never waits where the script stops for the debugger,
// since nothing could resume it there: the stop is reported and the script runs to its end. (A
// stop that parked would be let go by the time limit, before the message row.)
TEST_F(EngineRunTest, AHeadlessRunReportsADebuggerStopAndTheScriptGoesOn) {
  startup_.scripts = {"", "", "", "", "", "start"};
  WriteGame();
  Assemble("start.spt", ".debugmode 1\nint n\nBreakPoint\nn = 1\nLogMessage(\"after the stop\")\n");
  headless_ = true;
  std::vector<DebugRow> messages;
  afterRun_ = [&](Engine&) {
    if (auto* model = dynamic_cast<DebuggerModel*>(Runtime().debugger))
      messages = model->Rows(DebugTab::kMessages);
  };
  ScriptDebugger none;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run(ui::IDYES, none, kRunsEndThemselves), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("kvr: the debugger stops at start.spt line 4; a headless run goes on\n"),
            std::string::npos)
      << log;
  ASSERT_EQ(messages.size(), 1u) << "the script ran to its end";
  EXPECT_EQ(messages[0].back(), "after the stop");
}

// In debug mode the debugger's voice view lists the lines of a voice character: one row for each
// line whose character is not -1 (also one outside the game's names, whose name cell is empty),
// none for a line without a character, be it voiced by a named file alone.
TEST_F(EngineRunTest, TheVoiceViewListsTheLinesOfAVoiceCharacter) {
  startup_.scripts = {"", "", "", "", "", "start"};
  WriteGame();
  Assemble("global.dat", ".globaldata\n.debugmode 1\n.characters \"Taro\", \"Hanako\"\n");
  Assemble("start.spt",
           ".debugmode 1\n"
           "font f\n"
           "Font.Create(f, 24, \"ＭＳ ゴシック\", false, false)\n"
           "Text.SetFontSlot(0, f)\n"
           "text voice=1 speaker=0 number=30 \"{nowait}a\"\n"
           "text voice=-1 speaker=1 name=\"named.ogg\" \"{nowait}b\"\n"
           "text voice=-2 speaker=1 number=7 \"{nowait}c\"\n"
           "text \"{nowait}d\"\n");
  headless_ = true;
  std::vector<DebugRow> voices;
  afterRun_ = [&](Engine&) {
    if (auto* model = dynamic_cast<DebuggerModel*>(Runtime().debugger))
      voices = model->Rows(DebugTab::kVoices);
  };
  ScriptDebugger none;
  EXPECT_EQ(Run(ui::IDYES, none, kRunsEndThemselves), 0);
  // Character name, voice number, character, speaker's name, speaker, script, line (from 1).
  EXPECT_EQ(voices, (std::vector<DebugRow>{{"Hanako", "30", "1", "Taro", "0", "start.spt", "5"},
                                           {"", "7", "-2", "Hanako", "1", "start.spt", "7"}}));
}

// Where the debugger window stands at start-up (this host's desktop is 1024 by 768): (646, 0)
// without the registry key; with the key but no kept rectangle, the game window's width by a
// 215-pixel window at the place as made; a kept rectangle, and the
// search dialogs' kept places, from then on. Each run's shutdown keeps the places it had.
TEST_F(EngineRunTest, TheDebuggerWindowStartsWhereTheRegistryAndTheDesktopSay) {
  startup_.scripts = {"", "", "", "", "", "start"};
  WriteGame();
  Assemble("start.spt", ".debugmode 1\nSleep(0)\n");
  constexpr const char* kKey = "Software\\varnel\\ukvr3.0";
  RegistryKey key;
  (void)key.DeleteKey(RegistryKey::Root::LocalMachine, kKey);
  const auto run = [&] {
    ScriptDebugger none;
    EXPECT_EQ(Run(ui::IDYES, none, kRunsEndThemselves), 0);
  };
  const auto kept = [&](const char* name) { return KeptRect(kKey, name); };
  run();
  EXPECT_EQ(kept("dwin-rect"), (std::array<int32_t, 4>{646, 0, 646 + 634, 766}));
  const int32_t gameWidth = mainWindowRect_.right - mainWindowRect_.left;
  ASSERT_GT(gameWidth, 100);
  ASSERT_TRUE(key.OpenLocalMachine(kKey) && key.DeleteValue("dwin-rect"));
  run();
  EXPECT_EQ(kept("dwin-rect"), (std::array<int32_t, 4>{0, 0, gameWidth, 215}));
  const int32_t window[4] = {10, 20, 510, 420};
  const int32_t searchPlace[4] = {30, 40, 0, 0};  // only the place is used
  ASSERT_TRUE(key.SetBinary("dwin-rect", window, sizeof(window)));
  ASSERT_TRUE(key.SetBinary("mes-rect", searchPlace, sizeof(searchPlace)));
  run();
  EXPECT_EQ(kept("dwin-rect"), (std::array<int32_t, 4>{10, 20, 510, 420}));
  const std::array<int32_t, 4> search = kept("mes-rect");
  EXPECT_EQ(search[0], 30);
  EXPECT_EQ(search[1], 40);
  EXPECT_GT(search[2], 30) << "the dialog keeps its size";
  // At the desktop's edge the frame a window manager draws stands off the desktop by its width:
  // such a rectangle is used. One wholly off the desktop is not: the place as made.
  const std::array<int32_t, 4> asMade{0, 0, gameWidth, 215};
  struct EdgeCase {
    std::array<int32_t, 4> stored;
    std::array<int32_t, 4> started;
  };
  for (const EdgeCase& edge :
       {EdgeCase{{-1, -20, 633, 746}, {-1, -20, 633, 746}},
        EdgeCase{{-4, 300, 630, 700}, {-4, 300, 630, 700}}, EdgeCase{{-700, 10, -1, 400}, asMade},
        EdgeCase{{1024, 10, 1600, 400}, asMade}, EdgeCase{{10, 768, 600, 1000}, asMade}}) {
    ASSERT_TRUE(key.SetBinary("dwin-rect", edge.stored.data(), sizeof(edge.stored)));
    run();
    EXPECT_EQ(kept("dwin-rect"), edge.started) << edge.stored[0] << ", " << edge.stored[1];
  }
}

TEST_F(EngineRunTest, WithoutInitAndEndFunctionsOnlyTheStartScriptRuns) {
  startup_.scripts = {"", "", "", "", "", "start.SPT"};
  WriteGame();
  RecordingDebugger debugger;
  debugger.closeOnStart = true;
  EXPECT_EQ(Run(ui::IDYES, debugger, 0), 0);
  EXPECT_EQ(debugger.order, (std::vector<std::string>{"start.spt"}));
}

}  // namespace

namespace {

// The start-up file's key defaults reach the input statements, and a menu item that a script
// adds to the bar runs its function once the window reports its choice; a choice of an item moved
// off an engine id runs its function and not the engine's command.
TEST_F(EngineRunTest, KeyDefaultsAndScriptMenusWorkInARunningGame) {
  startup_.keyDefaults.assign(11, {});
  startup_.keyDefaults[3] = {32, 6};  // "A", joystick "B"
  WriteGame();
  const std::string globals = "global int keyCode, joystickCode, runs, ready\n";
  Assemble("global.dat", ".globaldata\n.debugmode 1\n" + globals);
  // The bar holds the engine's File, capture, settings and exit items: positions 4 and 5 follow,
  // and 5 would be the engine's close command.
  Assemble(
      "start.spt",
      ".debugmode 1\n" + globals +
          "keyCode = int(Input.GetActionKey(3))\njoystickCode = int(Input.GetActionJoystick(3))\n"
          "Menu.MenuAddItem(0, \"four\")\nMenu.MenuAddItem(0, \"five\")\n"
          "Menu.MenuSetFunction(0, 4, \"fn.spt\")\nMenu.MenuSetFunction(0, 5, \"fn.spt\")\n"
          "ready = 1\nloop:\n  Sleep(1)\n  goto loop\n");
  Assemble("fn.spt", ".debugmode 1\n" + globals + "runs += 1\nreturn\n");
  RecordingDebugger debugger;
  int32_t keyCode = 0, joystickCode = 0;
  enum Step { kChoose, kChooseMoved, kDone } step = kChoose;
  debugger.onStatement = [&](const std::string& name) {
    const auto& ints = Runtime().globals.Vars<spt::ValueType::Int>();
    if (name != "start.spt" || ints.size() < 4) return;
    const int32_t runs = *ints[2].elements[0];
    ui::WindowSystem& windows = *ui::WindowSystem::Current();
    if (step == kChoose && *ints[3].elements[0] == 1) {
      keyCode = *ints[0].elements[0];
      joystickCode = *ints[1].elements[0];
      windows.PostMessage(engine_->MainWindow(), ui::WM_COMMAND, 4, 0);
      step = kChooseMoved;
    } else if (step == kChooseMoved && runs == 1) {
      windows.PostMessage(engine_->MainWindow(), ui::WM_COMMAND, 0x8000 + 5, 0);
      step = kDone;
    } else if (step == kDone && runs == 2) {
      Engine::RequestEnd();
    }
  };
  EXPECT_EQ(Run(ui::IDYES, debugger, 60000), 0);
  EXPECT_EQ(step, kDone);
  EXPECT_EQ(keyCode, 65);
  EXPECT_EQ(joystickCode, 1);
  // The moved item did not ask to close the game (which would have asked, answered yes).
  EXPECT_EQ(responder_.Boxes().size(), 0u);
}

// The player opens the settings from the menu, sets the text speed to "少し遅い" and the music
// level to 40 and closes the sheet with OK; the script reads both once it sees the menu command,
// and the font choice of the text page, which offered no font.
TEST_F(EngineRunTest, TheSettingsItemOpensTheSheetAndTheScriptReadsWhatThePlayerChanged) {
  WriteGame();
  const std::string globals = "global int ready, done, bgm, fontChoice, speeds[6]\n";
  Assemble("global.dat", ".globaldata\n.debugmode 1\n" + globals);
  Assemble("start.spt", ".debugmode 1\n" + globals +
                            "Text.SetTextSpeed(5)\nready = 1\nloop:\n"
                            "  if (int(Menu.MenuGetCommand()) == 2) {\n"
                            "    Text.GetTextSpeed(speeds)\n    bgm = int(Mixer.MixerGetBgm())\n"
                            "    fontChoice = int(Text.GetFontChoice())\n"
                            "    done = 1\n  }\n  Sleep(1)\n  goto loop\n");
  dialogResponder_ = [&](ui::Hwnd sheet, int32_t) {
    const SettingsPlayer player{*ui::WindowSystem::Current(), sheet};
    player.Click(player.Page(2), TextPage::kFirstSpeedId + 1);
    player.Drag(player.Page(1), VolumePage::kBgmId, 40);
    player.Ok();
  };
  RecordingDebugger debugger;
  enum Step { kOpen, kOpened, kDone } step = kOpen;
  int32_t speed = -1, bgm = -1, fontChoice = 0;
  debugger.onStatement = [&](const std::string& name) {
    const auto& ints = Runtime().globals.Vars<spt::ValueType::Int>();
    if (name != "start.spt" || ints.size() < 5) return;
    if (step == kOpen && *ints[0].elements[0] == 1) {
      ui::WindowSystem::Current()->PostMessage(engine_->MainWindow(), ui::WM_COMMAND, 2, 0);
      step = kOpened;
    } else if (step == kOpened && *ints[1].elements[0] == 1) {
      bgm = *ints[2].elements[0];
      fontChoice = *ints[3].elements[0];
      speed = *ints[4].elements[0];
      step = kDone;
      Engine::RequestEnd();
    }
  };
  // The time limit ends a run whose sheet never reached the script (the test then fails).
  EXPECT_EQ(Run(ui::IDYES, debugger, 60000), 0);
  EXPECT_EQ(step, kDone);
  EXPECT_EQ(speed, 1);
  EXPECT_EQ(bgm, 40);
  // The game has no font: the text page's font box was empty, and closing it chose none.
  EXPECT_EQ(fontChoice, -1);
  TheVolumeLevels().SetStartupValues();
}

}  // namespace
