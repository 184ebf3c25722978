#pragma once

#include <vector>

class QWidget;

namespace kvr::ui {

// Puts a top-level window just under another on the desktop; `ours` are the process's top-level
// windows, whose order among themselves stays as it was. Without a window manager the X server
// does it; under one, whose requests to go under a given sibling are not all honoured, the window
// is lowered and then each of ours that lay under the other window after it. Where the platform is
// not X, the window is raised and the other raised over it. False when the other window is not
// on the desktop (hidden).
bool StackWindowUnder(QWidget& window, QWidget& above, const std::vector<QWidget*>& ours);

// The shown ones of the top-level windows as the desktop stacks them, bottom first (their frames,
// under a window manager); empty where the platform is not X. Window thread.
std::vector<QWidget*> StackedBottomFirst(const std::vector<QWidget*>& windows);

}  // namespace kvr::ui
