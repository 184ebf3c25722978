#pragma once

#include <memory>

class Sprite;
class Texture;

// What an effect uses of a script's sprite: its quad and its picture, with the owner's life
// token, which expires when the script resets or destroys the sprite. The effects that keep a
// sprite between statements (the particle slots) check it before every use.
struct EffectSprite {
  Sprite* quad = nullptr;
  Texture* texture = nullptr;
  std::weak_ptr<void> life;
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
