#pragma once

// Runs assembled scripts with the input, button, scroll-bar, cursor, menu and pop-up commands
// against a main window of a display-less window system: the tests set the key, button, cursor
// and foreground state and fill the window procedure's queues themselves, and a waiting
// statement's sleep is a call the test counts (and may use to change the state), so nothing
// waits for real time. Buttons draw on the GDI-mode device when a test asks for it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/ButtonScript.h"
#include "engine/commands/InputCommand.h"
#include "engine/commands/InputDevices.h"
#include "engine/commands/MenuComand.h"
#include "engine/commands/MenuTables.h"
#include "engine/commands/MouseCursorCommand.h"
#include "engine/commands/ScrollBarScript.h"
#include "engine/commands/SpriteCommand.h"
#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteGraphics.h"
#include "platform/input/InputState.h"
#include "platform/input/JoystickDevice.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "platform/video/PngFrameSink.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/window/InputQueues.h"
#include "pmx47/window/WindowControl.h"
#include "tests/engine/script/AssembledScriptTest.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"

class InputTest : public AssembledScriptTest {
 protected:
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 48;

  static intptr_t GameWindowProc(kvr::ui::Hwnd, uint32_t, uintptr_t, intptr_t) { return 0; }

  void SetUp() override {
    AssembledScriptTest::SetUp();
    kvr::ui::WindowSystem::SetCurrent(&windows);
    windows.RegisterClass("game", &GameWindowProc);
    ASSERT_TRUE(
        mainWindow.Create(0, Rect(0, 0, kWidth, kHeight), kvr::ui::WS_CAPTION, 0, "game", "game"));
    InputDevices& devices = TheInputDevices();
    devices.mainWindow = &mainWindow;
    devices.queues = &queues;
    devices.state = &state;
    devices.joystick = &joystick;
    devices.menus = &menus;
    devices.showPopup = [this](uint32_t menu) { shownPopups.push_back(menu); };
    devices.sleep = [this](int32_t ms) {
      ++sleeps;
      sleptMs += ms;
      if (onSleep) onSleep(sleeps);
    };
    state.SetForegroundWindow(mainWindow.GetHwnd());
    const std::string root = folder.string();
    system.dataFolders.picturesFolder = root;
    system.dataFolders.dataFolder = root;
    system.dataFolders.programFolder = root;
    TheSpriteDevices().system = &system;
    InstallInputCommand();
    InstallMouseCursorCommand();
    InstallButtonScript();
    InstallPopupCommand();
    InstallMenuComand();
    InstallScrollBarScript();
  }

  void TearDown() override {
    // Script variables (their sprites and input objects) go before what they point at.
    Runtime().ResetAll();
    TheMouseCursorCommand().ResetSlots();
    graphics.Release();
    TheSpriteDevices().system = nullptr;
    TheInputDevices() = InputDevices();
    kvr::ui::WindowSystem::SetCurrent(nullptr);
    AssembledScriptTest::TearDown();
  }

  std::string Globals() const override {
    return std::string(kTestGlobals) +
           "global input in, in2\n"
           "global button bs, bs2\n"
           "global sprite sp, sp2, bg\n"
           "global sound se[2]\n"
           "global point pt\n"
           "global rect rc\n";
  }

  // Buttons draw on the GDI-mode device; presented frames go to `sink`.
  void UseGdiDevice() {
    ASSERT_TRUE(graphics.Create(system, /*gdiMode=*/true, kWidth, kHeight, &sink));
    InstallSpriteCommand(/*gdiMode=*/true);
  }
  // A BMP picture in the test folder, with frames of `frameWidth` side by side when given.
  void WritePicture(const std::string& name, uint32_t w, uint32_t h,
                    const std::vector<uint32_t>& argb, int32_t frames = 0) {
    const int32_t frameWidth = frames > 0 ? static_cast<int32_t>(w) / frames : 0;
    const std::vector<uint8_t> bytes = kvr::tools::WriteBmpPicture(
        w, h, argb, frameWidth, frameWidth > 0 ? static_cast<int32_t>(h) : 0,
        frames > 0
            ? kvr::tools::SheetFrames(frames, frames, frameWidth, static_cast<int32_t>(h), 100)
            : std::vector<kvr::tools::AnimationFrameSpec>{});
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / name).string(), bytes));
  }
  // The colour (RGB) of a pixel of the last presented frame.
  uint32_t PixelAt(int32_t x, int32_t y) const {
    const uint8_t* p =
        &sink.lastFrame()[(static_cast<size_t>(y) * sink.width() + static_cast<size_t>(x)) * 4];
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
  }

  // The pointer in the main window's client area, as the display-less window layer reads it.
  void MoveMouse(int32_t x, int32_t y) { windows.ReportCursor(mainWindow.GetHwnd(), x, y); }
  void SetForeground(bool front) { state.SetForegroundWindow(front ? mainWindow.GetHwnd() : 0); }
  // Runs a script and answers the status register.
  bool Status(const std::string& source) {
    EXPECT_EQ(RunSource(source), ExecuteResult::Return);
    return Runtime().stateStack.current.resultStatus;
  }
  int32_t IntResult(const std::string& source) {
    EXPECT_EQ(RunSource(source), ExecuteResult::Return);
    return Runtime().stateStack.current.resultInt;
  }

  kvr::ui::NullWindowHost windowHost;
  kvr::ui::WindowSystem windows{windowHost};
  WindowControl mainWindow;
  input::InputState state;
  input::ScriptedJoystickDevice joystick;
  InputQueues queues;
  MenuTables menus;
  GameSystem system;
  video::PngFrameSink sink;
  SpriteGraphics graphics;
  std::vector<uint32_t> shownPopups;
  int sleeps = 0;
  int sleptMs = 0;
  // Called at each sleep with the number of sleeps so far.
  std::function<void(int)> onSleep;
};
