#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/ui/qt/QtWindowHost.h"

// Pictures of windows on the X display for the screenshot tests, and what is drawn in them.
namespace screenpictures {

// The window as it is shown now. KVR_KEEP_SHOTS keeps the picture for a look, and says where.
inline QImage Screenshot(kvr::ui::QtWindowHost& host, kvr::ui::Hwnd window) {
  namespace fs = std::filesystem;
  const fs::path file =
      fs::temp_directory_path() / ("kvr-shot-" + std::to_string(std::random_device()()) + ".png");
  EXPECT_TRUE(host.SaveScreenshot(window, file.string()));
  QImage image(QString::fromStdString(file.string()));
  if (std::getenv("KVR_KEEP_SHOTS") != nullptr) {
    std::fprintf(stderr, "screenshot %s\n", file.c_str());
  } else {
    fs::remove(file);
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

inline int Distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

// Pixels of the region far from `background` (text, lines, frames).
inline int DrawnPixels(const QImage& image, const QRect& region, QRgb background) {
  int drawn = 0;
  const QRect inside = region.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (Distance(image.pixel(x, y), background) > 96) ++drawn;
    }
  }
  return drawn;
}

}  // namespace screenpictures
