/*
 * Tells whether a sprite can be drawn from and how large its picture is, asking for the owner's
 * lifetime before following a pointer, so that a watched element that is gone reads as unusable
 * and of size 0.
 */
#include "pmx47/graphics/cEffect/EffectSprite.h"

#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/Texture.h"

bool EffectSprite::IsUsable() const {
  return Alive() && quad != nullptr && !quad->IsDetached() && texture != nullptr &&
         !texture->IsEmpty();
}

float EffectSprite::ImageWidth() const {
  return Picture() != nullptr ? static_cast<float>(texture->imageInfo.width) : 0.0f;
}

float EffectSprite::ImageHeight() const {
  return Picture() != nullptr ? static_cast<float>(texture->imageInfo.height) : 0.0f;
}

float EffectSprite::LevelWidth() const {
  return Picture() != nullptr ? static_cast<float>(texture->levelDesc.width) : 0.0f;
}

float EffectSprite::LevelHeight() const {
  return Picture() != nullptr ? static_cast<float>(texture->levelDesc.height) : 0.0f;
}
