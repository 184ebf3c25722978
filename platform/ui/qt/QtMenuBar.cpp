#include "platform/ui/qt/QtMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QMenuBar>

#include "platform/gdi/FreeTypeRasterizer.h"
#include "platform/ui/qt/QtText.h"

namespace kvr::ui {

namespace {

// Sub-menus deeper than this are not shown (a menu that holds itself would never end).
constexpr int kMaxDepth = 8;

void FillItems(QMenu* target, const WindowSystem& system, Hmenu source, int depth,
               const MenuCommandMaker& command) {
  for (const MenuItemInfo& item : system.MenuItems(source)) {
    if (item.separator) {
      target->addSeparator();
    } else if (item.subMenu != 0 && depth < kMaxDepth) {
      QMenu* sub = target->addMenu(FromSjis(item.text));
      sub->setEnabled(!item.grayed);
      FillItems(sub, system, item.subMenu, depth + 1, command);
    } else {
      QAction* action = target->addAction(FromSjis(item.text));
      action->setEnabled(!item.grayed);
      action->setCheckable(item.checked);
      action->setChecked(item.checked);
      command(action, item);
    }
  }
}

}  // namespace

void FillQtMenu(QMenu* target, const WindowSystem& system, Hmenu source,
                const MenuCommandMaker& command) {
  FillItems(target, system, source, 0, command);
}

void ShowMenusInTheInterfaceFace() {
  // The face has every character of the engine's menus. The toolkit's default face has none of
  // their Japanese ones: laying out the first bar would then search the installed fonts for faces
  // to fill in with, a third of the work of the window's first appearance.
  const QString family = QString::fromStdString(gdi::FreeTypeRasterizer::FamilyOf("MS UI Gothic"));
  for (const char* kind : {"QMenuBar", "QMenu"}) {
    QFont font = QApplication::font(kind);
    font.setFamilies({family});
    QApplication::setFont(font, kind);
  }
}

QtMenuBar::QtMenuBar(WindowSystem& system, Hwnd window, QMenuBar* bar)
    : QObject(bar), system_(system), window_(window), bar_(bar) {
  bar_->setVisible(false);  // until the window has a menu
}

void QtMenuBar::Sync() {
  const Hmenu menu = system_.GetMenu(window_);
  const auto items = menu == 0 ? std::vector<MenuItemInfo>() : system_.MenuItems(menu);
  if (menu != menu_ || !SameItems(items)) Build(menu, items);
}

bool QtMenuBar::SameItems(const std::vector<MenuItemInfo>& items) const {
  if (items.size() != items_.size()) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItemInfo& a = items[i];
    const MenuItemInfo& b = items_[i];
    if (a.text != b.text || a.id != b.id || a.checked != b.checked || a.grayed != b.grayed ||
        a.subMenu != b.subMenu || a.separator != b.separator || a.rightJustify != b.rightJustify) {
      return false;
    }
  }
  return true;
}

void QtMenuBar::AddCommand(QAction* action, const MenuItemInfo& item) {
  const uint32_t id = item.id;
  connect(action, &QAction::triggered, this,
          [this, id] { system_.PostMessage(window_, WM_COMMAND, id, 0); });
  connect(action, &QAction::hovered, this,
          [this, id] { system_.PostMessage(window_, WM_MENUSELECT, id, 1); });
}

void QtMenuBar::Build(Hmenu menu, const std::vector<MenuItemInfo>& items) {
  bar_->clear();
  if (right_ != nullptr) right_->clear();
  menu_ = menu;
  items_ = items;
  // A right-justified item and the items after it stand at the bar's right end: they go on a
  // second bar in the first one's right corner.
  QMenuBar* target = bar_;
  for (const MenuItemInfo& item : items) {
    if (item.rightJustify && target == bar_) target = RightBar();
    AddBarItem(target, item);
  }
  if (right_ != nullptr) right_->setVisible(target == right_);
  bar_->setVisible(menu != 0);
}

QMenuBar* QtMenuBar::RightBar() {
  if (right_ == nullptr) {
    right_ = new QMenuBar(bar_);
    bar_->setCornerWidget(right_, Qt::TopRightCorner);
  }
  return right_;
}

void QtMenuBar::AddBarItem(QMenuBar* target, const MenuItemInfo& item) {
  const MenuCommandMaker command = [this](QAction* action, const MenuItemInfo& made) {
    AddCommand(action, made);
  };
  if (item.subMenu != 0) {
    QMenu* sub = target->addMenu(FromSjis(item.text));
    sub->setEnabled(!item.grayed);
    const Hmenu source = item.subMenu;
    connect(sub, &QMenu::aboutToShow, this, [this, sub, source, command] {
      sub->clear();
      FillQtMenu(sub, system_, source, command);
      system_.PostMessage(window_, WM_INITMENU, 0, 0);
      system_.PostMessage(window_, WM_MENUSELECT, 0, 1);
    });
    connect(sub, &QMenu::aboutToHide, this,
            [this] { system_.PostMessage(window_, WM_MENUSELECT, uintptr_t{0xFFFF} << 16, 0); });
  } else if (!item.separator) {
    QAction* action = target->addAction(FromSjis(item.text));
    action->setEnabled(!item.grayed);
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    AddCommand(action, item);
  }
}

}  // namespace kvr::ui
