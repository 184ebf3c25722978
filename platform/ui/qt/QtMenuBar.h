#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowSystem.h"

class QAction;
class QMenu;
class QMenuBar;

namespace kvr::ui {

// Fills a Qt menu with the items of a menu of the window system, its sub-menus as sub-menus;
// `command` is called for each command item made, to tie it to its id. The items show their
// texts, with "&" marking the access key and a tab before the key name, as the system's menus
// do.
using MenuCommandMaker = std::function<void(QAction*, const MenuItemInfo&)>;
void FillQtMenu(QMenu* target, const WindowSystem& system, Hmenu source,
                const MenuCommandMaker& command);

// Menu bars and menus show their texts in the stand-in for the system's Japanese interface face,
// as the system's own menus do. Once, after the application object is made.
void ShowMenusInTheInterfaceFace();

// The menu bar of a window (a top-level window or a dialog): shows the window's menu, its
// pop-ups along the bar with their access keys (Alt and the marked letter opens one); a
// right-justified item and those after it at the bar's right end. A pop-up
// reads its items when it opens, so check marks and grayed items are always the menu's own; the
// bar is built again when its own items change. A chosen item is posted to the window as
// WM_COMMAND; opening and leaving a pop-up tell the window as the system's menus do
// (WM_INITMENU, WM_MENUSELECT). Window thread only.
class QtMenuBar : public QObject {
 public:
  QtMenuBar(WindowSystem& system, Hwnd window, QMenuBar* bar);

  // Shows the window's menu as it is now; the bar is hidden when the window has none.
  void Sync();
  bool Shown() const { return menu_ != 0; }

 private:
  bool SameItems(const std::vector<MenuItemInfo>& items) const;
  void Build(Hmenu menu, const std::vector<MenuItemInfo>& items);
  void AddBarItem(QMenuBar* target, const MenuItemInfo& item);
  QMenuBar* RightBar();
  void AddCommand(QAction* action, const MenuItemInfo& item);

  WindowSystem& system_;
  Hwnd window_;
  QMenuBar* bar_;
  QMenuBar* right_ = nullptr;  // the right-justified items, made when there are any
  Hmenu menu_ = 0;
  std::vector<MenuItemInfo> items_;
};

}  // namespace kvr::ui
