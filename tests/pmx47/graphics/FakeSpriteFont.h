#pragma once

// A sprite font with a fixed height that draws nothing and records every call, for tests of the
// text layout and the reveal.

#include <string>
#include <string_view>
#include <vector>

#include "pmx47/graphics/BaseSpriteFont.h"

class FakeSpriteFont final : public BaseSpriteFont {
 public:
  struct Drawn {
    std::string text;
    float x, y;
    FloatColor color;
    bool gradient;
    bool alternate;
    float rotation;
    float scale;
  };

  explicit FakeSpriteFont(int32_t height) : BaseSpriteFont("Fake"), height_(height) {}

  void SetScalingCenter(float, float) override {}
  void SetScalingRotation(float degrees) override { rotation = degrees; }
  void SetScale(float x, float) override { scale = x; }
  void SetRotationCenter(float, float) override {}
  void SetRotation(float degrees) override { rotation = degrees; }
  void SetPosition(float newX, float newY) override {
    x = newX;
    y = newY;
  }
  void UpdateTransform() override {}
  bool Begin() override {
    ++begins;
    return true;
  }
  bool ApplyTransform() override { return true; }
  bool DrawString(std::string_view text, bool alternate) override {
    drawn.push_back({std::string(text), x, y, color, gradient, alternate, rotation, scale});
    return true;
  }
  bool End() override {
    ++ends;
    return true;
  }
  int32_t GetHeight() override { return height_; }
  bool PrepareString(std::string_view text, bool alternate) override {
    prepared.push_back(std::string(text) + (alternate ? "+" : "-"));
    return true;
  }
  void SetFormat(int32_t) override {}
  void SetRect(int32_t, int32_t, int32_t, int32_t) override {}
  bool Draw(std::string_view text, bool alternate) override { return DrawString(text, alternate); }
  bool GetLogFont(gdi::LogFont*) override { return false; }

  float x = 0, y = 0, rotation = 0, scale = 1;
  int begins = 0, ends = 0;
  std::vector<Drawn> drawn;
  std::vector<std::string> prepared;

 private:
  int32_t height_;
};
