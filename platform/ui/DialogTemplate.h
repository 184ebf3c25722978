#pragma once

#include <cstdint>
#include <span>

namespace kvr::ui {

// One control of a dialog template. Positions and sizes are in dialog units; texts are UTF-8
// in the source and become Shift-JIS when the dialog is built. Every item is a visible child.
struct DialogItemTemplate {
  const char* className;
  const char* text;
  int32_t id;
  int16_t x, y, width, height;
  uint32_t style = 0;
  uint32_t exStyle = 0;
};

// A dialog template: the dialog's own box and its controls, found by id.
struct DialogTemplate {
  int32_t id;
  const char* caption;
  int16_t x, y, width, height;
  uint32_t style;
  const char* font;
  int16_t pointSize;
  std::span<const DialogItemTemplate> items;
};

// Pixels of dialog units: the dialog font's average character is 6 by 12 pixels, a quarter of
// its width and an eighth of its height being one unit each way.
constexpr int32_t DialogUnitsToPixelsX(int32_t units) {
  return units * 6 / 4;
}
constexpr int32_t DialogUnitsToPixelsY(int32_t units) {
  return units * 12 / 8;
}

// The templates of the program's resources. Installed once at start-up (later installs add
// their templates and replace those with the same id); any thread.
void InstallDialogTemplates(std::span<const DialogTemplate> templates);
const DialogTemplate* FindDialogTemplate(int32_t id);

}  // namespace kvr::ui
