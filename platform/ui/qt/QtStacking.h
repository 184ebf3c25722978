#pragma once

#include <vector>

class QWidget;

namespace kvr::ui {

// Puts a top-level window directly under another on the desktop; every other window keeps its
// place, other programs' among them. `ours` are the process's top-level windows. Without a window
// manager the X server does it; under one, restack requests do it (see the definition for
// managers that take a request's sibling as absent). Where the platform is not X, the window is
// raised and the other raised over it. False when the other window is not on the desktop (hidden).
bool StackWindowUnder(QWidget& window, QWidget& above, const std::vector<QWidget*>& ours);

// The shown ones of the top-level windows as the desktop stacks them, bottom first (their frames,
// under a window manager); empty where the platform is not X. Window thread.
std::vector<QWidget*> StackedBottomFirst(const std::vector<QWidget*>& windows);

}  // namespace kvr::ui
