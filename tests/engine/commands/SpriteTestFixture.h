#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/SpriteCommand.h"
#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteGraphics.h"
#include "platform/video/PngFrameSink.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiSprite.h"
#include "tests/engine/script/AssembledRun.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tests/platform/video/GoldenImage.h"
#include "tools/AnimationTrailerWriter.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

// The presented frames of a test: the headless sink, and a call with each frame's number
// (counted from 1) on the thread that presents.
class TestFrameSink : public video::PngFrameSink {
 public:
  void OnFrame(const video::Frame& frame) override {
    PngFrameSink::OnFrame(frame);
    if (onFrame) onFrame(frames());
  }
  std::function<void(uint64_t number)> onFrame;
};

// Runs assembled scripts with the sprite command on one of the two drawing devices: the
// Direct3D-mode device on the offscreen OpenGL context, or the GDI-mode device with its own back
// buffer. Pictures are written into the test's folder, which is the pictures, data and program
// folder; "user" below it is the user folder. Presented frames go to `sink`.
class SpriteCommandTest : public ScriptTest {
 protected:
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 48;

  void SetUp() override {
    ScriptTest::SetUp();
    const std::string root = folder.string();
    system.dataFolders.picturesFolder = root;
    system.dataFolders.dataFolder = root;
    system.dataFolders.programFolder = root;
    system.dataFolders.userDataFolder = root + "/user";
    std::filesystem::create_directories(folder / "user");
    SpriteDevices& devices = TheSpriteDevices();
    devices.system = &system;
  }

  void TearDown() override {
    // Script variables (and their sprites) go before the devices they point at.
    Runtime().ResetAll();
    graphics.Release();
    TheSpriteDevices().system = nullptr;
    ScriptTest::TearDown();
  }

  void UseDirect3D() {
    ASSERT_TRUE(graphics.Create(system, /*gdiMode=*/false, kWidth, kHeight, &sink))
        << "needs an offscreen EGL context: " << graphics.error;
    InstallSpriteCommand(/*gdiMode=*/false);
  }

  void UseGdi() {
    ASSERT_TRUE(graphics.Create(system, /*gdiMode=*/true, kWidth, kHeight, &sink));
    InstallSpriteCommand(/*gdiMode=*/true);
  }

  void Use(bool gdiMode) {
    if (gdiMode) {
      UseGdi();
    } else {
      UseDirect3D();
    }
  }

  // Assembles the source as "t.spt", runs it and answers its returned int.
  int32_t Run(const std::string& body) { return RunAssembled(source, body); }

  // A BMP picture in the test folder (both devices read BMP) from 32-bit ARGB pixels given top
  // row first, with an animation trailer when frames are given.
  void WritePicture(const std::string& name, uint32_t w, uint32_t h,
                    const std::vector<uint32_t>& argb, int32_t frameWidth = 0,
                    int32_t frameHeight = 0,
                    const std::vector<kvr::tools::AnimationFrameSpec>& frames = {}) {
    const std::vector<uint8_t> bytes =
        kvr::tools::WriteBmpPicture(w, h, argb, frameWidth, frameHeight, frames);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / name).string(), bytes));
  }

  // "anim.bmp": two 8 by 8 frames side by side. Frame 0 is red with a green top row (so that
  // rotation shows), frame 1 blue with a yellow left column; frame 1 has the offset (-5, 3) and
  // the values 42, flag set, 2.5 and "two".
  void WriteTwoFrameAnimation() {
    std::vector<uint32_t> pixels(16 * 8);
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        uint32_t c =
            x < 8 ? (y == 0 ? 0xFF00FF00u : 0xFFFF0000u) : (x == 8 ? 0xFFFFFF00u : 0xFF0000FFu);
        pixels[y * 16 + x] = c;
      }
    }
    auto frames = kvr::tools::SheetFrames(2, 2, 8, 8, 100);
    frames[1].offsetX = -5;
    frames[1].offsetY = 3;
    frames[1].integer = 42;
    frames[1].flag = 1;
    frames[1].real = 2.5f;
    frames[1].text = "two";
    WritePicture("anim.bmp", 16, 8, pixels, 8, 8, frames);
  }

  video::testing::Image LastFrame() const {
    return video::testing::Image{sink.width(), sink.height(), sink.lastFrame()};
  }

  GameSystem system;
  TestFrameSink sink;
  SpriteGraphics graphics;
};
