#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "tests/support/TestProcess.h"
#include "tests/support/WaitUntil.h"

// Qt keeps one application for the process: every test of a process shares one host, offscreen
// or on the X display named by DISPLAY. The host, and with it the application and the threads it
// started, ends after the last test: Qt's own statics go at exit, and no thread of Qt's may be
// using them then.
inline kvr::ui::QtWindowHost& SharedQtHost(bool offscreen) {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static kvr::ui::QtWindowHost* host = nullptr;
  if (host == nullptr) {
    if (!offscreen) setenv("QT_QPA_PLATFORM", "xcb", 1);
    host = new kvr::ui::QtWindowHost(argc, argv, offscreen);
    StopAtTestProcessEnd([] {
      delete host;
      host = nullptr;
    });
  }
  return *host;
}

// A test on the X display (Xvfb in CI): a window system of its own, current for the class
// library, on the shared host; skipped without a display.
class XDisplayTest : public ::testing::Test {
 protected:
  static kvr::ui::QtWindowHost& Host() { return SharedQtHost(/*offscreen=*/false); }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    system_ = std::make_unique<kvr::ui::WindowSystem>(Host());
    Host().Attach(*system_);
    kvr::ui::WindowSystem::SetCurrent(system_.get());
  }
  void TearDown() override {
    if (system_ != nullptr) kvr::ui::WindowSystem::SetCurrent(nullptr);
  }

  // Waits for a state while keeping the window thread's loop turning (the test's own thread).
  static bool Until(const std::function<bool()>& ready) {
    return WaitUntil(
        [&] {
          QApplication::processEvents();
          kvr::ui::WindowSystem::Current()->Pump();
          return ready();
        },
        std::chrono::seconds(20));
  }

  std::unique_ptr<kvr::ui::WindowSystem> system_;
};
