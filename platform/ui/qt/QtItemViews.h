#pragma once

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/ui/ControlTypes.h"
#include "platform/ui/qt/QtControls.h"

namespace kvr::ui {

class WindowSystem;
class TreeModel;
class ListModel;
class HeaderModel;

// The items of a tree control as Qt reads them: index rows are positions among siblings, the
// internal id the item's handle. Sibling lists are cached until the tree's layout changes.
class QtRowHeights;

class QtTreeAdapter : public QAbstractItemModel {
 public:
  QtTreeAdapter(WindowSystem& system, Hwnd window, QObject* parent);

  TreeModel* Model() const;
  // Forgets the cached layout (the tree's items were added, removed or reordered).
  void Reset();
  QModelIndex IndexOf(TreeHandle item) const;

  QModelIndex index(int row, int column, const QModelIndex& parent) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const std::vector<TreeHandle>& Children(TreeHandle parent) const;

  WindowSystem& system_;
  Hwnd window_;
  mutable std::unordered_map<TreeHandle, std::vector<TreeHandle>> children_;
  mutable std::unordered_map<TreeHandle, int> rows_;
};

// A tree control: the view shows the model's items, scrolled a whole row at a time so that the
// model's first visible row is the view's, and tells the model where it draws the rows. After
// each paint the window's procedure gets WM_PAINT with a context over a transparent picture of
// the control, and what it draws there is drawn over the tree (an owner's painting).
class QtTreeControl : public QTreeView, public QtWindowWidget {
 public:
  QtTreeControl(WindowSystem& system, Hwnd window, QWidget* parent);
  QWidget* Widget() override { return this; }
  void SyncContent() override;
  void SyncWindow() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void updateGeometries() override;

 private:
  void SyncState();
  // Scrolls to the model's first visible row.
  void ShowTop();
  // Tells the model which rows the user sees and where they are drawn.
  void ReportView();
  // The window's own painting over the tree.
  void PaintOver();

  QtTreeAdapter* adapter_;
  QtRowHeights* rowHeights_;
  uint64_t shownLayout_ = ~uint64_t{0};
  bool syncing_ = false;
};

// The rows of a list control in report form as a table.
class QtListAdapter : public QAbstractTableModel {
 public:
  QtListAdapter(WindowSystem& system, Hwnd window, QObject* parent);

  ListModel* Model() const;
  void Reset();
  // Every cell may have changed (the rows did not).
  void Refresh();
  // Rows `first` to `last` were added at the end.
  void Appended(int first, int last);

  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  WindowSystem& system_;
  Hwnd window_;
};

class QtListControl : public QTableView, public QtWindowWidget {
 public:
  QtListControl(WindowSystem& system, Hwnd window, QWidget* parent);
  QWidget* Widget() override { return this; }
  void SyncContent() override;
  void SyncWindow() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The header and the scroll bars take their places here.
  void updateGeometries() override;

 private:
  void SyncRows(const ListModel& model);
  bool ShowsModel() const;
  // Scrolls to the model's top row (the window system's scrolls and EnsureVisible).
  void ShowTop();
  void SyncSelection();
  void ReportSelection();
  // Tells the model which rows the user sees, so that its top row and page follow scrolling.
  void ReportView();
  // Tells the model where the rows are drawn, so that its rectangles are those on screen.
  void ReportPlace();

  QtListAdapter* adapter_;
  uint64_t shownLayout_ = ~uint64_t{0};
  uint64_t shownReshape_ = ~uint64_t{0};
  int shownRows_ = 0;
  bool syncing_ = false;
};

// The items of a header control as the sections of a horizontal header.
class QtHeaderAdapter : public QAbstractTableModel {
 public:
  QtHeaderAdapter(WindowSystem& system, Hwnd window, QObject* parent);
  void Reset();
  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  WindowSystem& system_;
  Hwnd window_;
};

class QtHeaderControl : public QHeaderView, public QtWindowWidget {
 public:
  QtHeaderControl(WindowSystem& system, Hwnd window, QWidget* parent);
  QWidget* Widget() override { return this; }
  void SyncContent() override;

 private:
  QtHeaderAdapter* adapter_;
  bool syncing_ = false;
};

}  // namespace kvr::ui
