#include "engine/text/SceneDrawing.h"

#include "engine/commands/SpriteDevices.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/TextLayout.h"

void DrawInScene(TextLayout& layout) {
  // The layout's own result is not asked: the atlas and GDI fonts report no success for a queued
  // or written character.
  SpriteDevices& devices = TheSpriteDevices();
  if (devices.gdiMode) {
    (void)layout.Draw();
    return;
  }
  if (devices.graphics == nullptr || !devices.graphics->BeginScene()) return;
  (void)layout.Draw();
  (void)devices.graphics->EndScene();
}
