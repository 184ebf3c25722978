/*
 * Runs one sprite on either of two drawing paths, a GDI sprite or a textured Direct3D quad; the
 * mode noted at the last reset picks the path for accessors, drawing and transitions. A loaded
 * picture has to be bound with AttachLoadedImage before it is drawn. Sprites may also point at
 * each other's pictures, as texture borrowers or as transition masks. Such a link is kept on both
 * sides, a pointer in the user and a list in the owner, so whichever sprite is destroyed first can
 * undo it.
 */
#include "engine/commands/SpriteObject.h"

#include <algorithm>

#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteMessages.h"
#include "engine/script/RuntimeError.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/GdiGraphics.h"

namespace {

// The GDI device never keeps drawing into the image of a sprite that is reset or destroyed.
void UnbindGdiTarget(GdiSprite* image) {
  GdiGraphics* gdi = TheSpriteDevices().gdi;
  if (gdi != nullptr && gdi->RenderTarget() == image) gdi->SetRenderTarget(gdi->BackBuffer());
}

void Unlist(std::vector<SpriteObject*>& list, SpriteObject* sprite) {
  list.erase(std::remove(list.begin(), list.end(), sprite), list.end());
}

}  // namespace

SpriteObject::SpriteObject() {
  Reset();
}

// Members are destroyed in reverse order of declaration, so the texture goes before the quad that
// may point at it. The links in both directions are undone here, while all members still exist.
SpriteObject::~SpriteObject() {
  StopBorrowing();
  DropBorrowers();
  StopMaskUse();
  DropMaskUsers();
  UnbindGdiTarget(&gdiSprite);
  // The quad may still show this texture through a stage; it goes with the object.
  quad.stages[0].texture = nullptr;
}

// Borrowers and mask users stay linked: they point at the texture and GDI sprite members, whose
// addresses do not change in a reset.
void SpriteObject::Reset() {
  // Replacing the token releases the old one, which is what makes weak pointers from Life()
  // expire.
  life_ = std::make_shared<int>(0);
  gdiMode = TheSpriteDevices().gdiMode;
  hasAnimation = false;
  font = nullptr;
  savedGdiTarget = nullptr;
  StopBorrowing();
  // A running mask transition gives the quad its own stages back before the quad is reset.
  maskEffect.Stop(&quad);
  quad.Reset();
  quad.stages[0].texture = nullptr;
  texture.Release();
  texture.animation.Reset();
  texture.fileName.clear();
  texture.packName.clear();
  targetSurface.Release();
  UnbindGdiTarget(&gdiSprite);
  gdiSprite.Reset();
}

EffectSprite SpriteObject::ForEffect() {
  EffectSprite s;
  s.quad = &quad;
  s.texture = &texture;
  s.life = Lifetime();
  s.watched = true;
  return s;
}

Animation& SpriteObject::GetAnimation() {
  return gdiMode ? gdiSprite.animation : texture.animation;
}

int32_t SpriteObject::GetFrameCount() {
  return GetAnimation().FrameCount();
}

const std::string& SpriteObject::GetName() const {
  return gdiMode ? gdiSprite.fileName : texture.fileName;
}

const std::string& SpriteObject::GetPackName() const {
  return gdiMode ? gdiSprite.packName : texture.packName;
}

int32_t SpriteObject::GetTextureWidth() const {
  return gdiMode ? gdiSprite.GetImageWidth() : static_cast<int32_t>(texture.levelDesc.width);
}

int32_t SpriteObject::GetTextureHeight() const {
  return gdiMode ? gdiSprite.GetImageHeight() : static_cast<int32_t>(texture.levelDesc.height);
}

// In Direct3D mode this is the picture's rectangle, which can differ from the texture level's size
// that GetTextureWidth gives; in GDI mode both are the same.
int32_t SpriteObject::GetImageWidth() const {
  return gdiMode ? gdiSprite.GetImageWidth() : texture.GetImageRect().Width();
}

int32_t SpriteObject::GetImageHeight() const {
  return gdiMode ? gdiSprite.GetImageHeight() : texture.GetImageRect().Height();
}

int32_t SpriteObject::GetX() const {
  if (gdiMode) return gdiSprite.GetPosition().x;
  float x = 0, y = 0;
  quad.GetPosition(&x, &y);
  // The cast cuts toward zero: 12.7 gives 12 and -0.5 gives 0.
  return static_cast<int32_t>(x);
}

int32_t SpriteObject::GetY() const {
  if (gdiMode) return gdiSprite.GetPosition().y;
  float x = 0, y = 0;
  quad.GetPosition(&x, &y);
  return static_cast<int32_t>(y);
}

void SpriteObject::SetPosition(int32_t x, int32_t y) {
  if (gdiMode) {
    gdiSprite.SetPosition(x, y);
    return;
  }
  quad.SetPosition(static_cast<float>(x), static_cast<float>(y));
}

bool SpriteObject::Draw(int32_t frame, uint32_t flags) {
  if (gdiMode) return gdiSprite.Draw(frame, flags);
  DGraphics* graphics = TheSpriteDevices().graphics;
  // A failed scene draws nothing and is not reported; the device keeps the code.
  if (graphics == nullptr || !graphics->BeginScene()) return false;
  // The result is held back because the scene must be ended whether or not the quad drew.
  const bool drawn = quad.Draw(frame, flags);
  (void)graphics->EndScene();
  return drawn;
}

void SpriteObject::AttachLoadedImage() {
  if (gdiMode) {
    gdiSprite.ResetSize();
    gdiSprite.ResetSourceRect();
  } else if (DGraphics* graphics = TheSpriteDevices().graphics) {
    (void)graphics->AttachSprite(&quad);
    (void)quad.SetTexture(0, &texture);
    quad.SetPosition(0, 0);
    (void)quad.ResetTexCoords();
    (void)quad.FitToImage();
  }
  // Comes last because the count is read from the picture of the current mode; it is also set in
  // Direct3D mode when there is no device.
  hasAnimation = GetFrameCount() > 0;
}

void SpriteObject::UseTextureOf(SpriteObject& lender) {
  if (gdiMode || &lender == this) return;
  // Ending the earlier loan first keeps the sprite in at most one borrowers_ list, and only once.
  StopBorrowing();
  quad.stages[0].texture = nullptr;
  (void)quad.SetTexture(0, &lender.texture);
  quad.SetBlendMode(kBlendTextureColorModulateAlpha);
  if (lender.texture.IsAnimated()) hasAnimation = true;
  lender_ = &lender;
  lender.borrowers_.push_back(this);
}

bool SpriteObject::CheckAnimation() {
  if (hasAnimation) return true;
  if (!ReportRuntimeErrorText(SpriteText(SpriteMessage::NotAnimation))) FatalExit();
  return false;
}

void SpriteObject::StartMaskTransition(SpriteObject* mask, uint32_t duration) {
  // Leaves the previous mask's list first, so that mask's destructor cannot drop the mask of the
  // new transition.
  StopMaskUse();
  // A sprite that is its own mask goes together with its transition.
  if (mask != nullptr && mask != this) {
    maskSource_ = mask;
    mask->maskUsers_.push_back(this);
  }
  if (gdiMode) {
    // This sprite's mode, not the mask's, decides which of the mask's two pictures is read.
    fadeEffect.StartTimed(mask != nullptr ? &mask->gdiSprite : nullptr, duration);
    gdiSprite.SetEffect(&fadeEffect);
    return;
  }
  maskEffect.StartTimed(mask != nullptr ? &mask->texture : nullptr, duration);
  quad.SetEffect(&maskEffect);
}

void SpriteObject::StopBorrowing() {
  if (lender_ == nullptr) return;
  Unlist(lender_->borrowers_, this);
  // Cleared only while it still shows the lender's texture: AttachLoadedImage may have bound the
  // sprite's own texture since, and that one must stay.
  if (quad.stages[0].texture == &lender_->texture) quad.stages[0].texture = nullptr;
  lender_ = nullptr;
}

void SpriteObject::StopMaskUse() {
  if (maskSource_ == nullptr) return;
  Unlist(maskSource_->maskUsers_, this);
  maskSource_ = nullptr;
}

void SpriteObject::DropMaskUsers() {
  for (SpriteObject* user : maskUsers_) {
    // Both effects let go of the mask, whatever mode the user is in now.
    user->maskEffect.DropMask(&user->quad);
    user->fadeEffect.DropMask();
    user->maskSource_ = nullptr;
  }
  maskUsers_.clear();
}

void SpriteObject::DropBorrowers() {
  for (SpriteObject* borrower : borrowers_) {
    if (borrower->quad.stages[0].texture == &texture) borrower->quad.stages[0].texture = nullptr;
    // Set directly, because StopBorrowing would erase from borrowers_ while this loop walks it.
    borrower->lender_ = nullptr;
  }
  borrowers_.clear();
}
