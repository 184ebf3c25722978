#pragma once

#include <cstdint>
#include <string>

#include "pmx47/base/Point.h"
#include "pmx47/base/Rect.h"
#include "pmx47/graphics/Animation.h"
#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/graphics/GdiDib.h"

class GdiGraphics;
class GdiImageEffect;

// The animation frames a sprite draws from. A sprite uses its own picture's Animation unless
// another source is set.
class GdiFrameSource {
 public:
  virtual ~GdiFrameSource() = default;
  // Advances by time (at most one frame a call).
  virtual void Advance() = 0;
  // Makes `frame` current; an index outside the frames keeps the current one.
  virtual void Select(int32_t frame) = 0;
  // The current frame's rectangle in the picture and its drawing offset; false without one.
  virtual bool CurrentFrame(Rect& source, Point& offset) const = 0;
};

// The frames of an Animation: advancing is Animation::Update, selecting sets the current frame,
// and the current frame's drawing record gives the rectangle and offset.
class AnimationFrameSource final : public GdiFrameSource {
 public:
  explicit AnimationFrameSource(Animation& animation) : animation_(animation) {}
  void Advance() override { animation_.Update(); }
  void Select(int32_t frame) override { (void)animation_.currentFrame.Set(frame); }
  bool CurrentFrame(Rect& source, Point& offset) const override;

 private:
  Animation& animation_;
};

// A picture of the GDI mode: a DIB section, where and how it is drawn into the device's current
// target, and the blend type (0 to 12) it is drawn with. Script thread only.
class GdiSprite {
 public:
  enum DrawFlags : uint32_t {
    kDrawStill = 1,       // the still picture, else an animation frame
    kDrawAdvance = 4,     // animation frames: advance by time instead of selecting `frame`
    kDrawFrameOffset = 8  // animation frames: add the frame's offset to the position
  };

  GdiSprite();
  ~GdiSprite();
  GdiSprite(const GdiSprite&) = delete;
  GdiSprite& operator=(const GdiSprite&) = delete;

  // Draws into the owner's current target; false when unbound, without a current frame, with
  // nothing to draw into, or when the target cannot be locked.
  bool Draw(int32_t frame, uint32_t flags);
  // Copies (type 10) a rectangle of another sprite into this image, stretching when the sizes
  // differ; empty rectangles mean whole images. Both rectangles are cut to their images.
  bool Blend(const GdiSprite* source, Rect destinationRect, Rect sourceRect);
  // Copies (type 10) a source rectangle to (x, y), cut to this sprite's size.
  bool CopyFrom(const GdiSprite* source, int32_t x, int32_t y, Rect sourceRect);
  // Copies the whole screen (another sprite's whole image) into this whole image, opaque (type
  // 11 with alpha 255: what the screen's blends left in its alpha does not come along),
  // stretching when the sizes differ.
  bool Capture(const GdiSprite* screen);
  // The masked fade of the attached effect (see GdiImageEffect); false when it did not draw.
  bool DrawFade(GdiSprite& target, const Rect& destinationRect, const Rect& sourceRect);
  void Reset();

  void SetPosition(int32_t x, int32_t y) { position_ = Point(x, y); }
  Point GetPosition() const { return position_; }
  void ResetSize();
  int32_t GetImageWidth() const { return image_.GetBitmap().Width(); }
  int32_t GetImageHeight() const { return image_.GetBitmap().Height(); }
  Rect GetImageRect() const { return Rect(0, 0, GetImageWidth(), GetImageHeight()); }
  void ResetSourceRect() { sourceRect_ = GetImageRect(); }
  // Empty: the whole image. A sprite with an image cuts the rectangle to it; size and centre
  // follow the rectangle.
  void SetSourceRect(Rect rect);
  void StoreSourceRect(const Rect& rect) { sourceRect_ = rect; }
  const Rect& GetSourceRect() const { return sourceRect_; }
  const Rect& GetSizeRect() const { return sizeRect_; }
  void SetScale(float x, float y) { scale_.Set(x, y); }
  FloatPair GetScale() const { return scale_; }
  void SetCenter(int32_t x, int32_t y) { center_ = Point(x, y); }
  Point GetCenter() const { return center_; }
  void SetColor(ArgbColor color) { color_ = color; }
  ArgbColor GetColor() const { return color_; }
  void SetEffect(GdiImageEffect* effect) { effect_ = effect; }
  GdiImageEffect* GetEffect() const { return effect_; }
  bool IsDetached() const { return owner_ == nullptr; }
  // Draws frames from another source (null: the sprite's own animation again).
  void SetFrameSource(GdiFrameSource* frames) {
    frames_ = frames != nullptr ? frames : &animationFrames_;
  }

  // The frame list of the loaded picture.
  Animation animation;

  int32_t blendType = 0;
  std::string fileName;
  std::string packName;

  GdiDib& Image() { return image_; }
  const GdiDib& Image() const { return image_; }
  bool HasImage() const { return image_.HasSection(); }

 private:
  // The sprite's file name in quotes, or what it is when it has none (for messages).
  static std::string PictureName(const GdiSprite& sprite);
  // Why the masked fade cannot draw this sprite through `mask` onto `target`; empty when it can.
  std::string FadeProblem(const GdiSprite& mask, const GdiSprite& target,
                          const Rect& destinationRect, const Rect& sourceRect) const;
  friend class GdiGraphics;
  void Bind(GdiGraphics* owner) { owner_ = owner; }
  // The target and source rectangles of a still or frame draw; false when nothing shows.
  // Inline: every still draw of a sprite takes it.
  inline bool StillRects(const Rect& bounds, Rect& target, Rect& source) const;
  bool FrameRects(int32_t frame, uint32_t flags, const Rect& bounds, Rect& target, Rect& source);
  // Draw's blend through locks of both pictures: every draw the in-place blend does not take
  // (another depth, a scaled or locked picture, one drawn onto itself, a sprite without one).
  [[gnu::noinline]] bool DrawLocked(GdiSprite& target, const Rect& destination, const Rect& source);

  GdiGraphics* owner_ = nullptr;
  ArgbColor color_;
  Point position_;
  Rect sizeRect_;
  FloatPair scale_{1.0f, 1.0f};
  Point center_;
  Rect sourceRect_;
  GdiImageEffect* effect_ = nullptr;
  AnimationFrameSource animationFrames_{animation};
  GdiFrameSource* frames_ = &animationFrames_;
  GdiDib image_;
};
