// Position, scale, rotation, centre, source rectangle and corner statements of the sprite
// command.
#include "engine/commands/SpriteCommand.h"
#include "engine/commands/SpriteObject.h"
#include "engine/script/ScriptRuntime.h"

namespace {

// Corners: 0 left-top, 1 right-top, 2 left-bottom, 3 right-bottom.
void SetRectCorner(Rect& r, int32_t corner, int32_t x, int32_t y) {
  (corner & 1 ? r.right : r.left) = x;
  (corner & 2 ? r.bottom : r.top) = y;
}

// The reading side of SetRectCorner: bit 0 of the corner picks right over left, bit 1 picks bottom
// over top. For a rectangle with left 10, top 20, right 30 and bottom 40, corner 1 gives (30, 20)
// and corner 2 gives (10, 40).
Point RectCorner(const Rect& r, int32_t corner) {
  return Point(corner & 1 ? r.right : r.left, corner & 2 ? r.bottom : r.top);
}

// The Point of argument i; the origin when the argument is no Point.
Point PointArgOrOrigin(const Command& command, size_t i) {
  const Point* p = command.GetPointArg(i);
  return p != nullptr ? *p : Point();
}

}  // namespace

void SpriteCommand::SetPos(SpriteObject& sprite) {
  sprite.SetPosition(GetIntArg(1), GetIntArg(2));
}

void SpriteCommand::SetPosPoint(SpriteObject& sprite) {
  const Point p = PointArgOrOrigin(*this, 1);
  sprite.SetPosition(p.x, p.y);
}

void SpriteCommand::GetPosition(SpriteObject& sprite) {
  SetPointArgs(1, Point(sprite.GetX(), sprite.GetY()));
}

void SpriteCommand::GetPositionPoint(SpriteObject& sprite) {
  SetPointArg(1, Point(sprite.GetX(), sprite.GetY()));
}

// Both source rectangle statements end here, and the sprite's mode decides whether the GDI picture
// or the quad takes the rectangle. The quad's result is dropped, so the script gets no sign of a
// refusal.
void SpriteCommand::ApplySourceRect(SpriteObject& sprite, const Rect& r) {
  if (sprite.gdiMode) {
    sprite.gdiSprite.SetSourceRect(r);
    return;
  }
  (void)sprite.quad.SetSourceRect(r);
}

void SpriteCommand::SetSourceRect(SpriteObject& sprite) {
  ApplySourceRect(sprite, GetRectArgs(1));
}

void SpriteCommand::SetSourceRectByRect(SpriteObject& sprite) {
  const Rect* r = GetRectArg(1);
  // An argument that is no Rect gives a default-constructed one, so the source rectangle is still
  // replaced, not kept.
  ApplySourceRect(sprite, r != nullptr ? *r : Rect());
}

void SpriteCommand::SetRotation(SpriteObject& sprite) {
  // In GDI mode the angle is ignored and nothing is stored, which is why GetRotation answers 0
  // there.
  if (!sprite.gdiMode) sprite.quad.SetRotation(GetFloatArg(1));
}

void SpriteCommand::GetRotation(SpriteObject& sprite) {
  Runtime().stateStack.current.resultFloat = sprite.gdiMode ? 0.0f : sprite.quad.GetRotation();
}

void SpriteCommand::SetScale(SpriteObject& sprite) {
  if (sprite.gdiMode) {
    sprite.gdiSprite.SetScale(GetFloatArg(1), GetFloatArg(2));
    return;
  }
  sprite.quad.SetScale(GetFloatArg(1), GetFloatArg(2));
}

void SpriteCommand::GetScale(SpriteObject& sprite) {
  // The scale starts at 1, so both arguments get a neutral value should the quad write nothing.
  float sx = 1, sy = 1;
  if (sprite.gdiMode) {
    sx = sprite.gdiSprite.GetScale().x;
    sy = sprite.gdiSprite.GetScale().y;
  } else {
    sprite.quad.GetScale(&sx, &sy);
  }
  SetFloatArg(1, sx);
  SetFloatArg(2, sy);
}

void SpriteCommand::ApplyCenter(SpriteObject& sprite, const Point& c) {
  if (sprite.gdiMode) {
    sprite.gdiSprite.SetCenter(c.x, c.y);
    return;
  }
  sprite.quad.SetCenter(static_cast<float>(c.x), static_cast<float>(c.y));
}

void SpriteCommand::SetCenter(SpriteObject& sprite) {
  ApplyCenter(sprite, Point(GetIntArg(1), GetIntArg(2)));
}

void SpriteCommand::SetCenterPoint(SpriteObject& sprite) {
  ApplyCenter(sprite, PointArgOrOrigin(*this, 1));
}

Point SpriteCommand::CenterOf(SpriteObject& sprite) {
  if (sprite.gdiMode) return sprite.gdiSprite.GetCenter();
  float cx = 0, cy = 0;
  sprite.quad.GetCenter(&cx, &cy);
  // The casts cut the fraction towards zero: a quad centre of 15.5 is read as 15, and -0.5 as 0.
  return Point(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
}

void SpriteCommand::GetCenter(SpriteObject& sprite) {
  SetPointArgs(1, CenterOf(sprite));
}

void SpriteCommand::GetCenterPoint(SpriteObject& sprite) {
  SetPointArg(1, CenterOf(sprite));
}

// The four corner-setting statements end here. `texel` chooses between the corner in the picture
// and the drawn corner; `byPoint` chooses between one Point in argument 2 and two numbers in
// arguments 2 and 3.
void SpriteCommand::SetVertex(SpriteObject& sprite, bool texel, bool byPoint) {
  const int32_t corner = GetIntArgInRange(1, 4, 0);
  const Point p = byPoint ? PointArgOrOrigin(*this, 2) : Point(GetIntArg(2), GetIntArg(3));
  if (!sprite.gdiMode) {
    const float fx = static_cast<float>(p.x), fy = static_cast<float>(p.y);
    (void)(texel ? sprite.quad.SetVertexTexel(corner, fx, fy)
                 : sprite.quad.SetVertexPosition(corner, fx, fy));
    return;
  }
  // In GDI mode a corner is only the meeting point of two rectangle edges, so setting it also
  // shifts the two neighbouring corners. With a source rectangle of 0, 0, 64, 32, moving corner 3
  // to (40, 20) leaves 0, 0, 40, 20.
  if (texel) {
    Rect source = sprite.gdiSprite.GetSourceRect();
    SetRectCorner(source, corner, p.x, p.y);
    sprite.gdiSprite.StoreSourceRect(source);
    return;
  }
  Rect size = sprite.gdiSprite.GetSizeRect();
  SetRectCorner(size, corner, p.x, p.y);
  // The changed size goes through SetSourceRect, the call ApplySourceRect uses too, while the
  // texel case above goes through StoreSourceRect.
  sprite.gdiSprite.SetSourceRect(size);
}

// The four corner-reading statements share this and differ in how they hand the result back. They
// write from argument 2 on, because argument 1 holds the corner.
Point SpriteCommand::GetVertex(SpriteObject& sprite, bool texel) {
  const int32_t corner = GetIntArgInRange(1, 4, 0);
  if (sprite.gdiMode) {
    return RectCorner(texel ? sprite.gdiSprite.GetSourceRect() : sprite.gdiSprite.GetSizeRect(),
                      corner);
  }
  // The quad's result is ignored, so these zeros reach the script when the quad writes nothing.
  // Otherwise the fraction is cut, as in CenterOf.
  float fx = 0, fy = 0;
  (void)(texel ? sprite.quad.GetVertexTexel(corner, &fx, &fy)
               : sprite.quad.GetVertexPosition(corner, &fx, &fy));
  return Point(static_cast<int32_t>(fx), static_cast<int32_t>(fy));
}

void SpriteCommand::SetVertexTexel(SpriteObject& sprite) {
  SetVertex(sprite, /*texel=*/true, /*byPoint=*/false);
}

void SpriteCommand::SetVertexPosition(SpriteObject& sprite) {
  SetVertex(sprite, /*texel=*/false, /*byPoint=*/false);
}

void SpriteCommand::SetVertexTexelPoint(SpriteObject& sprite) {
  SetVertex(sprite, /*texel=*/true, /*byPoint=*/true);
}

void SpriteCommand::SetVertexPositionPoint(SpriteObject& sprite) {
  SetVertex(sprite, /*texel=*/false, /*byPoint=*/true);
}

void SpriteCommand::GetVertexTexel(SpriteObject& sprite) {
  SetPointArgs(2, GetVertex(sprite, /*texel=*/true));
}

void SpriteCommand::GetVertexPosition(SpriteObject& sprite) {
  SetPointArgs(2, GetVertex(sprite, /*texel=*/false));
}

void SpriteCommand::GetVertexTexelPoint(SpriteObject& sprite) {
  SetPointArg(2, GetVertex(sprite, /*texel=*/true));
}

void SpriteCommand::GetVertexPositionPoint(SpriteObject& sprite) {
  SetPointArg(2, GetVertex(sprite, /*texel=*/false));
}
