#include "pmx47/graphics/GdiSprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "pmx47/base/DebugOutput.h"
#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiImageEffect.h"
#include "pmx47/graphics/ImageEffect.h"

namespace {

int64_t Extent(int32_t low, int32_t high) {
  return static_cast<int64_t>(high) - low;
}

// A cut of `amount` pixels on one side, carried to the other rectangle through `ratio`
// (truncated toward zero; kept within a range where the edge arithmetic cannot overflow).
int64_t Carry(int64_t amount, double ratio) {
  const double carried = std::trunc(static_cast<double>(amount) * ratio);
  return static_cast<int64_t>(std::clamp(carried, -4294967296.0, 4294967296.0));
}

// An edge moved by delta, held to the int32 range.
int32_t Moved(int32_t edge, int64_t delta) {
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(edge) + delta,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// ClipDrawRects for two valid rectangles that stick out of their bounds. Kept out of line: a
// sprite wholly on the screen, the common draw, needs none of it.
[[gnu::noinline]] bool CutDrawRects(Rect& target, Rect& source, const Rect& targetBounds,
                                    const Rect& sourceBounds) {
  // Target pixels per source pixel, horizontally and vertically.
  const double fx = static_cast<double>(Extent(target.left, target.right)) /
                    static_cast<double>(Extent(source.left, source.right));
  const double fy = static_cast<double>(Extent(target.top, target.bottom)) /
                    static_cast<double>(Extent(source.top, source.bottom));
  Rect cut = target;
  cut.Intersect(targetBounds);
  if (!cut.IsValid()) {
    return false;
  }
  source.left = Moved(source.left, Carry(Extent(target.left, cut.left), 1.0 / fx));
  source.top = Moved(source.top, Carry(Extent(target.top, cut.top), 1.0 / fy));
  source.right = Moved(source.right, -Carry(Extent(cut.right, target.right), 1.0 / fx));
  source.bottom = Moved(source.bottom, -Carry(Extent(cut.bottom, target.bottom), 1.0 / fy));
  target = cut;
  if (!source.IsValid()) {
    return false;
  }
  Rect inside = source;
  inside.Intersect(sourceBounds);
  if (!inside.IsValid()) {
    return false;
  }
  target.left = Moved(target.left, Carry(Extent(source.left, inside.left), fx));
  target.top = Moved(target.top, Carry(Extent(source.top, inside.top), fy));
  target.right = Moved(target.right, -Carry(Extent(inside.right, source.right), fx));
  target.bottom = Moved(target.bottom, -Carry(Extent(inside.bottom, source.bottom), fy));
  source = inside;
  return target.IsValid();
}

// Cuts a target rectangle to its bounds and a source rectangle to its own, moving each edge of
// the other rectangle by the cut amount through the target/source size ratio (truncated toward
// zero). False when either becomes empty. Inline: every draw takes it.
[[gnu::always_inline]] inline bool ClipDrawRects(Rect& target, Rect& source,
                                                 const Rect& targetBounds,
                                                 const Rect& sourceBounds) {
  if (!target.IsValid() || !source.IsValid()) {
    return false;
  }
  // Nothing to cut (a sprite wholly on the screen): both stay as they are.
  if (target.IsInside(targetBounds) && source.IsInside(sourceBounds)) {
    return true;
  }
  return CutDrawRects(target, source, targetBounds, sourceBounds);
}

}  // namespace

bool AnimationFrameSource::CurrentFrame(Rect& source, Point& offset) const {
  AnimeBltInfo info;
  if (!animation_.bltAccess.Get(&info, -1)) {
    return false;
  }
  source = info.source;
  offset = Point(info.x, info.y);
  return true;
}

GdiSprite::GdiSprite() = default;

GdiSprite::~GdiSprite() {
  Reset();
}

void GdiSprite::Reset() {
  owner_ = nullptr;
  position_ = Point();
  sizeRect_ = Rect();
  scale_.Set(1.0f, 1.0f);
  center_ = Point();
  sourceRect_ = Rect();
  fileName.clear();
  packName.clear();
  animation.Reset();
  frames_ = &animationFrames_;
  image_.Release();
}

void GdiSprite::ResetSize() {
  sizeRect_ = GetImageRect();
  center_ = Point(GetImageWidth() >> 1, GetImageHeight() >> 1);
}

void GdiSprite::SetSourceRect(Rect rect) {
  if (rect == Rect()) {
    rect = GetImageRect();
  }
  if (HasImage()) {
    rect.Intersect(GetImageRect());
    if (!rect.IsValid()) {
      rect = Rect();
    }
  }
  sizeRect_ = Rect(0, 0, rect.Width(), rect.Height());
  center_ = Point(rect.Width() >> 1, rect.Height() >> 1);
  sourceRect_ = rect;
}

bool GdiSprite::StillRects(const Rect& bounds, Rect& target, Rect& source) const {
  const float sx = scale_.x, sy = scale_.y;
  // Scales of zero, below zero or not a number draw nothing.
  if (!(sx > 0.0f) || !(sy > 0.0f) || !std::isfinite(sx) || !std::isfinite(sy)) {
    return false;
  }
  target = sizeRect_;
  if (sx != 1.0f || sy != 1.0f) {
    (void)target.ScaleAbout(sx, sy, center_.x, center_.y);
  }
  target.Offset(position_.x, position_.y);
  source = sourceRect_;
  return ClipDrawRects(target, source, bounds, HasImage() ? GetImageRect() : sourceRect_);
}

bool GdiSprite::FrameRects(int32_t frame, uint32_t flags, const Rect& bounds, Rect& target,
                           Rect& source) {
  if ((flags & kDrawAdvance) != 0) {
    frames_->Advance();
  } else {
    frames_->Select(frame);
  }
  Point offset;
  if (!frames_->CurrentFrame(source, offset)) {
    return false;
  }
  target = source;
  target.MoveToOrigin();
  target.Offset(position_.x, position_.y);
  if ((flags & kDrawFrameOffset) != 0) {
    target.Offset(offset.x, offset.y);
  }
  return ClipDrawRects(target, source, bounds, GetImageRect());
}

bool GdiSprite::Draw(int32_t frame, uint32_t flags) {
  if (owner_ == nullptr) {
    return false;
  }
  GdiSprite* target = owner_->RenderTarget();
  if (target == nullptr || !target->HasImage()) {
    return false;
  }
  const bool still = (flags & kDrawStill) != 0;
  Rect destination, source;
  const bool visible = still
                           ? StillRects(target->GetImageRect(), destination, source)
                           : FrameRects(frame, flags, target->GetImageRect(), destination, source);
  if (!visible) {
    Point unused;
    // Nothing shows; only a missing animation frame is a failure.
    return still || frames_->CurrentFrame(source, unused);
  }
  if (effect_ != nullptr && DrawFade(*target, destination, source)) {
    return true;
  }
  // The common sprite (32-bit, unscaled, neither picture locked, one drawn onto another) is
  // blended in place through views of the two pictures, without locks.
  if (HasImage() &&
      ImageEffect::BlendInPlace(blendType, target->image_.GetBitmap().ArgbPixels(destination),
                                image_.GetBitmap().ArgbPixels(source), color_.Packed())) {
    return true;
  }
  return DrawLocked(*target, destination, source);
}

bool GdiSprite::DrawLocked(GdiSprite& target, const Rect& destination, const Rect& source) {
  BitmapLockGuard targetLock(&target.image_.GetBitmap(), destination);
  if (!targetLock.IsLocked()) {
    return false;
  }
  BitmapLock& destinationLock = target.image_.GetBitmap().GetLock();
  ImageEffect blend;
  blend.destination = &destinationLock;
  blend.color = color_;
  if (!HasImage()) {
    (void)blend.Apply(blendType);
    return true;
  }
  BitmapLockGuard sourceLock(&image_.GetBitmap(), source);
  if (sourceLock.IsLocked()) {
    blend.source = &image_.GetBitmap().GetLock();
    (void)blend.Apply(blendType);
  }
  return true;
}

namespace {

// One row of the masked fade. Per pixel: n = mask alpha / 255, less v in the first half (not
// below 0) or plus v in the second (not above 1); q = sprite alpha / 255 * n; each colour
// channel becomes q * sprite + (1 - q) * target, truncated; the pixel's alpha byte becomes 0.
// a / 255 for every byte, the same floats as the division gives.
struct UnitTable {
  float value[256];
  UnitTable() {
    for (int i = 0; i < 256; ++i) {
      value[i] = static_cast<float>(i) / 255.0f;
    }
  }
};
const UnitTable kUnit;

template <bool kFirstHalf>
void FadeRow(const uint32_t* __restrict mask, uint32_t* __restrict target,
             const uint32_t* __restrict sprite, int32_t w, float v) {
  for (int32_t j = 0; j < w; ++j) {
    const uint32_t m = mask[j], p = sprite[j], t = target[j];
    float n = kUnit.value[m >> 24];
    n = kFirstHalf ? std::max(0.0f, n - v) : std::min(1.0f, n + v);
    const float q = kUnit.value[p >> 24] * n;
    const float r = 1.0f - q;
    const auto mix = [q, r](uint32_t from, uint32_t under) {
      return static_cast<uint32_t>(
          static_cast<int32_t>(q * static_cast<float>(from) + r * static_cast<float>(under)));
    };
    target[j] = (mix((p >> 16) & 0xFF, (t >> 16) & 0xFF) << 16) |
                (mix((p >> 8) & 0xFF, (t >> 8) & 0xFF) << 8) | mix(p & 0xFF, t & 0xFF);
  }
}

bool CopyBetween(GdiSprite& target, const GdiSprite& source, Rect destination, Rect sourceRect,
                 const Rect& bounds, int type = ImageEffect::kCopy,
                 ArgbColor color = ArgbColor(0u)) {
  if (!ClipDrawRects(destination, sourceRect, bounds, source.GetImageRect())) {
    return true;  // nothing overlaps
  }
  Bitmap& to = target.Image().GetBitmap();
  Bitmap& from = const_cast<Bitmap&>(source.Image().GetBitmap());
  BitmapLockGuard targetLock(&to, destination);
  BitmapLockGuard sourceLock(&from, sourceRect);
  if (!targetLock.IsLocked() || !sourceLock.IsLocked()) {
    return false;
  }
  ImageEffect copy;
  copy.destination = &to.GetLock();
  copy.source = &from.GetLock();
  copy.color = color;
  return copy.Apply(type);
}

}  // namespace

bool GdiSprite::Blend(const GdiSprite* source, Rect destinationRect, Rect sourceRect) {
  if (source == nullptr || source == this || !HasImage() || !source->HasImage()) {
    return false;
  }
  if (destinationRect == Rect()) {
    destinationRect = GetImageRect();
  }
  if (sourceRect == Rect()) {
    sourceRect = source->GetImageRect();
  }
  return CopyBetween(*this, *source, destinationRect, sourceRect, GetImageRect());
}

bool GdiSprite::CopyFrom(const GdiSprite* source, int32_t x, int32_t y, Rect sourceRect) {
  if (source == nullptr || source == this || !HasImage() || !source->HasImage()) {
    return false;
  }
  if (sourceRect == Rect()) {
    sourceRect = source->GetImageRect();
  }
  Rect destination = Rect::AtPosition(x, y, sourceRect.Width(), sourceRect.Height());
  Rect bounds = sizeRect_;
  bounds.Intersect(GetImageRect());
  return CopyBetween(*this, *source, destination, sourceRect, bounds);
}

bool GdiSprite::Capture(const GdiSprite* screen) {
  if (screen == nullptr || screen == this || !HasImage() || !screen->HasImage()) {
    return false;
  }
  return CopyBetween(*this, *screen, GetImageRect(), screen->GetImageRect(), GetImageRect(),
                     ImageEffect::kCapture, ImageEffect::CaptureColor(255));
}

std::string GdiSprite::PictureName(const GdiSprite& sprite) {
  if (!sprite.fileName.empty()) return "\"" + sprite.fileName + "\"";
  return sprite.HasImage() ? "a picture without a file" : "a sprite without a picture";
}

std::string GdiSprite::FadeProblem(const GdiSprite& mask, const GdiSprite& target,
                                   const Rect& destinationRect, const Rect& sourceRect) const {
  const auto size = [](const Rect& r) {
    return std::to_string(r.Width()) + "x" + std::to_string(r.Height());
  };
  const int32_t w = sizeRect_.Width(), h = sizeRect_.Height();
  if (&mask == this || &target == this || &mask == &target) {
    return "the picture, its mask and the screen must be three different sprites";
  }
  const struct {
    const GdiSprite& sprite;
    const char* role;
  } pictures[] = {{*this, "the picture"}, {mask, "the mask"}, {target, "the screen"}};
  for (const auto& [sprite, role] : pictures) {
    if (!sprite.HasImage()) return std::string(role) + " has no picture";
    const int32_t bits = sprite.image_.GetBitmap().BitsPerPixel();
    if (bits != 32) {
      return std::string(role) + " " + PictureName(sprite) + " has " + std::to_string(bits) +
             " bits a pixel; a masked fade reads the alpha channel of 32-bit pictures";
    }
  }
  if (mask.sizeRect_ != sizeRect_) {
    return "the mask " + PictureName(mask) + " is " + size(mask.sizeRect_) + ", the picture " +
           size(sizeRect_) + ": they must be the same size";
  }
  if (target.sizeRect_ != sizeRect_) {
    return "the picture is " + size(sizeRect_) + ", the screen " + size(target.sizeRect_) +
           ": a masked fade covers the whole screen";
  }
  if (destinationRect != sourceRect) {
    return "the picture is moved or scaled; a masked fade draws it at 0,0 as it is";
  }
  for (const auto& [sprite, role] : pictures) {
    if (sprite.GetImageWidth() < w || sprite.GetImageHeight() < h || w <= 0 || h <= 0) {
      return std::string(role) + " " + PictureName(sprite) + " is smaller than " + size(sizeRect_);
    }
  }
  return {};
}

bool GdiSprite::DrawFade(GdiSprite& target, const Rect& destinationRect, const Rect& sourceRect) {
  if (effect_ == nullptr) {
    return false;
  }
  // The fade advances whether or not its mask has a picture to draw through, so that it always
  // comes to its end.
  GdiImageEffect& fade = *effect_;
  if (!fade.Update(this) || fade.IsIdle()) {
    return false;
  }
  GdiSprite* mask = fade.Mask();
  if (mask == nullptr) {
    return false;
  }
  const std::string unusable = FadeProblem(*mask, target, destinationRect, sourceRect);
  if (!unusable.empty()) {
    // The picture is drawn whole while the fade runs on its clock to its end; the game's maker
    // learns why once a transition.
    if (!fade.warned) {
      WarnPrint("kvr: the masked fade of %s shows it whole at once: %s\n",
                PictureName(*this).c_str(), unusable.c_str());
      fade.warned = true;
    }
    return false;
  }
  const int32_t w = sizeRect_.Width(), h = sizeRect_.Height();
  BitmapLockGuard maskLock(&mask->image_.GetBitmap(), Rect());
  BitmapLockGuard targetLock(&target.image_.GetBitmap(), Rect());
  BitmapLockGuard spriteLock(&image_.GetBitmap(), Rect());
  if (!maskLock.IsLocked() || !targetLock.IsLocked() || !spriteLock.IsLocked()) {
    return false;
  }
  DebugPrint("%f\n", static_cast<double>(fade.value));
  const BitmapLock& m = mask->image_.GetBitmap().GetLock();
  const BitmapLock& t = target.image_.GetBitmap().GetLock();
  const BitmapLock& p = image_.GetBitmap().GetLock();
  const bool firstHalf = fade.state == 1;
  const float v = fade.value;
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* maskRow = m.RectRow(i);
    uint8_t* targetRow = t.RectRow(i);
    const uint8_t* spriteRow = p.RectRow(i);
    // Bitmap rows are word-aligned (32-bit pixels, strides of whole words).
    const auto* maskPixels = reinterpret_cast<const uint32_t*>(maskRow);
    auto* targetPixels = reinterpret_cast<uint32_t*>(targetRow);
    const auto* spritePixels = reinterpret_cast<const uint32_t*>(spriteRow);
    if (firstHalf) {
      FadeRow<true>(maskPixels, targetPixels, spritePixels, w, v);
    } else {
      FadeRow<false>(maskPixels, targetPixels, spritePixels, w, v);
    }
  }
  return true;
}
