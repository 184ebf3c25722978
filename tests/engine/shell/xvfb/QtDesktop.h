#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QScreen>
#include <cstdlib>

#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"

// The window layer of a test on the X display (Xvfb in CI): the Qt host in real windows, its
// window system (current while it lives), every box answered yes, and the presenter that shows
// the first top-level window's frames.
struct QtDesktop {
  // The game's main window once it is shown (window thread only), else null.
  static QMainWindow* GameWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<QMainWindow*>(widget);
      if (window != nullptr && window->isVisible()) return window;
    }
    return nullptr;
  }

  // The colour (0xRRGGBB) the X server shows at a point of the screen (window thread only).
  static uint32_t ScreenColour(const QPoint& at) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage image = screen->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
    return image.isNull() ? 0xFFFFFFFFu : (image.pixel(0, 0) & 0xFFFFFF);
  }

  QtDesktop() : host(OnX11(argc), argv, /*offscreen=*/false), windows(host) {
    kvr::ui::WindowSystem::SetCurrent(&windows);
    host.Attach(windows);
    windows.SetBoxResponder([](const kvr::ui::BoxRequest&) { return kvr::ui::IDYES; });
    host.SetPresenter(presenter);
  }
  ~QtDesktop() { kvr::ui::WindowSystem::SetCurrent(nullptr); }
  QtDesktop(const QtDesktop&) = delete;
  QtDesktop& operator=(const QtDesktop&) = delete;

  // The X display, whatever platform the environment names.
  static int& OnX11(int& count) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return count;
  }

  // Qt keeps the arguments for the life of its application.
  int argc = 1;
  char name[4] = "kvr";
  char* argv[2] = {name, nullptr};
  kvr::ui::QtWindowHost host;
  kvr::ui::WindowSystem windows;
  kvr::ui::FramePresenter presenter;
};
