#pragma once

namespace kvr::ui {

// The style's own icons that a window makes whether or not they are ever shown (the menu bar's
// button for menus that do not fit) are read from the style when they are first drawn instead:
// reading one loads every image format plugin of the toolkit, a cost a game would otherwise pay
// before its first statement. Every other part of the style is the toolkit's default. Call once,
// after the application is made and before the first window.
void DeferStandardIcons();

}  // namespace kvr::ui
