#pragma once

#include <cstdint>
#include <string>

#include "engine/script/Command.h"

class Animation;
class SpriteObject;

// Command class 1: the sprite statements 0x100 to 0x14A. SpriteCommand draws through the
// Direct3D-mode device, GdiSpriteCommand (below) through the GDI-mode device; both serve the
// same statements with the same arguments, and each sprite element dispatches its own calls
// on the mode it was reset in. The transition statements (mask transition, the run-to-completion
// effects and the particle effects) are not served here and answer Unhandled.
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
  bool IsGdi() const { return mode_ == Mode::kGdi; }
  void BindArguments();
  SpriteObject* SpriteArg(size_t i) const;
  // The sprite of argument 0, or the runtime error for a statement without one (false).
  bool NeedSprite();
  bool Dispatch(int32_t opcode);
  bool DispatchCore(int32_t opcode);
  bool DispatchGeometry(int32_t opcode);
  bool DispatchFrames(int32_t opcode);
  bool DispatchTargets(int32_t opcode);

  // Core statements.
  void Load();
  void LoadList();
  [[nodiscard]] bool LoadInto(SpriteObject& sprite, const std::string& name);
  void ReportLoadFailure(const std::string& name);
  void Draw();
  void Release();
  void PresentFrame();
  void SetColor();
  void SetVertex(int32_t corner, int32_t x, int32_t y, bool texel);
  void GetVertex(int32_t corner, bool texel, int32_t* x, int32_t* y);

  // Frame queries and number drawing.
  [[nodiscard]] bool FrameArg(size_t i, int32_t* frame);
  void GetFrameRect();
  void DrawNumber();
  void DrawDigit(int32_t frame, int32_t x, int32_t y);

  // Render targets, capture, user-folder images and copies.
  void CreateRenderTarget();
  [[nodiscard]] bool CheckSystemLock();
  void GetRenderTarget();
  void SetRenderTarget();
  void CaptureScreen();
  void SaveImage();
  void LoadFromUserFolder();
  void GetFileName();
  void CopyRect(const Rect& destination, const Rect& source);
  void Blt(const Rect& destination, const Rect& source, bool byRect);
  void ShrinkTextures(SpriteObject& target, SpriteObject& from, const Rect& destination,
                      const Rect& source);

  Mode mode_;
};

class GdiSpriteCommand final : public SpriteCommand {
 public:
  GdiSpriteCommand() : SpriteCommand(Mode::kGdi) {}
};

// Registers the Sprite element type and installs the command of class 1 for the drawing mode
// (TheSpriteDevices().gdiMode is set to it) with its load-error boxes enabled. Call after
// InitCommandTable.
void InstallSpriteCommand(bool gdiMode);
