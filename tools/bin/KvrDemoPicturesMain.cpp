// kvr-demo-pictures OUT_DIR: writes the demo game's pictures as BMP files: "bg.bmp", a 640 by
// 480 background, and "walker.bmp", a strip of four 48 by 48 frames with an animation trailer;
// for the transitions "dusk.bmp" (a second 640 by 480 scene), "mask.bmp" (a mask opaque in
// the middle, fading out towards the corners) and "petal.bmp" (a 16 by 16 particle); the message
// window "window.bmp" (600 by 112); and the window icon "kvr.ico" (16 and 32 pixels).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/IconFileWriter.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480, kCell = 48, kFrames = 4;
constexpr uint32_t kWindowWidth = 600, kWindowHeight = 112;

std::vector<uint32_t> Background() {
  std::vector<uint32_t> argb(kWidth * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t blue = 80 + y * 140 / kHeight;
      const uint32_t green = 40 + ((x / 40 + y / 40) % 2 ? 20 : 0);
      argb[y * kWidth + x] = 0xFF000000u | (30u << 16) | (green << 8) | blue;
    }
  }
  return argb;
}

// A disc per cell whose size and colour change from frame to frame, transparent around it.
std::vector<uint32_t> Walker() {
  const uint32_t w = kCell * kFrames;
  const uint32_t colors[kFrames] = {0xE04040u, 0x40C040u, 0xF09020u, 0xC040C0u};
  std::vector<uint32_t> argb(w * kCell);
  for (uint32_t y = 0; y < kCell; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t cell = x / kCell;
      const float dx = static_cast<float>(x % kCell) - 23.5f, dy = static_cast<float>(y) - 23.5f;
      const float radius = 14.0f + 3.0f * static_cast<float>(cell);
      const bool inside = std::sqrt(dx * dx + dy * dy) < radius;
      argb[y * w + x] = inside ? 0xFF000000u | colors[cell] : 0u;
    }
  }
  return argb;
}

// An evening sky from orange to violet with a low sun.
std::vector<uint32_t> Dusk() {
  std::vector<uint32_t> argb(kWidth * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float dx = static_cast<float>(x) - 420.0f, dy = static_cast<float>(y) - 330.0f;
      const bool sun = dx * dx + dy * dy < 60.0f * 60.0f;
      const uint32_t red = sun ? 255 : 240 - y * 120 / kHeight;
      const uint32_t green = sun ? 230 : 140 - y * 110 / kHeight;
      const uint32_t blue = sun ? 150 : 60 + y * 100 / kHeight;
      argb[y * kWidth + x] = 0xFF000000u | (red << 16) | (green << 8) | blue;
    }
  }
  return argb;
}

// White, with alpha falling from the middle of the screen to its corners: the mask transition
// shows the middle first.
std::vector<uint32_t> Mask() {
  std::vector<uint32_t> argb(kWidth * kHeight);
  const float reach = std::sqrt(320.0f * 320.0f + 240.0f * 240.0f);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float dx = static_cast<float>(x) - 320.0f, dy = static_cast<float>(y) - 240.0f;
      const float share = 1.0f - std::sqrt(dx * dx + dy * dy) / reach;
      const uint32_t alpha = static_cast<uint32_t>(share * 255.0f);
      argb[y * kWidth + x] = (alpha << 24) | 0xFFFFFFu;
    }
  }
  return argb;
}

// A pink petal with soft edges.
std::vector<uint32_t> Petal() {
  constexpr uint32_t kSide = 16;
  std::vector<uint32_t> argb(kSide * kSide);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const float dx = (static_cast<float>(x) - 7.5f) / 7.5f,
                  dy = (static_cast<float>(y) - 7.5f) / 4.5f;
      const float d = dx * dx + dy * dy;
      const uint32_t alpha = d < 1.0f ? static_cast<uint32_t>((1.0f - d) * 255.0f) : 0;
      argb[y * kSide + x] = (alpha << 24) | 0xFFB0C8u;
    }
  }
  return argb;
}

// The message window: deep blue inside a light two-pixel frame.
std::vector<uint32_t> MessageWindow() {
  std::vector<uint32_t> argb(kWindowWidth * kWindowHeight);
  for (uint32_t y = 0; y < kWindowHeight; ++y) {
    for (uint32_t x = 0; x < kWindowWidth; ++x) {
      const bool frame = x < 2 || y < 2 || x + 2 >= kWindowWidth || y + 2 >= kWindowHeight;
      argb[y * kWindowWidth + x] = frame ? 0xFF8098C8u : 0xFF203860u;
    }
  }
  return argb;
}

// A blue disc with an orange ring, on transparency.
kvr::tools::IconPicture Icon(int32_t side) {
  kvr::tools::IconPicture icon{side, side, 32, std::vector<uint32_t>(side * side)};
  const float middle = static_cast<float>(side - 1) / 2.0f;
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      const float dx = static_cast<float>(x) - middle, dy = static_cast<float>(y) - middle;
      const float d = std::sqrt(dx * dx + dy * dy) / (static_cast<float>(side) / 2.0f);
      icon.argb[static_cast<size_t>(y * side + x)] = d < 0.7f   ? 0xFF3060E0u
                                                     : d < 1.0f ? 0xFFF09020u
                                                                : 0u;
    }
  }
  return icon;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty() && kvr::tools::HostFiles::Write(path, bytes)) return true;
  std::fprintf(stderr, "kvr-demo-pictures: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvr-demo-pictures OUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  const bool written =
      Write(out + "/bg.bmp", kvr::tools::WriteBmpPicture(kWidth, kHeight, Background())) &&
      Write(out + "/walker.bmp",
            kvr::tools::WriteBmpPicture(
                kCell * kFrames, kCell, Walker(), kCell, kCell,
                kvr::tools::SheetFrames(kFrames, kFrames, kCell, kCell, 150))) &&
      Write(out + "/dusk.bmp", kvr::tools::WriteBmpPicture(kWidth, kHeight, Dusk())) &&
      Write(out + "/mask.bmp", kvr::tools::WriteBmpPicture(kWidth, kHeight, Mask())) &&
      Write(out + "/petal.bmp", kvr::tools::WriteBmpPicture(16, 16, Petal())) &&
      Write(out + "/window.bmp",
            kvr::tools::WriteBmpPicture(kWindowWidth, kWindowHeight, MessageWindow())) &&
      Write(out + "/kvr.ico", kvr::tools::WriteIconFile({Icon(16), Icon(32)}));
  return written ? 0 : 1;
}
