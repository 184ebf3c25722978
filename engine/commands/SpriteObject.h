#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/ScriptObject.h"
#include "pmx47/graphics/GdiImageEffect.h"
#include "pmx47/graphics/GdiSprite.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/Surface.h"
#include "pmx47/graphics/Texture.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"
#include "pmx47/graphics/cEffect/SpriteEffect.h"

class Animation;

// The element of the Sprite value type: one picture (optionally with animation frames) and how
// it is drawn, on the Direct3D-mode quad or on the GDI-mode sprite. Each element records the
// drawing mode at its reset and dispatches its own calls on it. Script thread only.
//
// A sprite whose texture another sprite shows (UseTextureOf) knows those borrowers, and a sprite
// whose picture is the mask of other sprites' transitions knows those; when it is destroyed (its
// variable goes away) they stop showing it, so no quad or transition keeps a pointer to a
// picture that no longer exists.
class SpriteObject final : public ScriptObject {
 public:
  SpriteObject();
  ~SpriteObject() override;
  SpriteObject(const SpriteObject&) = delete;
  SpriteObject& operator=(const SpriteObject&) = delete;

  // Back to an empty, unbound sprite in the current drawing mode.
  void Reset() override;

  Animation& GetAnimation();
  int32_t GetFrameCount();
  // The image's file name (entry name for archive pictures) and pack name.
  const std::string& GetName() const;
  const std::string& GetPackName() const;
  int32_t GetTextureWidth() const;
  int32_t GetTextureHeight() const;
  int32_t GetImageWidth() const;
  int32_t GetImageHeight() const;
  int32_t GetX() const;
  int32_t GetY() const;
  void SetPosition(int32_t x, int32_t y);
  // Draws one frame with the draw flags; Direct3D inside its own scene. False when nothing drew.
  bool Draw(int32_t frame, uint32_t flags);
  // Binds a freshly loaded picture for drawing at (0, 0) and notes whether it has frames.
  void AttachLoadedImage();
  // Shows `lender`'s texture on this quad (shared, not copied), blend preset 5.
  void UseTextureOf(SpriteObject& lender);
  // Starts the mask transition of this sprite in its drawing mode: the picture appears through
  // `mask`'s picture (none: null) over `duration` milliseconds. The mask is read at every draw,
  // so reloading it meanwhile changes what the transition shows.
  void StartMaskTransition(SpriteObject* mask, uint32_t duration);
  // True when the element has frames; otherwise the "not an animation" runtime error, false.
  bool CheckAnimation();
  // Expires when the element is reset or destroyed: for a holder that must let go of the picture
  // it saw when the script resets the sprite. (Holders that follow the element across resets
  // and reloads watch Lifetime instead.)
  std::weak_ptr<void> Life() const { return life_; }
  // The quad and picture for the transition effects, watched through the element's lifetime:
  // a reset or reload keeps them, a destroyed element is never read.
  EffectSprite ForEffect();

  bool gdiMode = false;
  bool hasAnimation = false;
  GdiSprite gdiSprite;
  GdiSprite* savedGdiTarget = nullptr;
  Sprite quad;
  Texture texture;
  Surface targetSurface;
  // The Direct3D-mode mask transition, attached to the quad while it runs.
  SpriteEffect maskEffect;
  // The Font element attached by AttachFont; kept for the font commands, never used here.
  ObjectSlot* font = nullptr;
  // The GDI-mode mask transition; stays attached to the GDI sprite across resets.
  GdiImageEffect fadeEffect;

 private:
  void StopBorrowing();
  void DropBorrowers();
  void StopMaskUse();
  void DropMaskUsers();

  std::shared_ptr<void> life_;
  SpriteObject* lender_ = nullptr;
  std::vector<SpriteObject*> borrowers_;
  // The sprite whose picture this sprite's transition shows through, and the sprites whose
  // transitions show through this sprite's picture.
  SpriteObject* maskSource_ = nullptr;
  std::vector<SpriteObject*> maskUsers_;
};
