#pragma once

#include <string>

#include "engine/debugger/VariableTree.h"

class ButtonObject;
class Sound;
class SpriteObject;

// The rows under the value row of a sprite, a sound or a button: what the object is at the
// moment the script stopped, made on the script thread. Every row is read-only except a
// button's "enable", which is bound to the button and edited in place like a Bool. `owner` is
// the variable's name.
class ObjectRows {
 public:
  // "name" (the file-name part of the picture's name), "anime", "total frame", "texture size"
  // and "image size" (with "width" and "height") and "pos" (with "x" and "y").
  static void BuildDebugTree(VariableRow& row, SpriteObject& sprite, const std::string& owner);
  // "name", "sampling rate", "bit rate" (bits per sample), "channel", "time" (the duration in
  // milliseconds) and "mode" ("loop", "play" or "stop").
  static void AddDetailRows(VariableRow& row, Sound& sound, const std::string& owner);
  // "num" (the number of buttons) and "object" with a "[ %d ]" row per button: "sprite" ("ok"
  // or "null"), "enable", "fixed" (the fixed frame), "on sound" and "click sound" (whether set)
  // and "pos" (with "x" and "y").
  static void BuildDebugTree(VariableRow& row, ButtonObject& buttons, const std::string& owner);
};
