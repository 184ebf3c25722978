/*
 * A tree, a list and a header view show control models that the window system keeps. An adapter
 * for each view reads its model whenever Qt asks, and the view hands the user's actions back
 * through the model's FromWidget calls. SyncContent goes the other way and sets syncing_ while it
 * changes the view, so that the signals this causes are not reported as the user's. The tree and
 * the list also compare the model's layout stamp with the one last shown: while they differ, the
 * view's top row means nothing to the model and is not reported.
 */
#include "platform/ui/qt/QtItemViews.h"

#include <QColor>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/controls/HeaderModel.h"
#include "platform/ui/controls/ListModel.h"
#include "platform/ui/controls/TreeModel.h"
#include "platform/ui/qt/QtControlInput.h"
#include "platform/ui/qt/QtText.h"

namespace kvr::ui {

namespace {

constexpr uint32_t kCheckedImage = 2;

Qt::CheckState CheckOf(uint32_t state) {
  // The image number sits in the bits from 12 up: 0x2000 gives 2, checked; 0x1000 gives 1 and 0
  // gives 0, both unchecked.
  return (state >> 12) == kCheckedImage ? Qt::Checked : Qt::Unchecked;
}

}  // namespace

// ---- Tree ------------------------------------------------------------------------------------

// Rows of the height the tree's model asks for (TVM_SETITEMHEIGHT), else of the style's.
class QtRowHeights : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (height > 0) size.setHeight(height);
    return size;
  }
  // Set by the tree's SyncContent before it resets the adapter, so that the new rows are measured
  // with it; 0 leaves the style's height.
  int height = 0;
};

QtTreeAdapter::QtTreeAdapter(WindowSystem& system, Hwnd window, QObject* parent)
    : QAbstractItemModel(parent), system_(system), window_(window) {}

// Looked up on each call instead of being kept, so a pointer from an earlier call is not relied
// on. The result can be null.
TreeModel* QtTreeAdapter::Model() const {
  return system_.State<TreeModel>(window_);
}

// The caches hold for one layout of the model, so they are dropped together with Qt's indexes. The
// view forgets its expanded items with the reset, and SyncState opens them again.
void QtTreeAdapter::Reset() {
  beginResetModel();
  children_.clear();
  rows_.clear();
  endResetModel();
}

// Builds the child list of one parent on first request and keeps it until Reset; handle 0 stands
// for the level above the roots. With roots 5 and then 9, children_[0] becomes {5, 9}, rows_[5] is
// 0 and rows_[9] is 1. A change of the model's structure is not seen here before the next Reset.
const std::vector<TreeHandle>& QtTreeAdapter::Children(TreeHandle parent) const {
  auto [it, added] = children_.try_emplace(parent);
  if (!added) return it->second;
  const TreeModel* model = Model();
  if (model == nullptr) return it->second;
  TreeHandle at = parent == 0 ? model->FirstRoot() : model->Find(parent)->firstChild;
  for (int row = 0; at != 0; at = model->Find(at)->next, ++row) {
    it->second.push_back(at);
    rows_[at] = row;
  }
  return it->second;
}

QModelIndex QtTreeAdapter::IndexOf(TreeHandle item) const {
  const TreeModel* model = Model();
  const TreeModel::Node* node = model != nullptr ? model->Find(item) : nullptr;
  if (node == nullptr) return {};
  // Called for its side effect: it fills rows_ for the item and its siblings, which the next line
  // reads.
  Children(node->parent);
  // The internal id of an index is the item's handle, so the other methods find the node without
  // going through rows and parents.
  return createIndex(rows_[item], 0, static_cast<quintptr>(item));
}

QModelIndex QtTreeAdapter::index(int row, int column, const QModelIndex& parent) const {
  const std::vector<TreeHandle>& kids = Children(parent.isValid() ? parent.internalId() : 0);
  if (column != 0 || row < 0 || static_cast<size_t>(row) >= kids.size()) return {};
  return createIndex(row, 0, static_cast<quintptr>(kids[static_cast<size_t>(row)]));
}

QModelIndex QtTreeAdapter::parent(const QModelIndex& child) const {
  const TreeModel* model = Model();
  const TreeModel::Node* node = model != nullptr ? model->Find(child.internalId()) : nullptr;
  // Roots have parent handle 0 and give an invalid index, which is how Qt knows the top level.
  if (node == nullptr || node->parent == 0) return {};
  return IndexOf(node->parent);
}

int QtTreeAdapter::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only the first column has children.
  if (parent.column() > 0) return 0;
  return static_cast<int>(Children(parent.isValid() ? parent.internalId() : 0).size());
}

int QtTreeAdapter::columnCount(const QModelIndex&) const {
  return 1;
}

QVariant QtTreeAdapter::data(const QModelIndex& index, int role) const {
  const TreeModel* model = Model();
  const TreeModel::Node* node = model != nullptr ? model->Find(index.internalId()) : nullptr;
  if (node == nullptr) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return FromSjis(node->text);
  // Without the style no value is returned for this role, and Qt then draws no check box.
  if (role == Qt::CheckStateRole && (system_.GetStyle(window_) & TVS_CHECKBOXES) != 0) {
    return CheckOf(node->state);
  }
  return {};
}

bool QtTreeAdapter::setData(const QModelIndex& index, const QVariant& value, int role) {
  TreeModel* model = Model();
  if (model == nullptr) return false;
  if (role == Qt::CheckStateRole) {
    model->CheckFromWidget(index.internalId(), value.toInt() == Qt::Checked);
    return true;
  }
  // A text is taken only for the item whose label the model has open; text for any other item is
  // refused and changes nothing.
  if (role != Qt::EditRole || model->Editing() != index.internalId()) return false;
  const std::string text = ToSjis(value.toString());
  model->EndEditFromWidget(&text);
  return true;
}

Qt::ItemFlags QtTreeAdapter::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const uint32_t style = system_.GetStyle(window_);
  if ((style & TVS_CHECKBOXES) != 0) flags |= Qt::ItemIsUserCheckable;
  const TreeModel* model = Model();
  // An item can be edited just while the model has its label open. As the view has no edit
  // triggers of its own, an editor opens through SyncState and not by a click or key in the view.
  if (model != nullptr && model->Editing() == index.internalId()) flags |= Qt::ItemIsEditable;
  return flags;
}

QtTreeControl::QtTreeControl(WindowSystem& system, Hwnd window, QWidget* parent)
    : QTreeView(parent),
      QtWindowWidget(system, window),
      adapter_(new QtTreeAdapter(system, window, this)),
      rowHeights_(new QtRowHeights(this)) {
  setModel(adapter_);
  setItemDelegate(rowHeights_);
  setHeaderHidden(true);
  // Qt measures one row and uses its height for all, which fits a model with a single item height.
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setRootIsDecorated((system.GetStyle(window) & TVS_LINESATROOT) != 0);
  // The scroll bar counts rows: the first row shown is always a whole one.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  auto* input = new QtControlInput(system, window, this);
  input->Watch(viewport());
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ReportView(); });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { ReportView(); });
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (auto* model = adapter_->Model(); model != nullptr && !syncing_) {
      model->ExpandFromWidget(index.internalId(), true);
    }
  });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (auto* model = adapter_->Model(); model != nullptr && !syncing_) {
      model->ExpandFromWidget(index.internalId(), false);
    }
  });
  // setModel made this selection model, so the connection must come after it; another setModel
  // call would leave it on the old one.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (auto* model = adapter_->Model(); model != nullptr && !syncing_) {
              // An invalid index has the internal id 0, so a tree left without a current item
              // reports handle 0.
              model->SelectFromWidget(current.internalId());
            }
          });
  // No test of syncing_ is needed, because clicks come from the mouse and not from a sync. The
  // press has already changed the current item, so the model has heard of the selection before the
  // click.
  connect(this, &QTreeView::clicked, this, [this] {
    if (auto* model = adapter_->Model()) model->ClickFromWidget(NM_CLICK);
  });
  connect(this, &QTreeView::doubleClicked, this, [this] {
    if (auto* model = adapter_->Model()) model->ClickFromWidget(NM_DBLCLK);
  });
  SyncWindow();
  SyncContent();
}

void QtTreeControl::SyncWindow() {
  const bool noScroll = (system_.GetStyle(window_) & TVS_NOHSCROLL) != 0;
  setHorizontalScrollBarPolicy(noScroll ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void QtTreeControl::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  ReportView();
}

void QtTreeControl::showEvent(QShowEvent* event) {
  QTreeView::showEvent(event);
  // The model's top row is put in place before the view reports; the other way round, the report
  // would replace it with wherever the widget stood.
  ShowTop();
  ReportView();
}

void QtTreeControl::updateGeometries() {
  QTreeView::updateGeometries();
  // ShowTop also comes through here, with syncing_ set, and the report then does nothing.
  ReportView();
}

void QtTreeControl::ShowTop() {
  const TreeModel* model = adapter_->Model();
  if (model == nullptr || model->Layout() != shownLayout_) return;
  const QModelIndex top = adapter_->IndexOf(model->Top());
  // Nothing moves when the row is already at the top, so an ordinary sync does not disturb the
  // scroll position.
  if (!top.isValid() || indexAt(QPoint(0, 0)) == top) return;
  // The former value is put back at the end instead of false, so a call made during a sync does
  // not end that sync's protection.
  const bool syncing = std::exchange(syncing_, true);
  // Brings the scroll bar's range up to date first, as scrollTo cannot go beyond it.
  updateGeometries();
  scrollTo(top, QAbstractItemView::PositionAtTop);
  syncing_ = syncing;
}

// Only a view that shows the model's items as they are can say where they are.
void QtTreeControl::ReportView() {
  TreeModel* model = adapter_->Model();
  if (model == nullptr || syncing_ || model->Layout() != shownLayout_) return;
  const QModelIndex top = indexAt(QPoint(0, 0));
  const QRect first = top.isValid() ? visualRect(top) : QRect();
  TreeModel::RowsPlace place;
  place.indent = indentation();
  // Positions are relative to the control, not to the viewport. With the viewport at x 1, an
  // indentation of 20, decorated roots and a horizontal scroll of 5, the text starts at 1 + 20 - 5
  // = 16.
  place.textLeft = viewport()->x() + (rootIsDecorated() ? indentation() : 0) - horizontalOffset();
  place.top = viewport()->y() + (top.isValid() ? first.top() : 0);
  // An empty tree has no row to measure, so the place keeps its initial row height.
  if (top.isValid() && first.height() > 0) place.rowHeight = first.height();
  model->PlaceFromWidget(place);
  // The division drops a row that is cut off: a viewport 100 high with rows of 16 counts 6 rows.
  const int rows = place.rowHeight > 0 ? viewport()->height() / place.rowHeight : 0;
  model->ScrollFromWidget(top.isValid() ? static_cast<TreeHandle>(top.internalId()) : 0, rows);
}

void QtTreeControl::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  // After the tree's own painting, so that the picture lies over the rows.
  PaintOver();
}

// The picture covers the whole control (the window's client area), the rows where the model
// says they are; the part over the rows is drawn.
void QtTreeControl::PaintOver() {
  // Qt has drawn the rows by now; if the picture cannot be made, they stay as they are.
  std::unique_ptr<gdi::Dib> picture = gdi::Dib::Create(width(), height(), 32);
  if (picture == nullptr) return;
  gdi::DeviceContext dc(picture.get());
  (void)system_.SendMessage(window_, WM_PAINT, reinterpret_cast<uintptr_t>(&dc), 0);
  QImage image(picture->Width(), picture->Height(), QImage::Format_ARGB32);
  for (int32_t y = 0; y < picture->Height(); ++y) {
    // Copied row by row, 4 bytes a pixel, so neither side depends on how the other lays out its
    // rows in memory. The target format has alpha: pixels with alpha 0 let the rows show through.
    std::memcpy(image.scanLine(y), picture->Row(y), static_cast<size_t>(picture->Width()) * 4);
  }
  QPainter painter(viewport());
  // The picture starts at the control's corner and the painter at the viewport's: with the
  // viewport at (1, 1) the picture is drawn at (-1, -1), and the two line up.
  painter.drawImage(-viewport()->pos(), image);
}

// Expanded items, the selection and an open label editor as the model has them.
void QtTreeControl::SyncState() {
  const TreeModel* model = adapter_->Model();
  if (model == nullptr) return;
  // Walks without recursion. With A open over B and C, and D after A, the order is A, B, C; C has
  // no next item, so the walk climbs to A and goes on to D. D has neither a next item nor a
  // parent, which makes the handle 0 and ends the loop.
  for (TreeHandle at = model->FirstRoot(); at != 0;) {
    const TreeModel::Node* node = model->Find(at);
    const bool open = (node->state & TVIS_EXPANDED) != 0;
    if (open != isExpanded(adapter_->IndexOf(at))) setExpanded(adapter_->IndexOf(at), open);
    // Depth first through the expanded items only.
    if (open && node->firstChild != 0) {
      at = node->firstChild;
      continue;
    }
    while (at != 0 && model->Find(at)->next == 0) at = model->Find(at)->parent;
    if (at != 0) at = model->Find(at)->next;
  }
  const QModelIndex caret = adapter_->IndexOf(model->Caret());
  if (caret != currentIndex()) {
    selectionModel()->setCurrentIndex(caret, QItemSelectionModel::ClearAndSelect);
  }
  // An editor that is already open is left alone, so a sync in the middle of typing does not start
  // it again.
  if (model->Editing() != 0 && state() != QAbstractItemView::EditingState) {
    edit(adapter_->IndexOf(model->Editing()));
  }
}

void QtTreeControl::SyncContent() {
  const TreeModel* model = adapter_->Model();
  // A sync that is set off by another one returns here; the outer one finishes the work.
  if (model == nullptr || syncing_) return;
  syncing_ = true;
  if (model->Layout() != shownLayout_) {
    // The stamp is stored before ShowTop and ReportView run, since both give up while it differs
    // from the model's.
    shownLayout_ = model->Layout();
    rowHeights_->height = model->ItemHeight();
    adapter_->Reset();
  }
  SyncState();
  // With an unchanged layout a repaint is enough, because the adapter keeps no texts or states and
  // reads them from the model as it paints.
  viewport()->update();
  // Cleared before the last two calls: ReportView says nothing while it is set.
  syncing_ = false;
  ShowTop();
  ReportView();
}

// ---- List ------------------------------------------------------------------------------------

QtListAdapter::QtListAdapter(WindowSystem& system, Hwnd window, QObject* parent)
    : QAbstractTableModel(parent), system_(system), window_(window) {}

ListModel* QtListAdapter::Model() const {
  return system_.State<ListModel>(window_);
}

void QtListAdapter::Reset() {
  beginResetModel();
  endResetModel();
}

void QtListAdapter::Appended(int first, int last) {
  beginInsertRows({}, first, last);
  endInsertRows();
}

void QtListAdapter::Refresh() {
  // An empty list has no first or last cell to name in the signal.
  if (rowCount({}) == 0) return;
  emit dataChanged(index(0, 0), index(rowCount({}) - 1, columnCount({}) - 1));
}

int QtListAdapter::rowCount(const QModelIndex& parent) const {
  const ListModel* model = Model();
  return parent.isValid() || model == nullptr ? 0 : static_cast<int>(model->Rows().size());
}

int QtListAdapter::columnCount(const QModelIndex& parent) const {
  const ListModel* model = Model();
  if (parent.isValid() || model == nullptr) return 0;
  // A model without columns still gets one, as rows without a column would have no cell to show.
  return std::max(1, static_cast<int>(model->Columns().size()));
}

QVariant QtListAdapter::data(const QModelIndex& index, int role) const {
  ListModel* model = Model();
  if (model == nullptr) return {};
  const auto row = static_cast<size_t>(index.row());
  if (role == Qt::DisplayRole)
    return FromSjis(model->Cell(row, static_cast<size_t>(index.column())));
  if (role == Qt::ForegroundRole || role == Qt::BackgroundRole) {
    uint32_t text = kDefaultColor;
    uint32_t back = kDefaultColor;
    if (!model->RowColors(row, text, back)) return {};
    const uint32_t color = role == Qt::ForegroundRole ? text : back;
    // Text and background are judged apart: a row may set one and leave the other to the palette.
    if (color == kDefaultColor) return {};
    // Red is in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  }
  if (role == Qt::CheckStateRole && index.column() == 0 &&
      (model->ExStyle() & LVS_EX_CHECKBOXES) != 0 && row < model->Rows().size()) {
    return CheckOf(model->Rows()[row].state);
  }
  return {};
}

bool QtListAdapter::setData(const QModelIndex& index, const QVariant& value, int role) {
  ListModel* model = Model();
  if (model == nullptr || role != Qt::CheckStateRole) return false;
  model->CheckFromWidget(index.row(), value.toInt() == Qt::Checked);
  return true;
}

QVariant QtListAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
  const ListModel* model = Model();
  if (model == nullptr || orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (static_cast<size_t>(section) >= model->Columns().size()) return {};
  return FromSjis(model->Columns()[static_cast<size_t>(section)].text);
}

Qt::ItemFlags QtListAdapter::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const ListModel* model = Model();
  if (model != nullptr && index.column() == 0 && (model->ExStyle() & LVS_EX_CHECKBOXES) != 0) {
    flags |= Qt::ItemIsUserCheckable;
  }
  return flags;
}

QtListControl::QtListControl(WindowSystem& system, Hwnd window, QWidget* parent)
    : QTableView(parent),
      QtWindowWidget(system, window),
      adapter_(new QtListAdapter(system, window, this)) {
  setModel(adapter_);
  verticalHeader()->hide();
  // ReportPlace passes this same height on to the model, so both sides agree where a row lies.
  verticalHeader()->setDefaultSectionSize(ListModel::kRowHeight + 2);
  horizontalHeader()->setHighlightSections(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  auto* input = new QtControlInput(system, window, this);
  input->Watch(viewport());
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ReportSelection(); });
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (auto* model = adapter_->Model()) model->ColumnClickFromWidget(column);
  });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int size) {
            if (auto* model = adapter_->Model(); model != nullptr && !syncing_) {
              // SyncRows resizes sections as well, and the test of syncing_ keeps those widths
              // from coming back as the user's.
              model->ColumnWidthFromWidget(column, size);
            }
          });
  connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
    if (auto* model = adapter_->Model())
      model->ClickFromWidget(index.row(), index.column(), NM_CLICK);
  });
  connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (auto* model = adapter_->Model())
      model->ClickFromWidget(index.row(), index.column(), NM_DBLCLK);
  });
  // The scroll bar counts rows: its value is the top row, its page the rows wholly in view.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ReportView(); });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { ReportView(); });
  // Scrolling sideways moves where the rows lie but not which one is on top, so the place alone is
  // reported.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { ReportPlace(); });
  SyncWindow();
  SyncContent();
}

// The user acts on the rows as the model has them: changes not shown yet are shown first, so
// that a key or the wheel never moves a view that is about to be shown anew.
void QtListControl::keyPressEvent(QKeyEvent* event) {
  if (!ShowsModel()) SyncContent();
  QTableView::keyPressEvent(event);
}

void QtListControl::mousePressEvent(QMouseEvent* event) {
  if (!ShowsModel()) SyncContent();
  QTableView::mousePressEvent(event);
}

void QtListControl::wheelEvent(QWheelEvent* event) {
  if (!ShowsModel()) SyncContent();
  QTableView::wheelEvent(event);
}

QModelIndex QtListControl::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // Home and End go to the first and the last row, as in a report list.
  if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
  // Without Control a QTableView would go to the first or last column of the current row.
  return QTableView::moveCursor(action, modifiers);
}

void QtListControl::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // As in showEvent, the model's top row is restored before the view reports its own.
  ShowTop();
  ReportView();
}

void QtListControl::updateGeometries() {
  QTableView::updateGeometries();
  ReportPlace();
}

void QtListControl::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  ShowTop();
  ReportView();
}

// The view shows the model's rows as they are (no change waits to be shown): only then do its
// top row and page mean anything.
bool QtListControl::ShowsModel() const {
  const ListModel* model = adapter_->Model();
  return model != nullptr && model->Layout() == shownLayout_;
}

void QtListControl::ShowTop() {
  const ListModel* model = adapter_->Model();
  // With scrolling per item the bar's value is a row number and can be compared with the model's
  // top row directly.
  if (!ShowsModel() || model->Rows().empty() || verticalScrollBar()->value() == model->TopIndex())
    return;
  const bool syncing = std::exchange(syncing_, true);
  // The scroll bar's range first: rows just added may not be in it yet.
  updateGeometries();
  scrollTo(adapter_->index(model->TopIndex(), 0), QAbstractItemView::PositionAtTop);
  syncing_ = syncing;
}

// Only a list on screen that shows the model's rows can say what it shows: a hidden one keeps
// the model's top row.
void QtListControl::ReportView() {
  ReportPlace();
  ListModel* model = adapter_->Model();
  if (!ShowsModel() || syncing_ || !isVisible() || viewport()->height() <= 0) return;
  model->ScrollFromWidget(verticalScrollBar()->value(), verticalScrollBar()->pageStep());
}

void QtListControl::ReportPlace() {
  ListModel* model = adapter_->Model();
  if (model == nullptr || syncing_) return;
  const QRect rows = viewport()->geometry();
  // The left edge moves against the scroll: a viewport at x 1 scrolled by 30 reports -29.
  model->PlaceFromWidget(
      {rows.left() - horizontalOffset(), rows.top(), verticalHeader()->defaultSectionSize()});
}

void QtListControl::ReportSelection() {
  ListModel* model = adapter_->Model();
  if (model == nullptr || syncing_) return;
  // The whole selection is sent each time, not what changed in it. The second argument is the
  // current row, -1 when there is none.
  std::vector<int32_t> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  model->SelectFromWidget(rows, currentIndex().row());
}

// Collects the model's selected rows and applies them in one step that replaces the old selection.
// SyncContent, its caller, has already made sure that there is a model.
void QtListControl::SyncSelection() {
  const ListModel* model = adapter_->Model();
  QItemSelection selection;
  const auto& rows = model->Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if ((rows[i].state & LVIS_SELECTED) == 0) continue;
    const auto row = static_cast<int>(i);
    // The range spans all columns, because selectedRows, which ReportSelection reads, counts a row
    // only when every column of it is selected.
    selection.select(adapter_->index(row, 0), adapter_->index(row, adapter_->columnCount({}) - 1));
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Rows added at the end are inserted, so the rows shown before stay where they are on screen;
// any other change of the rows shows them anew.
void QtListControl::SyncRows(const ListModel& model) {
  const int rows = static_cast<int>(model.Rows().size());
  // With 3 rows shown and 5 in the model under the same reshape stamp, rows 3 to 4 are inserted.
  // An equal or smaller count takes the reset.
  if (model.Reshape() == shownReshape_ && rows > shownRows_) {
    adapter_->Appended(shownRows_, rows - 1);
  } else {
    adapter_->Reset();
    // The widths follow the reset, as sections for new columns do not exist before it.
    for (size_t c = 0; c < model.Columns().size(); ++c) {
      horizontalHeader()->resizeSection(static_cast<int>(c), model.Columns()[c].width);
    }
  }
  shownLayout_ = model.Layout();
  shownReshape_ = model.Reshape();
  shownRows_ = rows;
}

void QtListControl::SyncContent() {
  const ListModel* model = adapter_->Model();
  if (model == nullptr || syncing_) return;
  syncing_ = true;
  if (model->Layout() != shownLayout_) {
    SyncRows(*model);
  } else {
    // Same rows, perhaps other texts, colours or checks: the cells are read again and the scroll
    // position stays.
    adapter_->Refresh();
  }
  setShowGrid((model->ExStyle() & LVS_EX_GRIDLINES) != 0);
  // After the rows, because a reset empties the view's selection.
  SyncSelection();
  // Cleared before ShowTop and ReportView, or the report would be suppressed.
  syncing_ = false;
  ShowTop();
  // The top row the view could take (it stops at the last page).
  ReportView();
}

void QtListControl::SyncWindow() {
  const bool single = (system_.GetStyle(window_) & LVS_SINGLESEL) != 0;
  setSelectionMode(single ? QAbstractItemView::SingleSelection
                          : QAbstractItemView::ExtendedSelection);
}

// ---- Header ----------------------------------------------------------------------------------

QtHeaderAdapter::QtHeaderAdapter(WindowSystem& system, Hwnd window, QObject* parent)
    : QAbstractTableModel(parent), system_(system), window_(window) {}

void QtHeaderAdapter::Reset() {
  beginResetModel();
  endResetModel();
}

// The adapter serves the header's sections alone, so it has no rows and no cell data.
int QtHeaderAdapter::rowCount(const QModelIndex&) const {
  return 0;
}

int QtHeaderAdapter::columnCount(const QModelIndex& parent) const {
  const auto* model = system_.State<HeaderModel>(window_);
  return parent.isValid() || model == nullptr ? 0 : static_cast<int>(model->Items().size());
}

QVariant QtHeaderAdapter::data(const QModelIndex&, int) const {
  return {};
}

QVariant QtHeaderAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
  const auto* model = system_.State<HeaderModel>(window_);
  if (model == nullptr || orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (static_cast<size_t>(section) >= model->Items().size()) return {};
  return FromSjis(model->Items()[static_cast<size_t>(section)].text);
}

QtHeaderControl::QtHeaderControl(WindowSystem& system, Hwnd window, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent),
      QtWindowWidget(system, window),
      adapter_(new QtHeaderAdapter(system, window, this)) {
  setModel(adapter_);
  // Without HDS_BUTTONS the sections do not take clicks, and the model is sent none.
  setSectionsClickable((system.GetStyle(window) & HDS_BUTTONS) != 0);
  new QtControlInput(system, window, this);
  connect(this, &QHeaderView::sectionClicked, this, [this](int index) {
    if (auto* model = system_.State<HeaderModel>(window_)) model->ClickFromWidget(index);
  });
  connect(this, &QHeaderView::sectionResized, this, [this](int index, int, int size) {
    // SyncContent's own resizing ends up here too and must not go back to the model as the user's.
    if (auto* model = system_.State<HeaderModel>(window_); model != nullptr && !syncing_) {
      model->ResizeFromWidget(index, size);
    }
  });
  SyncContent();
}

void QtHeaderControl::SyncContent() {
  const auto* model = system_.State<HeaderModel>(window_);
  if (model == nullptr || syncing_) return;
  syncing_ = true;
  // A reset is needed just when the number of items changes; new widths and texts are applied
  // below without one.
  if (count() != static_cast<int>(model->Items().size())) adapter_->Reset();
  for (size_t i = 0; i < model->Items().size(); ++i) {
    resizeSection(static_cast<int>(i), model->Items()[i].width);
  }
  // Makes the view read the texts again. For an empty header count() - 1 is -1, and the lower
  // bound keeps the last section at 0.
  headerDataChanged(Qt::Horizontal, 0, std::max(0, count() - 1));
  syncing_ = false;
}

}  // namespace kvr::ui
