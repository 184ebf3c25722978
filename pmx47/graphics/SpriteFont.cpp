/*
 * Lays out strings and draws them as textured glyph quads, gathered in a batch. Bind makes the
 * glyph builder, two faces and the sprite that carries the stages; after that, text goes through
 * Begin, ApplyTransform, DrawString and End, which Draw runs in one call. DrawString splits the
 * text into lines, fetches a cell for each character and queues its quad, and End flushes what is
 * still queued. The quads use the matrix stored by the last ApplyTransform, so changed transform
 * values take effect only after it is called again.
 */
#include "pmx47/graphics/SpriteFont.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "pmx47/base/TextUtil.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/FontTextureList.h"

SpriteFont::SpriteFont() : BaseSpriteFont("SpriteFont") {
  format = kDefaultFormat;
}

SpriteFont::~SpriteFont() {
  Release();
}

void SpriteFont::Release() {
  DetachDevice();
  format = kDefaultFormat;
  color = FloatColor();
}

void SpriteFont::DetachDevice() {
  // Leaving the list here too means a font that outlives its device never stays listed.
  if (device != nullptr) device->resources().RemoveFont(this);
  normalFont_.Release();
  alternateFont_.Release();
  builder_.Release();
  // HasSprite tests this pointer, so clearing it makes Begin, ApplyTransform, End and GetLogFont
  // fail until the next Bind.
  sprite_.device = nullptr;
  batch_.Clear();
  device = nullptr;
}

bool SpriteFont::Bind(DGraphics* graphics, FontTextureList* list, FontDescription made) {
  // Whatever was bound before is dropped first, so after a failed Bind the font is left unbound,
  // though the old description stays.
  Release();
  if (!builder_.Create(made.faceName, made.height, static_cast<int32_t>(made.weight), made.italic,
                       false, false)) {
    return false;
  }
  const int32_t cellSize = builder_.CellSize();
  if (cellSize <= 0) {
    builder_.Release();
    return false;
  }
  description = std::move(made);
  const gdi::LogFont logFont = builder_.GetLogFont();
  // The key is built from what the builder reports, not from the request. The second key differs
  // only in its mipmapped flag, which keeps the two faces' atlases apart.
  const FontTextureKey key{logFont.faceName, logFont.height, logFont.weight, logFont.italic};
  FontTextureKey mipmapped = key;
  mipmapped.mipmapped = true;
  normalFont_.Bind(list, key, cellSize);
  alternateFont_.Bind(list, mipmapped, cellSize);
  sprite_.device = graphics;
  SetGlyphStages(sprite_);
  device = graphics;
  return true;
}

void SpriteFont::SetGlyphStages(TextureStages& stages) {
  stages.SetBlendMode(kBlendDiffuseColorModulateAlpha);
  (void)stages.SetFilters(0, video::filter::kLinear, video::filter::kLinear,
                          video::filter::kLinear);
}

bool SpriteFont::SameShape(const Transform2D& a, const Transform2D& b) {
  // Exact float comparison is enough, since the values are copies of what the setters stored; any
  // difference just causes a rebuild.
  return a.scalingCenterX == b.scalingCenterX && a.scalingCenterY == b.scalingCenterY &&
         a.scalingRotation == b.scalingRotation && a.scaleX == b.scaleX && a.scaleY == b.scaleY &&
         a.rotationCenterX == b.rotationCenterX && a.rotationCenterY == b.rotationCenterY &&
         a.rotation == b.rotation;
}

void SpriteFont::SetScalingCenter(float x, float y) {
  transform.scalingCenterX = x;
  transform.scalingCenterY = y;
}

void SpriteFont::SetScale(float x, float y) {
  transform.scaleX = x;
  transform.scaleY = y;
}

void SpriteFont::SetRotationCenter(float x, float y) {
  transform.rotationCenterX = x;
  transform.rotationCenterY = y;
}

void SpriteFont::SetPosition(float x, float y) {
  transform.translationX = x;
  transform.translationY = y;
}

bool SpriteFont::Begin() {
  ClearError();
  if (!HasSprite()) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  batch_.Begin();
  return true;
}

bool SpriteFont::ApplyTransform() {
  ClearError();
  if (!HasSprite()) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // The translation comes last in the transform: while the rest stays as it was (the message
  // text moves the font for every copy of every character), only the translation changes.
  Transform2D still = transform;
  // The cached transform is kept with zero translation, so its matrix can serve any position.
  still.translationX = still.translationY = 0;
  if (!SameShape(still, untranslated_)) {
    still.Update();
    untranslated_ = still;
  }
  transform.result = untranslated_.result;
  // Row 3 of the matrix holds the translation, so a move to (100, 50) is just an addition of 100
  // and 50 there.
  transform.result.m[3][0] += transform.translationX;
  transform.result.m[3][1] += transform.translationY;
  applied_ = transform.result;
  return true;
}

bool SpriteFont::End() {
  ClearError();
  if (!HasSprite()) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // The batch keeps the device's result; it is copied out so that callers can see why the flush
  // failed.
  if (!batch_.Flush(sprite_)) {
    result = batch_.lastResult();
    error.SetCode(BaseSpriteFontError::kEndFailed);
    return false;
  }
  return true;
}

bool SpriteFont::DrawString(std::string_view text, bool alternate) {
  ClearError();
  // Empty text counts as a failure with the same code as an unbound face. LayOut relies on this
  // check, since it looks at the first character.
  if (!normalFont_.IsBound() || !alternateFont_.IsBound() || text.empty()) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (!LayOut(text, alternate ? alternateFont_ : normalFont_, color.ToArgb())) {
    error.SetCode(BaseSpriteFontError::kDrawTextFailed);
    return false;
  }
  return true;
}

bool SpriteFont::PrepareString(std::string_view text, bool alternate) {
  // Measuring is done for its side effect: looking up each character's advance also makes its
  // glyph. The width is thrown away.
  if (normalFont_.IsBound()) (void)Measure(alternate ? alternateFont_ : normalFont_, text);
  return true;
}

int32_t SpriteFont::Measure(GlyphFace& face, std::string_view piece) {
  int32_t width = 0;
  int32_t code;
  for (size_t i = 0; i < piece.size();) {
    // A length of at least 1 keeps the loop moving even where no valid character length is found.
    const size_t length = std::max<size_t>(CharLengthAt(piece, i), 1);
    const FontTextureEntry* entry =
        face.Character(builder_, piece.substr(i, length), batch_, sprite_, &code);
    if (entry != nullptr) width += entry->advance;
    i += length;
  }
  return width;
}

bool SpriteFont::LayOut(std::string_view text, GlyphFace& face, uint32_t argb) {
  const int32_t lineHeight = face.cellSize();
  // One character other than a line feed is one line: the message text draws this way, a
  // character at a time, so it skips the line breaking.
  const bool oneCharacter = CharLengthAt(text, 0) == text.size() && text != "\n" && text != "\r";
  // Line breaking measures through the same face that draws, so the breaks agree with the advances
  // used below.
  const std::vector<std::string> lines =
      oneCharacter
          ? std::vector<std::string>{std::string(text)}
          : gdi::BreakTextLines(text, rect.Width(), static_cast<uint32_t>(format),
                                [&](std::string_view piece) { return Measure(face, piece); });
  // Vertical alignment applies only to the single-line format, and centring wins over bottom. With
  // a top of 100, a height of 40 and a line of 24, the text starts at 108.
  int32_t y = rect.top;
  if ((format & kFormatSingleLine) != 0 && (format & kFormatVCenter) != 0) {
    y = rect.top + (rect.Height() - lineHeight) / 2;
  } else if ((format & kFormatSingleLine) != 0 && (format & kFormatBottom) != 0) {
    y = rect.bottom - lineHeight;
  }
  bool ok = true;
  for (const std::string& line : lines) {
    int32_t x = rect.left;
    // The width is measured only when alignment needs it. An 80-wide line centred in a rectangle
    // from 0 to 200 starts at 60.
    if ((format & (kFormatCenter | kFormatRight)) != 0) {
      const int32_t width = Measure(face, line);
      x = (format & kFormatCenter) != 0 ? rect.left + (rect.Width() - width) / 2
                                        : rect.right - width;
    }
    for (size_t i = 0; i < line.size();) {
      const size_t length = std::max<size_t>(CharLengthAt(line, i), 1);
      int32_t code;
      const FontTextureEntry* entry = face.Character(
          builder_, std::string_view(line).substr(i, length), batch_, sprite_, &code);
      // A missing glyph takes no room and turns the result false, but the rest of the text is
      // still queued.
      if (entry == nullptr) {
        ok = false;
      } else {
        // An entry without a cell only moves the pen on.
        if (entry->HasCell()) {
          QueueGlyph(*entry, static_cast<float>(x), static_cast<float>(y), argb);
        }
        x += entry->advance;
      }
      i += length;
    }
    y += lineHeight;
  }
  return ok;
}

void SpriteFont::QueueGlyph(const FontTextureEntry& entry, float x, float y, uint32_t argb) {
  // Cells are treated as square, so the width serves for both directions.
  const float side = static_cast<float>(entry.cell.Width());
  float left = x, top = y, right = x + side, bottom = y + side;
  float u0 = static_cast<float>(entry.cell.left), v0 = static_cast<float>(entry.cell.top);
  float u1 = u0 + side, v1 = v0 + side;
  // Clipping is done in layout space, before the transform, so the clip edges turn and scale with
  // the text. One layout unit is one texel here: a cell at x = -8 against a left edge of 0 loses 8
  // units, and u0 moves on by 8 to match.
  if ((format & kFormatNoClip) == 0) {
    const float clipLeft = std::max(left, static_cast<float>(rect.left));
    const float clipTop = std::max(top, static_cast<float>(rect.top));
    const float clipRight = std::min(right, static_cast<float>(rect.right));
    const float clipBottom = std::min(bottom, static_cast<float>(rect.bottom));
    // A glyph wholly outside is dropped without counting as a failure.
    if (clipLeft >= clipRight || clipTop >= clipBottom) return;
    u0 += clipLeft - left;
    v0 += clipTop - top;
    u1 -= right - clipRight;
    v1 -= bottom - clipBottom;
    left = clipLeft;
    top = clipTop;
    right = clipRight;
    bottom = clipBottom;
  }
  // Until here the texture coordinates are in texels; the level size brings them to the 0 to 1
  // range.
  const float width = static_cast<float>(entry.texture->levelDesc.width);
  const float height = static_cast<float>(entry.texture->levelDesc.height);
  TLVertex corners[4];
  const float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
  const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    float px = xs[i], py = ys[i];
    matrix::TransformCoord(applied_, &px, &py);
    // Quads stand half a pixel up and left so that texel centres fall on pixel centres.
    corners[i].x = px - 0.5f;
    corners[i].y = py - 0.5f;
    corners[i].diffuse = argb;
    corners[i].u = us[i] / width;
    corners[i].v = vs[i] / height;
  }
  (void)batch_.Add(corners, entry.texture, sprite_);
}

bool SpriteFont::Draw(std::string_view text, bool alternate) {
  bool drawn = false;
  // A failed Begin or ApplyTransform skips the text, so nothing is queued with an outdated matrix.
  if (Begin() && ApplyTransform()) drawn = DrawString(text, alternate);
  // End runs in any case; the first failure keeps its code.
  const int32_t firstCode = error.GetCode();
  // End clears the error when it starts, so the earlier code has to be read before this call and
  // put back after it.
  const bool ended = End();
  if (firstCode != ErrorCode::kNone) error.SetCode(firstCode);
  return drawn && ended;
}

bool SpriteFont::GetLogFont(gdi::LogFont* out) {
  ClearError();
  if (!HasSprite() || out == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  *out = gdi::LogFont();
  // These are the values given to Bind, not those the builder settled on; fields not set here keep
  // their defaults.
  out->height = description.height;
  out->width = static_cast<int32_t>(description.width);
  out->weight = static_cast<int32_t>(description.weight);
  out->italic = description.italic;
  out->charSet = description.charSet;
  out->faceName = description.faceName;
  return true;
}
