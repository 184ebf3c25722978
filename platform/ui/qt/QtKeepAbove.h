#pragma once

class QWidget;

namespace kvr::ui {

// Keeps a top-level window (shown or not yet) above the desktop's windows that are not kept
// above, or lets it go. A window manager is asked to (the window's "above" state; it may refuse).
// Without one the window is raised again whenever another window is mapped or raised over it,
// except windows that are themselves kept above (another program's) and the window's own dialogs,
// which stay over it. Window thread; does nothing more than the toolkit's flag off X.
void KeepAbove(QWidget& window, bool above);

// Whether the desktop keeps the window above the others now: the window manager's state of the
// window under one, this process's keeping without one. Window thread.
bool KeptAbove(const QWidget& window);

}  // namespace kvr::ui
