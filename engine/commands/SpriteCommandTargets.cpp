// Render targets, screen capture, user-folder images and copies between sprites.
#include <cerrno>
#include <cstdio>

#include "engine/commands/AverageShrink.h"
#include "engine/commands/DataMessages.h"
#include "engine/commands/SpriteCommand.h"
#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteMessages.h"
#include "engine/commands/SpriteObject.h"
#include "engine/commands/UserFolderPath.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"
#include "pmx47/base/File.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/GdiGraphics.h"

namespace {

constexpr int32_t kBmpFormat = 0;

// A rectangle that lies inside an image of that size and holds at least one pixel.
bool InsideImage(const Rect& r, int32_t width, int32_t height) {
  // Right and bottom are exclusive, so they may equal the image size. In a 64 by 32 image, 0, 0,
  // 64, 32 passes; 0, 0, 65, 32 fails because it reaches past the edge, and 10, 10, 10, 20 fails
  // because it has no width.
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
         r.bottom <= height;
}

// The user-folder path of a script-given name; a name that could leave the folder ends the
// engine (a drive or colon with the full-path message).
// Saved and reloaded images lie where the file statements' files do: in the user-files folder
// with engine option 5, else in the game folder.
std::string UserPathOrExit(const std::string& name) {
  return UserFilePathOrExit(TheSpriteDevices().system, name);
}

// Returns only when the report says the script may go on. The statement itself is not undone or
// stopped by this, so callers return right after it.
void ContinueOrExit(const std::string& text) {
  if (!ReportRuntimeErrorText(text)) FatalExit();
}

}  // namespace

void SpriteCommand::CopyRect(SpriteObject& sprite) {
  // The destination is read from argument 2 on and the source from argument 6 on; swapping them
  // would reverse the copy.
  CopyRegion(sprite, GetRectArgs(2), GetRectArgs(6));
}

void SpriteCommand::CopyRectByRect(SpriteObject& sprite) {
  const Rect* d = GetRectArg(2);
  const Rect* s = GetRectArg(3);
  // Both arguments must be Rects, or nothing is copied. There is no empty-rectangle fallback here,
  // unlike in SetSourceRectByRect.
  if (d != nullptr && s != nullptr) CopyRegion(sprite, *d, *s);
}

void SpriteCommand::Blt(SpriteObject& sprite) {
  BltRegion(sprite, GetRectArgs(2), GetRectArgs(6), /*byRect=*/false);
}

void SpriteCommand::BltByRect(SpriteObject& sprite) {
  const Rect* d = GetRectArg(2);
  const Rect* s = GetRectArg(3);
  if (d != nullptr && s != nullptr) BltRegion(sprite, *d, *s, /*byRect=*/true);
}

void SpriteCommand::ReleaseRenderTarget(SpriteObject& sprite) {
  // The lock check comes first in both modes, so a script without the lock is stopped even where a
  // GDI sprite has nothing to release.
  if (CheckSystemLock() && !sprite.gdiMode) sprite.targetSurface.Release();
}

// Copies from secondSprite into the target; without a second sprite it does nothing. In Direct3D
// mode a held surface wins over the texture, because a sprite filled by GetRenderTarget has its
// picture in targetSurface.
void SpriteCommand::CopyRegion(SpriteObject& target, const Rect& destination, const Rect& source) {
  if (secondSprite == nullptr) return;
  if (target.gdiMode) {
    (void)target.gdiSprite.Blend(&secondSprite->gdiSprite, destination, source);
    return;
  }
  // Failures stay in the texture's error code.
  if (!secondSprite->targetSurface.IsEmpty()) {
    (void)target.texture.CopyFromSurface(&secondSprite->targetSurface, destination, source);
    return;
  }
  (void)target.texture.CopyRect(&secondSprite->texture, destination, source);
}

// Argument 3 asks for a render target and argument 4 for a picture to draw on. With a picture the
// sprite gets its own surface or texture; without one it becomes a plain area of the given size.
void SpriteCommand::CreateRenderTarget(SpriteObject& sprite) {
  SpriteDevices& devices = TheSpriteDevices();
  const bool renderTarget = GetBoolArg(3);
  const bool withTexture = GetBoolArg(4);
  const bool gdi = sprite.gdiMode;
  // This refusal comes before Reset, so a script that goes on after the message still has the
  // sprite's old content.
  if (!gdi && renderTarget && !withTexture) {
    ContinueOrExit(SpriteText(SpriteMessage::TargetWithoutTexture));
    return;
  }
  int32_t width = GetIntArg(1);
  int32_t height = GetIntArg(2);
  // A size of 0 means the size of the device, taken for each side alone: with a 640 by 480 back
  // buffer, a width of 0 and a height of 100 make 640 by 100.
  if (gdi && devices.gdi != nullptr) {
    if (width == 0) width = devices.gdi->Width();
    if (height == 0) height = devices.gdi->Height();
  } else if (!gdi && devices.graphics != nullptr) {
    if (width == 0) width = devices.graphics->BackBufferWidth();
    if (height == 0) height = devices.graphics->BackBufferHeight();
  }
  sprite.Reset();
  if (gdi) {
    if (devices.gdi == nullptr) return;
    if (withTexture) {
      (void)devices.gdi->CreateSurface(&sprite.gdiSprite, width, height, 32);
      sprite.gdiSprite.ResetSize();
      sprite.gdiSprite.ResetSourceRect();
      sprite.gdiSprite.blendType = renderTarget ? 2 : 5;
    } else {
      (void)devices.gdi->InitSprite(&sprite.gdiSprite, width, height, 0);
    }
    sprite.gdiSprite.SetPosition(0, 0);
    return;
  }
  DGraphics* graphics = devices.graphics;
  if (graphics == nullptr) return;
  (void)graphics->AttachSprite(&sprite.quad);
  // Direct3D accepts render target textures only in the default pool, whose content is lost on a
  // device reset. Ordinary textures go to the managed pool, which Direct3D restores by itself.
  if (withTexture) {
    (void)graphics->CreateTexture(&sprite.texture, width, height,
                                  renderTarget ? video::Pool::kDefault : video::Pool::kManaged,
                                  renderTarget ? video::usage::kRenderTarget : 0u,
                                  video::Format::kA8R8G8B8);
    (void)sprite.quad.SetTexture(0, &sprite.texture);
    (void)sprite.quad.ResetTexCoords();
    (void)sprite.quad.FitToImage();
    sprite.quad.SetBlendMode(renderTarget ? kBlendTextureColorDiffuseAlpha
                                          : kBlendTextureColorModulateAlpha);
  } else {
    (void)sprite.quad.SetSize(static_cast<float>(width), static_cast<float>(height));
    sprite.quad.SetBlendMode(kBlendDiffuse);
  }
  sprite.quad.SetPosition(0, 0);
}

// Returns true or not at all: FatalRuntimeError does not come back, which is why no return follows
// it.
bool SpriteCommand::CheckSystemLock() {
  if (Runtime().uninterruptible) return true;
  FatalRuntimeError("%s", SpriteText(SpriteMessage::NotLocked).c_str());
}

void SpriteCommand::GetRenderTarget(SpriteObject& sprite) {
  if (!CheckSystemLock()) return;
  SpriteDevices& devices = TheSpriteDevices();
  // Reset drops what the sprite held before the current target is stored in it; done afterwards,
  // it would throw away the target just fetched.
  sprite.Reset();
  if (sprite.gdiMode) {
    sprite.savedGdiTarget = devices.gdi != nullptr ? devices.gdi->RenderTarget() : nullptr;
    return;
  }
  if (devices.graphics != nullptr)
    (void)devices.graphics->GetRenderTarget(&sprite.targetSurface, 0);
}

// Accepts two kinds of sprite: one that GetRenderTarget filled, which puts the earlier target
// back, and one that CreateRenderTarget made, which directs drawing into its own picture. In
// Direct3D mode a sprite with neither leaves the current target as it is.
void SpriteCommand::SetRenderTarget(SpriteObject& sprite) {
  if (!CheckSystemLock()) return;
  SpriteDevices& devices = TheSpriteDevices();
  if (sprite.gdiMode) {
    if (devices.gdi == nullptr) return;
    devices.gdi->SetRenderTarget(sprite.gdiSprite.HasImage() ? &sprite.gdiSprite
                                                             : sprite.savedGdiTarget);
    return;
  }
  DGraphics* graphics = devices.graphics;
  if (graphics == nullptr) return;
  if (!sprite.targetSurface.IsEmpty()) {
    (void)graphics->SetRenderTarget(&sprite.targetSurface, 0);
    return;
  }
  const bool isTarget = !sprite.texture.IsEmpty() &&
                        (sprite.texture.levelDesc.usage & video::usage::kRenderTarget) != 0;
  // The surface stays in the sprite, so the next call takes the branch above, and CopyRegion then
  // reads from this surface instead of the texture. ReleaseRenderTarget lets go of it.
  if (isTarget && sprite.texture.GetSurfaceLevel(&sprite.targetSurface, 0)) {
    (void)graphics->SetRenderTarget(&sprite.targetSurface, 0);
  }
}

void SpriteCommand::CaptureScreen(SpriteObject& sprite) {
  SpriteDevices& devices = TheSpriteDevices();
  if (!sprite.gdiMode) {
    if (devices.graphics != nullptr) (void)devices.graphics->CaptureBackBuffer(&sprite.texture);
    return;
  }
  // The GDI capture goes into an image the sprite must already have, while the Direct3D branch
  // hands its texture to the device without asking for one.
  if (devices.gdi == nullptr || !sprite.gdiSprite.HasImage()) return;
  GdiSprite* back = devices.gdi->BackBuffer();
  if (back != nullptr) (void)sprite.gdiSprite.Capture(back);
}

void SpriteCommand::SaveImage(SpriteObject& sprite) {
  const std::string name = script->FormatString(1);
  const std::string path = UserPathOrExit(name);
  bool saved = false;
  if (sprite.gdiMode) {
    saved = sprite.gdiSprite.HasImage() && sprite.gdiSprite.Image().GetBitmap().Save(path);
  } else {
    saved = sprite.texture.SaveToFile(path, kBmpFormat, Rect());
  }
  Runtime().stateStack.current.resultStatus = saved;
  if (saved) return;
  // errno is read before the log text is built, since later library calls may overwrite it. It
  // matters only when there was a picture to save.
  const int error = errno;
  const bool hasPicture = sprite.gdiMode ? sprite.gdiSprite.HasImage() : !sprite.texture.IsEmpty();
  LogRuntimeDetail(path, hasPicture ? "the image cannot be saved: " + WriteReason(path, error)
                                    : "the image is not saved: the sprite holds no picture");
}

void SpriteCommand::LoadFromUserFolder(SpriteObject& sprite) {
  const std::string name = script->FormatString(2);
  const std::string path = UserPathOrExit(name);
  SpriteDevices& devices = TheSpriteDevices();
  // The old picture is gone from here on, even if the load fails. The name is resolved first, so a
  // name that is turned down never gets this far.
  sprite.Reset();
  bool loaded = false;
  if (sprite.gdiMode) {
    LoadRequest request;
    request.name = path;
    loaded = devices.gdi != nullptr && devices.gdi->LoadSprite(&sprite.gdiSprite, request);
  } else if (devices.graphics != nullptr) {
    // Argument 1 decides whether the texture keeps an alpha channel (A8R8G8B8) or is opaque
    // (X8R8G8B8). The GDI branch does not read it.
    loaded = devices.graphics->LoadTexture(
        &sprite.texture, path, std::string(), nullptr, video::Pool::kManaged, 0,
        GetBoolArg(1) ? video::Format::kA8R8G8B8 : video::Format::kX8R8G8B8);
  }
  // A failed load leaves the sprite reset (detached) and says so, instead of binding a quad
  // without a picture.
  Runtime().stateStack.current.resultStatus = loaded;
  if (!loaded) {
    sprite.Reset();
    const GameSystem::LoadProblem problem =
        GameSystem::ExplainFileFailure(path, &SpriteCommand::PictureProblem);
    LogRuntimeDetail(problem.file, "the user-folder image cannot be loaded: " + problem.reason);
    return;
  }
  sprite.AttachLoadedImage();
  sprite.hasAnimation = false;
}

// A picture from a pack is answered with its whole name. Otherwise the part after the last
// separator is returned, with a backslash tried only when there is no slash, and a colon only when
// there is neither: "img/hero.png" gives "hero.png", and "hero.png" stays as it is.
void SpriteCommand::GetFileName(SpriteObject& sprite) {
  const std::string& name = sprite.GetName();
  std::string& out = Runtime().stateStack.current.resultString;
  if (!sprite.GetPackName().empty()) {
    out = name;
    return;
  }
  size_t cut = name.rfind('/');
  if (cut == std::string::npos) cut = name.rfind('\\');
  if (cut == std::string::npos) cut = name.rfind(':');
  out = cut == std::string::npos ? name : name.substr(cut + 1);
}

// Shrinks a region of secondSprite into the target by averaging. The checks run from the kind of
// target to the sizes to the bounds, and nothing is locked until all have passed.
void SpriteCommand::BltRegion(SpriteObject& target, const Rect& destination, const Rect& source,
                              bool byRect) {
  if (secondSprite == nullptr) return;
  SpriteObject& from = *secondSprite;
  const bool targetIsRenderTarget =
      !target.gdiMode && (target.texture.levelDesc.usage & video::usage::kRenderTarget) != 0;
  if (targetIsRenderTarget) {
    // The Rect form gives up silently here, while the form with eight numbers reports the error;
    // this is the only use of `byRect`.
    if (!byRect) ContinueOrExit(SpriteText(SpriteMessage::BltToRenderTarget));
    return;
  }
  // Equal sizes are allowed and either side alone can refuse: 100 by 50 fits into 50 by 50, but
  // not into 120 by 40, because 100 is less than 120.
  if (source.Width() < destination.Width() || source.Height() < destination.Height()) {
    ContinueOrExit(SpriteText(SpriteMessage::BltEnlarges));
    return;
  }
  // Rectangles outside their images would lock memory that is not there.
  const bool inside =
      InsideImage(destination, target.GetTextureWidth(), target.GetTextureHeight()) &&
      InsideImage(source, from.GetTextureWidth(), from.GetTextureHeight());
  if (!inside) {
    LogRuntimeDetail(script->name, "Blt rectangle outside its image; nothing copied");
    return;
  }
  if (target.gdiMode) {
    // AverageShrink takes no rectangles; it works on the regions these guards lock. Both guards
    // must therefore live until it returns.
    BitmapLockGuard to(&target.gdiSprite.Image().GetBitmap(), destination);
    BitmapLockGuard in(&from.gdiSprite.Image().GetBitmap(), source);
    if (to.IsLocked() && in.IsLocked()) {
      (void)AverageShrink(from.gdiSprite.Image().GetBitmap().GetLock(),
                          target.gdiSprite.Image().GetBitmap().GetLock());
    }
    return;
  }
  ShrinkTextures(target, from, destination, source);
}

void SpriteCommand::ShrinkTextures(SpriteObject& target, SpriteObject& from,
                                   const Rect& destination, const Rect& source) {
  DGraphics* graphics = TheSpriteDevices().graphics;
  if (graphics == nullptr) return;
  // The destination is locked first and stays locked through either way of reading the source;
  // without it there is nothing to write to.
  TextureLock to(&target.texture, destination);
  if (!to.IsLocked()) return;
  if ((from.texture.levelDesc.usage & video::usage::kRenderTarget) == 0) {
    TextureLock in(&from.texture, source);
    if (in.IsLocked()) (void)AverageShrink(from.texture.lockRecord, target.texture.lockRecord);
    return;
  }
  // A render target is read through a copy in system memory.
  Surface level, copy;
  // The order matters: the surface of level 0 must be fetched before its pixels can be copied out.
  // If either step fails, the target keeps its pixels.
  if (!from.texture.GetSurfaceLevel(&level, 0) || !graphics->GetRenderTargetData(&level, &copy)) {
    return;
  }
  SurfaceLock in(&copy, source);
  if (in.IsLocked()) (void)AverageShrink(copy.lockRecord, target.texture.lockRecord);
}
