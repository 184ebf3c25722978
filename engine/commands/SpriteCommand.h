#pragma once

#include <cstdint>
#include <string>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

class Animation;
class SpriteObject;
struct EffectSprite;
struct AnimeFrameEntry;

// Command class 1: the sprite statements 0x100 to 0x14A. SpriteCommand draws through the
// Direct3D-mode device, GdiSpriteCommand (below) through the GDI-mode device; both serve the
// same statements with the same arguments, and each sprite element dispatches its own calls
// on the mode it was reset in. The statement list (statements/Sprite.def) binds each statement to
// a handler below.
class SpriteCommand : public Command {
 public:
  enum class Mode { kDirect3D, kGdi };

  explicit SpriteCommand(Mode mode = Mode::kDirect3D) : mode_(mode) {}

  ExecuteResult Execute(Script& s) override;

  // Load-error boxes of this class; the player may silence them for the rest of the run.
  bool loadErrorBoxesEnabled = true;

 protected:
  SpriteObject* currentSprite = nullptr;
  Animation* currentAnimation = nullptr;
  SpriteObject* secondSprite = nullptr;

 private:
  using HandlerTable = StatementHandlers<SpriteCommand>;
  static const HandlerTable& Handlers();
  // The function that runs handler H: a handler that takes the sprite of argument 0 (and its
  // animation) runs through WithSprite (WithAnimation), which first reports a statement without
  // a sprite (or a sprite without frames).
  template <auto H>
  static constexpr HandlerTable::Handler Bound();
  template <void (SpriteCommand::*H)(SpriteObject&)>
  static void WithSprite(SpriteCommand& command);
  template <void (SpriteCommand::*H)(SpriteObject&, Animation&)>
  static void WithAnimation(SpriteCommand& command);

  bool IsGdi() const { return mode_ == Mode::kGdi; }
  void BindArguments();
  SpriteObject* SpriteArg(size_t i) const;
  // The sprite of argument 0, or the runtime error for a statement without one (false).
  bool NeedSprite();

  // Statements that need no sprite.
  void PresentFrame();
  void Release();
  void GetAvailableTextureMemory();

  // Core statements (SpriteCommand.cpp).
  void AttachFont(SpriteObject& sprite);
  void Clear(SpriteObject& sprite);
  void HasEffect(SpriteObject& sprite);
  void IsDetached(SpriteObject& sprite);
  void Load(SpriteObject& sprite);
  void LoadList(SpriteObject& sprite);
  [[nodiscard]] bool LoadInto(SpriteObject& sprite, const std::string& name);
  void ReportLoadFailure(const std::string& name);
  // What in a picture file's bytes the picture readers of the drawing mode refuse; empty when
  // they read it.
  static std::string PictureProblem(const uint8_t* data, size_t size);
  void Draw(SpriteObject& sprite);
  void SetBlendMode(SpriteObject& sprite);
  void SetColor(SpriteObject& sprite);
  void UseTextureOf(SpriteObject& sprite);

  // Position, scale, rotation, centre, source rectangle and corners (SpriteCommandGeometry.cpp).
  void SetPos(SpriteObject& sprite);
  void SetPosPoint(SpriteObject& sprite);
  void GetPosition(SpriteObject& sprite);
  void GetPositionPoint(SpriteObject& sprite);
  void SetSourceRect(SpriteObject& sprite);
  void SetSourceRectByRect(SpriteObject& sprite);
  void SetRotation(SpriteObject& sprite);
  void GetRotation(SpriteObject& sprite);
  void SetScale(SpriteObject& sprite);
  void GetScale(SpriteObject& sprite);
  void SetCenter(SpriteObject& sprite);
  void SetCenterPoint(SpriteObject& sprite);
  void GetCenter(SpriteObject& sprite);
  void GetCenterPoint(SpriteObject& sprite);
  void SetVertexTexel(SpriteObject& sprite);
  void SetVertexPosition(SpriteObject& sprite);
  void SetVertexTexelPoint(SpriteObject& sprite);
  void SetVertexPositionPoint(SpriteObject& sprite);
  void GetVertexTexel(SpriteObject& sprite);
  void GetVertexPosition(SpriteObject& sprite);
  void GetVertexTexelPoint(SpriteObject& sprite);
  void GetVertexPositionPoint(SpriteObject& sprite);
  void ApplySourceRect(SpriteObject& sprite, const Rect& r);
  void ApplyCenter(SpriteObject& sprite, const Point& c);
  Point CenterOf(SpriteObject& sprite);
  // Corner argument 1; the corner's x and y from arguments 2 and 3, or from the Point argument 2.
  void SetVertex(SpriteObject& sprite, bool texel, bool byPoint);
  Point GetVertex(SpriteObject& sprite, bool texel);

  // Frame queries and number drawing (SpriteCommandFrames.cpp).
  void GetCurrentFrame(SpriteObject& sprite, Animation& anim);
  void GetFrameOffset(SpriteObject& sprite, Animation& anim);
  void GetFrameOffsetPoint(SpriteObject& sprite, Animation& anim);
  void GetFrameRect(SpriteObject& sprite, Animation& anim);
  void GetFrameRange(SpriteObject& sprite, Animation& anim);
  void GetFrameRangePoint(SpriteObject& sprite, Animation& anim);
  void GetFrameSize(SpriteObject& sprite, Animation& anim);
  void GetFrameSizePoint(SpriteObject& sprite, Animation& anim);
  void GetFrameSourcePos(SpriteObject& sprite, Animation& anim);
  void GetFrameSourcePosPoint(SpriteObject& sprite, Animation& anim);
  void GetFrameSourceRect(SpriteObject& sprite, Animation& anim);
  void GetFrameCount(SpriteObject& sprite, Animation& anim);
  void GetFrameFlag(SpriteObject& sprite, Animation& anim);
  void GetFrameFloat(SpriteObject& sprite, Animation& anim);
  void GetFrameInt(SpriteObject& sprite, Animation& anim);
  void GetFrameString(SpriteObject& sprite, Animation& anim);
  void SetFrameRange(SpriteObject& sprite, Animation& anim);
  void SetFrameRangePoint(SpriteObject& sprite, Animation& anim);
  void DrawNumber(SpriteObject& sprite, Animation& anim);
  // The frame entry that argument i selects (range-checked against the frames).
  const AnimeFrameEntry& FrameEntry(const Animation& anim, size_t i);
  void DrawDigit(SpriteObject& sprite, int32_t frame, int32_t x, int32_t y);

  // Render targets, capture, user-folder images and copies (SpriteCommandTargets.cpp).
  void CopyRect(SpriteObject& sprite);
  void CopyRectByRect(SpriteObject& sprite);
  void CreateRenderTarget(SpriteObject& sprite);
  [[nodiscard]] bool CheckSystemLock();
  void GetRenderTarget(SpriteObject& sprite);
  void SetRenderTarget(SpriteObject& sprite);
  void ReleaseRenderTarget(SpriteObject& sprite);
  void CaptureScreen(SpriteObject& sprite);
  void SaveImage(SpriteObject& sprite);
  void LoadFromUserFolder(SpriteObject& sprite);
  void GetFileName(SpriteObject& sprite);
  void Blt(SpriteObject& sprite);
  void BltByRect(SpriteObject& sprite);
  void CopyRegion(SpriteObject& target, const Rect& destination, const Rect& source);
  void BltRegion(SpriteObject& target, const Rect& destination, const Rect& source, bool byRect);
  void ShrinkTextures(SpriteObject& target, SpriteObject& from, const Rect& destination,
                      const Rect& source);

  // Transitions (SpriteCommandEffects.cpp). The run-to-completion ones and the particle effects
  // draw through Direct3D only and do nothing in GDI mode; the mask transition uses the GDI
  // fade there.
  void StartMaskTransition(SpriteObject& sprite);
  void TextScroll();
  void Wave();
  void Roll();
  void RowFlip();
  void SpinZoom();
  void GridParticles();
  void ParticleField3D();
  void ScatterParticles();
  // Builds a run-to-completion transition, lets `arguments` fill it in, sets it up and runs it
  // (Direct3D only).
  template <class Effect, class Arguments>
  void RunToEnd(Arguments arguments);
  // The sprite element of argument i for an effect (empty when the argument is none).
  EffectSprite EffectSpriteArg(size_t i) const;

  Mode mode_;
};

class GdiSpriteCommand final : public SpriteCommand {
 public:
  GdiSpriteCommand() : SpriteCommand(Mode::kGdi) {}
};

// Registers the Sprite element type and installs the command of class 1 for the drawing mode
// (TheSpriteDevices().gdiMode is set to it) with its load-error boxes enabled. kvr and
// kvr-headless call it through InstallCommandClasses; tests of the class call it directly.
void InstallSpriteCommand(bool gdiMode);
