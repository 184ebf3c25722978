// kvr-demo-title OUT_DIR: writes the pictures of the demo game's buttons: "title-start.bmp" and
// "title-quit.bmp" of the title menu and "choice.bmp" of the story's fork, each three 200 by 40
// frames side by side (normal, under the mouse or the key focus, pressed), with a play sign, a
// cross and no sign (the game writes the way's name over it); and "demo.cur", the game's pointer
// (a 32 by 32 arrow, white edged in black, pointing from its top-left pixel).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/BmpPictureWriter.h"
#include "tools/CursorFileWriter.h"
#include "tools/HostFiles.h"

namespace {

constexpr uint32_t kFrameWidth = 200, kFrameHeight = 40, kFrames = 3;

uint32_t Scale(uint32_t rgb, float factor) {
  const auto channel = [factor](uint32_t c) {
    return static_cast<uint32_t>(std::fmin(255.0f, static_cast<float>(c) * factor));
  };
  return channel(rgb >> 16 & 0xFF) << 16 | channel(rgb >> 8 & 0xFF) << 8 | channel(rgb & 0xFF);
}

// Inside a rectangle with rounded corners of radius 10 around the frame's middle.
bool InsideRounded(float x, float y) {
  constexpr float kRadius = 10.0f, kW = kFrameWidth, kH = kFrameHeight;
  const float cx = std::fmax(kRadius, std::fmin(x, kW - kRadius));
  const float cy = std::fmax(kRadius, std::fmin(y, kH - kRadius));
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
}

enum class Sign { kPlay, kCross, kNone };

// The sign in the frame's middle: a triangle pointing right, a cross, or nothing.
bool OnSign(float x, float y, Sign sign) {
  const float dx = x - kFrameWidth / 2.0f, dy = y - kFrameHeight / 2.0f;
  if (sign == Sign::kNone) return false;
  if (sign == Sign::kCross) {
    return std::fabs(dx) < 11.0f && std::fabs(dy) < 11.0f &&
           (std::fabs(dx - dy) < 3.0f || std::fabs(dx + dy) < 3.0f);
  }
  return dx > -9.0f && dx < 11.0f && std::fabs(dy) < (11.0f - dx) * 0.55f;
}

// Frame 0 in the button's colour, frame 1 brighter with a white edge, frame 2 darker and moved
// down by two pixels, as a pressed button.
std::vector<uint32_t> Button(uint32_t rgb, Sign sign) {
  const uint32_t width = kFrameWidth * kFrames;
  std::vector<uint32_t> argb(width * kFrameHeight, 0);
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    const float shade = frame == 0 ? 1.0f : (frame == 1 ? 1.35f : 0.7f);
    const float drop = frame == 2 ? 2.0f : 0.0f;
    for (uint32_t y = 0; y < kFrameHeight; ++y) {
      for (uint32_t x = 0; x < kFrameWidth; ++x) {
        const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f - drop;
        if (!InsideRounded(fx, fy)) continue;
        const bool edge = !InsideRounded(fx - 3.0f, fy) || !InsideRounded(fx + 3.0f, fy) ||
                          !InsideRounded(fx, fy - 3.0f) || !InsideRounded(fx, fy + 3.0f);
        uint32_t color = Scale(rgb, shade * (1.1f - 0.3f * fy / kFrameHeight));
        if (edge) color = frame == 1 ? 0xFFFFFF : Scale(rgb, 0.45f);
        if (OnSign(fx, fy, sign)) color = 0xFFFFFF;
        argb[y * width + frame * kFrameWidth + x] = 0xFF000000u | color;
      }
    }
  }
  return argb;
}

// An arrow pointer: its tip at (0, 0), white with a black edge, transparent around it.
kvr::tools::CursorPictureSpec Pointer() {
  kvr::tools::CursorPictureSpec p;
  p.width = 32;
  p.height = 32;
  p.argb.assign(32 * 32, 0);
  const auto inside = [](int x, int y) { return y >= 0 && y < 20 && x >= 0 && x <= y * 11 / 20; };
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (!inside(x, y)) continue;
      const bool edge =
          !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      p.argb[static_cast<size_t>(y * 32 + x)] = edge ? 0xFF000000u : 0xFFFFFFFFu;
    }
  }
  return p;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty() && kvr::tools::HostFiles::Write(path, bytes)) return true;
  std::fprintf(stderr, "kvr-demo-title: cannot write %s\n", path.c_str());
  return false;
}

std::vector<uint8_t> ButtonFile(uint32_t rgb, Sign sign) {
  return kvr::tools::WriteBmpPicture(
      kFrameWidth * kFrames, kFrameHeight, Button(rgb, sign), kFrameWidth, kFrameHeight,
      kvr::tools::SheetFrames(kFrames, kFrames, kFrameWidth, kFrameHeight, 100));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvr-demo-title OUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  const bool written = Write(out + "/title-start.bmp", ButtonFile(0x2E8B57, Sign::kPlay)) &&
                       Write(out + "/title-quit.bmp", ButtonFile(0xB03A3A, Sign::kCross)) &&
                       Write(out + "/choice.bmp", ButtonFile(0x3A5FB0, Sign::kNone)) &&
                       Write(out + "/demo.cur", kvr::tools::WriteCursorFile({Pointer()}));
  return written ? 0 : 1;
}
