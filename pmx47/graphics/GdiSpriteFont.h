#pragma once

#include <cstdint>
#include <string_view>

#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/graphics/BaseSpriteFont.h"
#include "pmx47/graphics/GdiObjects.h"

class GdiGraphics;

// The sprite font of the GDI mode: characters written with TextOut into the GDI device's back
// buffer, transparent, at the position truncated to whole pixels. It has no transform: scale,
// rotation, format and rectangle are ignored, and Draw writes character by character, each
// advancing by the cell size (the height for positive heights).
//
// Colours: in the GDI mode the engine hands fonts their colours with red and blue exchanged
// (ArgbColor::ToFloats(true)), so `color.r` holds the script's blue and `color.b` its red; the
// text colour given to GDI undoes that exchange, and the text shows the colour the script asked
// for. Channels are clamped to 0..1. Script thread only.
class GdiSpriteFont : public BaseSpriteFont {
 public:
  GdiSpriteFont();
  ~GdiSpriteFont() override { Release(); }

  // Forgets the device and drops the font.
  void Release();

  void SetScalingCenter(float, float) override {}
  void SetScalingRotation(float) override {}
  void SetScale(float, float) override {}
  void SetRotationCenter(float, float) override {}
  void SetRotation(float) override {}
  void SetPosition(float x, float y) override { position.Set(x, y); }
  void UpdateTransform() override {}
  bool Begin() override { return true; }
  bool ApplyTransform() override { return true; }
  // Writes the text at the position. Reports no success: the result is always false.
  bool DrawString(std::string_view text, bool alternate) override;
  bool End() override { return true; }
  int32_t GetHeight() override { return font.GetLogFont().height; }
  bool PrepareString(std::string_view, bool) override { return true; }
  void SetFormat(int32_t) override {}
  void SetRect(int32_t, int32_t, int32_t, int32_t) override {}
  // Every character (line feeds too) from the position, the position kept.
  bool Draw(std::string_view text, bool alternate) override;
  bool GetLogFont(gdi::LogFont* out) override;

  // The text colour GDI is given for the font colour (0x00BBGGRR).
  uint32_t TextColorRef() const;
  GdiGraphics* gdiDevice() const { return gdiDevice_; }

  GdiFont font;
  FloatPair position;

 private:
  friend class GdiGraphics;
  GdiGraphics* gdiDevice_ = nullptr;
  int32_t cellSize_ = 0;
};
