#pragma once

#include <memory>

class Sprite;
class Texture;

// What an effect uses of a script's sprite: its quad and its picture, with the lifetime of the
// element that holds them, which expires when the element is destroyed. A reset or a reload keeps
// both objects, so an effect that keeps a sprite between statements (the particle slots) follows
// the picture the sprite holds now, and checks the lifetime before every use.
struct EffectSprite {
  Sprite* quad = nullptr;
  Texture* texture = nullptr;
  std::weak_ptr<const void> life;
  bool watched = false;  // false for pictures without an owner to watch (tests)

  // Alive and with a picture bound to the device.
  bool IsUsable() const;
  // The quad while the owner lives, else null.
  Sprite* Quad() const { return Alive() ? quad : nullptr; }
  Texture* Picture() const { return Alive() ? texture : nullptr; }
  bool Alive() const { return !watched || !life.expired(); }
  // Image and level size of the picture; 0 without one.
  float ImageWidth() const;
  float ImageHeight() const;
  float LevelWidth() const;
  float LevelHeight() const;
};
