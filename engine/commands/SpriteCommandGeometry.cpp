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

Point RectCorner(const Rect& r, int32_t corner) {
  return Point(corner & 1 ? r.right : r.left, corner & 2 ? r.bottom : r.top);
}

}  // namespace

void SpriteCommand::SetVertex(int32_t corner, int32_t x, int32_t y, bool texel) {
  SpriteObject& sprite = *currentSprite;
  if (!sprite.gdiMode) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    (void)(texel ? sprite.quad.SetVertexTexel(corner, fx, fy)
                 : sprite.quad.SetVertexPosition(corner, fx, fy));
    return;
  }
  if (texel) {
    Rect source = sprite.gdiSprite.GetSourceRect();
    SetRectCorner(source, corner, x, y);
    sprite.gdiSprite.StoreSourceRect(source);
    return;
  }
  Rect size = sprite.gdiSprite.GetSizeRect();
  SetRectCorner(size, corner, x, y);
  sprite.gdiSprite.SetSourceRect(size);
}

void SpriteCommand::GetVertex(int32_t corner, bool texel, int32_t* x, int32_t* y) {
  SpriteObject& sprite = *currentSprite;
  if (sprite.gdiMode) {
    const Point p = RectCorner(
        texel ? sprite.gdiSprite.GetSourceRect() : sprite.gdiSprite.GetSizeRect(), corner);
    *x = p.x;
    *y = p.y;
    return;
  }
  float fx = 0, fy = 0;
  (void)(texel ? sprite.quad.GetVertexTexel(corner, &fx, &fy)
               : sprite.quad.GetVertexPosition(corner, &fx, &fy));
  *x = static_cast<int32_t>(fx);
  *y = static_cast<int32_t>(fy);
}

bool SpriteCommand::DispatchGeometry(int32_t opcode) {
  SpriteObject& sprite = *currentSprite;
  const bool gdi = sprite.gdiMode;
  const Point* pointArg1 = GetPointArg(1);
  const Point point1 = pointArg1 != nullptr ? *pointArg1 : Point();
  const Point* pointArg2 = GetPointArg(2);
  const Point point2 = pointArg2 != nullptr ? *pointArg2 : Point();
  int32_t x = 0, y = 0;
  switch (opcode) {
    case 0x11E:
      sprite.SetPosition(GetIntArg(1), GetIntArg(2));
      return true;
    case 0x143:
      sprite.SetPosition(point1.x, point1.y);
      return true;
    case 0x133:
      SetIntArg(1, sprite.GetX());
      SetIntArg(2, sprite.GetY());
      return true;
    case 0x14A:
      SetPointArg(1, Point(sprite.GetX(), sprite.GetY()));
      return true;
    case 0x11F:
    case 0x120: {
      const Rect* byRect = GetRectArg(1);
      const Rect r = opcode == 0x11F ? GetRectArgs(1) : (byRect ? *byRect : Rect());
      if (gdi) {
        sprite.gdiSprite.SetSourceRect(r);
      } else {
        (void)sprite.quad.SetSourceRect(r);
      }
      return true;
    }
    case 0x122:
      if (!gdi) sprite.quad.SetRotation(GetFloatArg(1));
      return true;
    case 0x131:
      Runtime().stateStack.current.resultFloat = gdi ? 0.0f : sprite.quad.GetRotation();
      return true;
    case 0x123:
      if (gdi) {
        sprite.gdiSprite.SetScale(GetFloatArg(1), GetFloatArg(2));
      } else {
        sprite.quad.SetScale(GetFloatArg(1), GetFloatArg(2));
      }
      return true;
    case 0x132: {
      float sx = 1, sy = 1;
      if (gdi) {
        sx = sprite.gdiSprite.GetScale().x;
        sy = sprite.gdiSprite.GetScale().y;
      } else {
        sprite.quad.GetScale(&sx, &sy);
      }
      SetFloatArg(1, sx);
      SetFloatArg(2, sy);
      return true;
    }
    case 0x12F:
    case 0x148: {
      const Point c = opcode == 0x12F ? Point(GetIntArg(1), GetIntArg(2)) : point1;
      if (gdi) {
        sprite.gdiSprite.SetCenter(c.x, c.y);
      } else {
        sprite.quad.SetCenter(static_cast<float>(c.x), static_cast<float>(c.y));
      }
      return true;
    }
    case 0x130:
    case 0x149: {
      Point c;
      if (gdi) {
        c = sprite.gdiSprite.GetCenter();
      } else {
        float cx = 0, cy = 0;
        sprite.quad.GetCenter(&cx, &cy);
        c = Point(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
      }
      if (opcode == 0x149) {
        SetPointArg(1, c);
      } else {
        SetIntArg(1, c.x);
        SetIntArg(2, c.y);
      }
      return true;
    }
    case 0x124:
    case 0x125:
      SetVertex(GetIntArgInRange(1, 4, 0), GetIntArg(2), GetIntArg(3), opcode == 0x124);
      return true;
    case 0x144:
    case 0x145:
      SetVertex(GetIntArgInRange(1, 4, 0), point2.x, point2.y, opcode == 0x144);
      return true;
    case 0x12D:
    case 0x12E:
      GetVertex(GetIntArgInRange(1, 4, 0), opcode == 0x12D, &x, &y);
      SetIntArg(2, x);
      SetIntArg(3, y);
      return true;
    case 0x146:
    case 0x147:
      GetVertex(GetIntArgInRange(1, 4, 0), opcode == 0x146, &x, &y);
      SetPointArg(2, Point(x, y));
      return true;
    default:
      return false;
  }
}
