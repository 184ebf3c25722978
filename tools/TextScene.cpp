/*
 * Draws one line of Japanese text, with optional ruby, through one of three font forms and
 * presents it as a frame. The constructor brings up either the GDI objects or the OpenGL device,
 * then the fonts of that form; a failure is kept in error_ and makes Frame return at once. SetLine
 * turns the text into one layout record per character, and Frame draws the records as last
 * arranged, so SetLine has to run first for text to appear.
 */
#include "tools/TextScene.h"

#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"

namespace kvr::tools {
namespace {

const std::string& Gothic() {
  static const std::string face = os::Utf8ToCp932Lossy("ＭＳ ゴシック");
  return face;
}

}  // namespace

TextScene::TextScene(TextForm form, int32_t width, int32_t height, video::FrameSink* sink,
                     DGraphics::DeviceFactory factory)
    : form_(form) {
  layout_.SetStandardRuleLists();
  if (form_ == TextForm::kGdi) {
    if (!gdi_.Init(width, height, 60) || !gdi_.CreateSurface(&backBuffer_, width, height, 32)) {
      error_ = "cannot make the GDI back buffer";
      // Leaving here skips CreateFonts, whose message would otherwise replace the real cause.
      return;
    }
    gdi_.SetBackBuffer(&backBuffer_);
    gdi_.SetRenderTarget(&backBuffer_);
    gdi_.SetFrameSink(sink);
  } else {
    graphics_.SetFrameSink(sink);
    if (factory) graphics_.SetDeviceFactory(std::move(factory));
    if (!graphics_.Create(nullptr, width, height, 32, 0xF08, -1)) {
      error_ = "no OpenGL device: " + graphics_.error.message;
      return;
    }
  }
  if (!CreateFonts()) error_ = "cannot create the fonts";
}

bool TextScene::CreateFonts() {
  // Slot 0 is the text font and slot 1 the ruby font at half its height; Font() picks by the same
  // index.
  for (int i = 0; i < 2; ++i) {
    const int32_t height = i == 0 ? kHeight : kRubyHeight;
    bool made = false;
    switch (form_) {
      case TextForm::kSpriteFont:
        made = graphics_.CreateD3DXFont(&spriteFont_[i], Gothic(), height, 400, false);
        break;
      case TextForm::kSpriteFont2:
        made = graphics_.CreateSpriteFont(&spriteFont2_[i], Gothic(), height, 400, false);
        break;
      case TextForm::kGdi:
        made = gdi_.CreateFont(&gdiFont_[i], Gothic(), height, 400, false);
        break;
    }
    if (!made) return false;
  }
  return true;
}

BaseSpriteFont* TextScene::Font(bool ruby) {
  const int i = ruby ? 1 : 0;
  switch (form_) {
    case TextForm::kSpriteFont:
      return &spriteFont_[i];
    case TextForm::kSpriteFont2:
      return &spriteFont2_[i];
    default:
      return &gdiFont_[i];
  }
}

FontOperator TextScene::Style(bool ruby, bool outline, bool shadow) {
  // The GDI mode hands fonts their colours with red and blue exchanged.
  const bool swap = form_ == TextForm::kGdi;
  FontOperator style;
  // This points into the font arrays of this scene, so a record must not be used after the scene
  // is gone.
  style.font = Font(ruby);
  style.textColor = ArgbColor(kTextColor).ToFloats(swap);
  style.edgeColor = ArgbColor(kEdgeColor).ToFloats(swap);
  style.outline = outline;
  style.shadow = shadow;
  style.shadowOffset.Set(2, 2);
  style.alternate = true;
  return style;
}

void TextScene::SetLine(const std::vector<Piece>& pieces, float x, float y, bool outline,
                        bool shadow) {
  layout_.ClearRecords();
  layout_.origin.Set(x, y);
  for (const Piece& piece : pieces) {
    const std::string parts[2] = {os::Utf8ToCp932Lossy(piece.text),
                                  os::Utf8ToCp932Lossy(piece.ruby)};
    int32_t baseCount = 0;
    // The text goes before its ruby because baseCount must be complete when the ruby records take
    // it. For 漢字 read かんじ this adds two records with count 0, then three with count 2.
    for (int part = 0; part < 2; ++part) {
      FontOperator record = Style(part == 1, outline, shadow);
      const std::string& text = parts[part];
      for (size_t i = 0; i < text.size();) {
        const bool doubleByte = IsDoubleByteAt(text, i);
        record.SetText(std::string_view(text).substr(i), doubleByte, 0);
        record.rubyBaseCount = part == 1 ? baseCount : 0;
        layout_.AddRecord(record);
        if (part == 0) ++baseCount;
        // Stepping over both bytes keeps a trail byte from being read as a character of its own.
        i += doubleByte ? 2 : 1;
      }
    }
  }
  layout_.Arrange();
}

bool TextScene::Frame() {
  if (!error_.empty()) return false;
  // The layout's own result is not asked: the atlas and GDI fonts report no success for a
  // queued or written character.
  if (form_ == TextForm::kGdi) {
    const bool cleared = gdi_.ClearBackBuffer(kBackground);
    (void)layout_.Draw();
    // Present stands first in the condition so that it runs even when the clear failed.
    return gdi_.Present(false) && cleared;
  }
  if (!graphics_.BeginScene()) return false;
  const bool cleared = graphics_.Clear(kBackground, DGraphics::kClearTarget);
  (void)layout_.Draw();
  // The scene is ended whether or not the clear worked, so that BeginScene has its counterpart.
  const bool ended = graphics_.EndScene();
  return graphics_.Present(false, Rect()) && cleared && ended;
}

}  // namespace kvr::tools
