#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <set>

#include "platform/ui/UiTypes.h"

namespace kvr::ui {

class WindowSystem;

// The widgets of the windows below the top-level ones: the controls and dialogs. Each follows
// its window (place, size, visibility, enabled state, text) and its control's content; the
// children of the main window are placed over the game picture, scaled with it. A control's
// content changes are gathered and shown once the window thread is back in its loop. Window
// thread only.
class QtChildWindows {
 public:
  // `contentOf` gives the client view of a top-level window the host shows itself (null for
  // others).
  QtChildWindows(WindowSystem& system, std::function<QWidget*(Hwnd)> contentOf);

  // Each answers whether the window is one of those this class shows.
  bool Created(Hwnd window);
  bool Destroyed(Hwnd window);
  bool Changed(Hwnd window);
  void ContentChanged(Hwnd window);
  bool Focus(Hwnd window);
  QWidget* WidgetOf(Hwnd window) const;
  // Places the children of a top-level window again (its view was resized).
  void PlaceChildrenOf(Hwnd topWindow);
  // Shows the gathered content changes now.
  void Flush();

 private:
  QWidget* ContentOf(Hwnd window) const;
  // Shows a control's gathered content changes at once (before it is shown or focused).
  void ShowContentNow(Hwnd window);
  void Place(Hwnd window);
  void ShowFont(Hwnd window, QWidget& widget);

  WindowSystem& system_;
  std::function<QWidget*(Hwnd)> contentOf_;
  std::map<Hwnd, QPointer<QWidget>> widgets_;
  std::set<Hwnd> dirty_;
  std::map<Hwnd, uintptr_t> shownFonts_;  // the font each widget shows (none: the desktop's)
  bool flushQueued_ = false;
  QObject guard_;  // ends a queued flush with this object
};

}  // namespace kvr::ui
