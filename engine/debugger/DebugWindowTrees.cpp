// The variable tabs of the debugger window: a header of four columns over a tree whose items
// follow the rows of the model's VariableTree, the columns painted over the tree's rows, and what
// the mouse and keys do there.
#include <algorithm>
#include <utility>

#include "engine/debugger/DebugWindow.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/input/VirtualKeys.h"
#include "platform/os/CodePage.h"
#include "platform/ui/WindowSystem.h"

namespace ui = kvr::ui;

namespace {

// The header's height over the tree.
constexpr int32_t kHeaderHeight = 22;
// The system colours the rows are drawn in.
constexpr int32_t kMenuColour = 4;
constexpr int32_t kWindowColour = 5;
constexpr int32_t kWindowTextColour = 8;
constexpr int32_t kHighlightColour = 13;
constexpr int32_t kHighlightTextColour = 14;
// A cell's text starts this far in from the cell's left edge.
constexpr int32_t kCellPadding = 2;

}  // namespace

// ---- Rows -------------------------------------------------------------------------------------

namespace {

DebugWindow::ShownCells CellsOf(const VariableRow& row) {
  DebugWindow::ShownCells shown;
  shown.id = row.id;
  if (!row.info) {
    shown.cells[0] = row.caption;
    return shown;
  }
  const VariableInfo& info = *row.info;
  shown.cells = {info.label, info.place, info.TypeName(), info.displayText};
  shown.record = true;
  shown.editable = !info.readOnly && row.children.empty();
  return shown;
}

}  // namespace

DebugWindow::TreeTab& DebugWindow::TreeOf(int32_t tab) {
  return trees_[tab == static_cast<int32_t>(DebugTab::kGlobals) ? 0 : 1];
}

const DebugWindow::TreeTab& DebugWindow::TreeOf(int32_t tab) const {
  return trees_[tab == static_cast<int32_t>(DebugTab::kGlobals) ? 0 : 1];
}

ui::Hwnd DebugWindow::Header(DebugTab tab) const {
  return IsVariableTab(static_cast<int32_t>(tab)) ? TreeOf(static_cast<int32_t>(tab)).header : 0;
}

std::array<std::string, 4> DebugWindow::VariableCells(DebugTab tab, ui::TreeHandle item) const {
  if (!IsVariableTab(static_cast<int32_t>(tab))) return {};
  const TreeTab& tree = TreeOf(static_cast<int32_t>(tab));
  const auto found = tree.rows.find(item);
  return found == tree.rows.end() ? std::array<std::string, 4>{} : found->second.cells;
}

intptr_t DebugWindow::TreeSend(int32_t tab, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) const {
  return system_.SendMessage(views_[static_cast<size_t>(tab)], message, wParam, lParam);
}

ui::TreeHandle DebugWindow::NextItem(int32_t tab, uint32_t code, ui::TreeHandle item) const {
  return static_cast<ui::TreeHandle>(
      TreeSend(tab, ui::TVM_GETNEXTITEM, code, static_cast<intptr_t>(item)));
}

bool DebugWindow::IsOpen(int32_t tab, ui::TreeHandle item) const {
  return (TreeSend(tab, ui::TVM_GETITEMSTATE, item, ui::TVIS_EXPANDED) &
          static_cast<intptr_t>(ui::TVIS_EXPANDED)) != 0;
}

void DebugWindow::LayoutVariableTab(int32_t tab, int32_t left, int32_t top, int32_t width,
                                    int32_t height) {
  const ui::Hwnd header = TreeOf(tab).header;
  (void)system_.MoveWindow(header, left, top);
  (void)system_.SetClientSize(header, width, kHeaderHeight);
  const ui::Hwnd tree = views_[static_cast<size_t>(tab)];
  (void)system_.MoveWindow(tree, left, top + kHeaderHeight);
  (void)system_.SetClientSize(tree, width, std::max(0, height - kHeaderHeight));
}

// The rows, their open marks and the selection are taken from the model under its lock, then
// written into the tree with the lock let go: the tree tells the window of the selection it is
// given, and the window's answer takes the lock.
void DebugWindow::ShowVariables(int32_t tab, uint64_t version) {
  std::vector<ShownRow> rows;
  uint64_t selected = 0;
  model_.Variables().With(WhichOf(tab), [&](VariableTree& tree, bool) {
    rows = Snapshot(tree.Top());
    const VariableRow* row = tree.Selection() ? tree.Find(*tree.Selection()) : nullptr;
    selected = row != nullptr ? row->id : 0;
  });
  TreeTab& shown = TreeOf(tab);
  shown.version = version;
  shown.rows.clear();
  shown.items.clear();
  const bool wasShowing = std::exchange(showingRows_, true);
  ShowRows(tab, 0, rows);
  const auto item = shown.items.find(selected);
  (void)TreeSend(tab, ui::TVM_SELECTITEM, ui::TVGN_CARET,
                 static_cast<intptr_t>(item != shown.items.end() ? item->second : 0));
  showingRows_ = wasShowing;
  // The texts drawn over the rows changed with them.
  system_.ContentChanged(views_[static_cast<size_t>(tab)]);
}

// The items under `parent` (0: the top level) become the rows: the items there are kept, in
// order, and take the rows' texts and numbers; items are added or removed at the end. So the
// tree keeps its items, and with them where it is scrolled, while the rows stay as they were.
void DebugWindow::ShowRows(int32_t tab, ui::TreeHandle parent, const std::vector<ShownRow>& rows) {
  TreeTab& shown = TreeOf(tab);
  ui::TreeHandle item =
      parent == 0 ? NextItem(tab, ui::TVGN_ROOT) : NextItem(tab, ui::TVGN_CHILD, parent);
  for (const ShownRow& row : rows) {
    // A category row's item carries its caption; the others no text of their own.
    std::string text = row.shown.record ? std::string() : row.shown.cells[0];
    if (item == 0) {
      ui::TreeInsertRecord insert;
      insert.parent = parent;
      insert.insertAfter = ui::TVI_LAST;
      insert.item.mask = ui::TVIF_TEXT | ui::TVIF_PARAM;
      insert.item.text = text.data();
      insert.item.param = static_cast<intptr_t>(row.shown.id);
      item = static_cast<ui::TreeHandle>(
          TreeSend(tab, ui::TVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&insert)));
      if (item == 0) return;
    } else {
      ui::TreeItemRecord record;
      record.mask = ui::TVIF_TEXT | ui::TVIF_PARAM;
      record.item = item;
      record.text = text.data();
      record.param = static_cast<intptr_t>(row.shown.id);
      (void)TreeSend(tab, ui::TVM_SETITEM, 0, reinterpret_cast<intptr_t>(&record));
    }
    shown.rows[item] = row.shown;
    shown.items[row.shown.id] = item;
    ShowRows(tab, item, row.children);
    if (!row.children.empty() && IsOpen(tab, item) != row.expanded) {
      (void)TreeSend(tab, ui::TVM_EXPAND, row.expanded ? ui::TVE_EXPAND : ui::TVE_COLLAPSE,
                     static_cast<intptr_t>(item));
    }
    item = NextItem(tab, ui::TVGN_NEXT, item);
  }
  while (item != 0) {
    const ui::TreeHandle next = NextItem(tab, ui::TVGN_NEXT, item);
    (void)TreeSend(tab, ui::TVM_DELETEITEM, 0, static_cast<intptr_t>(item));
    item = next;
  }
}

// ---- What the user does ----------------------------------------------------------------------

bool DebugWindow::VariableNotify(int32_t tab, const ui::NotifyHeader& header, intptr_t lParam) {
  if (header.from == TreeOf(tab).header) {
    if (header.code == ui::HDN_ITEMCLICK) {
      const int32_t column = reinterpret_cast<const ui::HeaderNotify*>(lParam)->item;
      model_.Variables().With(WhichOf(tab),
                              [&](VariableTree& tree, bool) { tree.SortVariableTree(column); });
      Invalidate(tab);
      Refresh();
      return true;
    }
    if (header.code == ui::HDN_ITEMCHANGED) {
      // A column's width changed: the columns are painted again, and the editor follows its cell.
      system_.ContentChanged(views_[static_cast<size_t>(tab)]);
      if (editing_.tab == tab) (void)system_.PostMessage(dialog_, kPlaceEditorMessage, 0, 0);
      return true;
    }
    return false;
  }
  const auto* notify = reinterpret_cast<const ui::TreeNotify*>(lParam);
  if (header.code == ui::TVN_SELCHANGED) {
    if (showingRows_) return true;
    const auto id = static_cast<uint64_t>(notify->itemNew.param);
    model_.Variables().With(WhichOf(tab), [&](VariableTree& tree, bool) { tree.SelectById(id); });
    return true;
  }
  if (header.code == ui::TVN_ITEMEXPANDED) {
    // The user opened or closed a row in the tree (its button): the model keeps it.
    if (showingRows_) return true;
    const auto id = static_cast<uint64_t>(notify->itemNew.param);
    const bool open = (notify->itemNew.state & ui::TVIS_EXPANDED) != 0;
    model_.Variables().With(WhichOf(tab), [&](VariableTree& tree, bool) {
      if (VariableRow* row = tree.FindById(id)) row->expanded = open;
    });
    if (editing_.tab == tab) (void)system_.PostMessage(dialog_, kPlaceEditorMessage, 0, 0);
    return true;
  }
  return false;
}

void DebugWindow::SelectVariable(int32_t tab, ui::TreeHandle item) {
  (void)TreeSend(tab, ui::TVM_SELECTITEM, ui::TVGN_CARET, static_cast<intptr_t>(item));
}

void DebugWindow::OpenVariable(int32_t tab, ui::TreeHandle item, std::optional<bool> open) {
  if (item == 0 || NextItem(tab, ui::TVGN_CHILD, item) == 0) return;
  const bool wanted = open.value_or(!IsOpen(tab, item));
  const auto found = TreeOf(tab).rows.find(item);
  const uint64_t id = found != TreeOf(tab).rows.end() ? found->second.id : 0;
  model_.Variables().With(WhichOf(tab), [&](VariableTree& tree, bool) {
    if (VariableRow* row = tree.FindById(id)) row->expanded = wanted;
  });
  (void)TreeSend(tab, ui::TVM_EXPAND, wanted ? ui::TVE_EXPAND : ui::TVE_COLLAPSE,
                 static_cast<intptr_t>(item));
  if (editing_.tab == tab) PlaceEditor();
}

// A row with rows under it opens or closes; an editable value opens the editor, while the script
// is stopped.
void DebugWindow::VariableDoubleClick(int32_t tab, int32_t x, int32_t y) {
  if (!paused_) return;
  ui::TreeHitTest hit;
  hit.x = x;
  hit.y = y;
  const auto item = static_cast<ui::TreeHandle>(
      TreeSend(tab, ui::TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit)));
  if (item == 0) return;
  SelectVariable(tab, item);
  if (NextItem(tab, ui::TVGN_CHILD, item) != 0) {
    OpenVariable(tab, item, std::nullopt);
    return;
  }
  const auto found = TreeOf(tab).rows.find(item);
  if (found == TreeOf(tab).rows.end() || !found->second.editable) return;
  bool stopped = false;
  model_.Variables().With(WhichOf(tab),
                          [&](VariableTree&, bool isStopped) { stopped = isStopped; });
  if (stopped) OpenEditor(tab, found->second.id, 3, found->second.cells[3]);
}

// Enter opens or closes the selected row, Right opens it, Left closes it or goes to the row
// above it; Down and Up select the next and the previous row shown (without a selection, the
// first row, as a tree given the focus selects it).
void DebugWindow::VariableKey(int32_t tab, uint32_t key) {
  const ui::TreeHandle caret = NextItem(tab, ui::TVGN_CARET);
  if (key == input::vk::kUp || key == input::vk::kDown) {
    ui::TreeHandle to = NextItem(tab, ui::TVGN_ROOT);
    if (caret != 0)
      to = NextItem(tab, key == input::vk::kDown ? ui::TVGN_NEXTVISIBLE : ui::TVGN_PREVIOUSVISIBLE,
                    caret);
    if (to != 0) SelectVariable(tab, to);
    return;
  }
  if (caret == 0) return;
  if (key == input::vk::kReturn) {
    OpenVariable(tab, caret, std::nullopt);
  } else if (key == input::vk::kRight) {
    OpenVariable(tab, caret, true);
  } else if (key == input::vk::kLeft) {
    if (IsOpen(tab, caret) && NextItem(tab, ui::TVGN_CHILD, caret) != 0) {
      OpenVariable(tab, caret, false);
    } else if (const ui::TreeHandle parent = NextItem(tab, ui::TVGN_PARENT, caret); parent != 0) {
      SelectVariable(tab, parent);
    }
  }
}

// ---- Painting ---------------------------------------------------------------------------------

namespace {

// The longest start of a Shift-JIS text, in whole characters, that the context draws within
// `width` pixels: a cell's text is cut at the cell's right edge (measured a character at a time,
// so a long value costs no more than what fits).
std::string Fitting(const gdi::DeviceContext& dc, const std::string& text, int32_t width) {
  int32_t used = 0;
  size_t fits = 0;
  while (fits < text.size()) {
    const size_t step =
        os::IsSjisLeadByte(static_cast<unsigned char>(text[fits])) && fits + 1 < text.size() ? 2
                                                                                             : 1;
    used += dc.TextWidth(std::string_view(text).substr(fits, step));
    if (used > width) break;
    fits += step;
  }
  return text.substr(0, fits);
}

}  // namespace

// Over each row the tree shows, from the left edge of its text: the band cleared to the
// background (the menu colour while the tree takes no input), a selected row's band in the
// highlight colours with a focus rectangle, and the four cells along the header's items: the
// name from the text's left edge to the right of the first item, then each column under its
// item. A category row draws its name only.
void DebugWindow::PaintVariableTree(int32_t tab, gdi::DeviceContext& dc) {
  const TreeTab& shown = TreeOf(tab);
  const ui::Hwnd tree = views_[static_cast<size_t>(tab)];
  if (paintFont_ == nullptr) {
    const std::optional<ui::FontSpec> spec = system_.GetFontSpec(font_);
    gdi::LogFont font;
    font.height = spec ? spec->height : 13;
    font.weight = spec ? spec->weight : 400;
    font.faceName = spec ? spec->face : std::string();
    paintFont_ = std::make_unique<gdi::Font>(gdi::Font{font});
  }
  // The header's items in the tree's coordinates.
  const ui::WindowRect headerPlace = system_.GetWindowRect(shown.header);
  const ui::WindowRect treePlace = system_.GetWindowRect(tree);
  const int32_t shift = headerPlace.left - treePlace.left;
  const auto columns =
      static_cast<int32_t>(system_.SendMessage(shown.header, ui::HDM_GETITEMCOUNT, 0, 0));
  std::vector<ui::WindowRect> items;
  for (int32_t c = 0; c < columns; ++c) {
    ui::WindowRect item;
    (void)system_.SendMessage(shown.header, ui::HDM_GETITEMRECT, static_cast<uintptr_t>(c),
                              reinterpret_cast<intptr_t>(&item));
    items.push_back({item.left + shift, item.top, item.right + shift, item.bottom});
  }
  const int32_t lastRight = items.empty() ? 0 : items.back().right;
  const gdi::ColorRef background =
      gdi::SystemColor(system_.IsEnabled(tree) ? kWindowColour : kMenuColour);
  const gdi::Font* before = dc.SelectFont(paintFont_.get());
  (void)dc.SetBkMode(gdi::BackgroundMode::kTransparent);
  const int32_t height = system_.GetClientRect(tree).bottom;
  // The rows wholly shown, and the one cut by the bottom edge.
  const auto rows = static_cast<int32_t>(TreeSend(tab, ui::TVM_GETVISIBLECOUNT, 0, 0)) + 1;
  ui::TreeHandle item = NextItem(tab, ui::TVGN_FIRSTVISIBLE);
  for (int32_t n = 0; n < rows && item != 0;
       ++n, item = NextItem(tab, ui::TVGN_NEXTVISIBLE, item)) {
    ui::TreeItemRect line{item, {}};
    ui::TreeItemRect text{item, {}};
    if (TreeSend(tab, ui::TVM_GETITEMRECT, 0, reinterpret_cast<intptr_t>(&line)) == 0 ||
        TreeSend(tab, ui::TVM_GETITEMRECT, 1, reinterpret_cast<intptr_t>(&text)) == 0)
      break;
    if (text.rect.top >= height) break;
    const int32_t left = text.rect.left;
    const int32_t top = text.rect.top;
    const int32_t bottom = text.rect.bottom;
    (void)dc.FillRect({left, top, line.rect.right, bottom}, gdi::Brush{background});
    const gdi::GdiRect band{left, top, std::min(std::max(lastRight, left), line.rect.right),
                            bottom};
    const bool selected = (TreeSend(tab, ui::TVM_GETITEMSTATE, item, ui::TVIS_SELECTED) &
                           static_cast<intptr_t>(ui::TVIS_SELECTED)) != 0;
    if (selected) {
      (void)dc.FillRect(band, gdi::Brush{gdi::SystemColor(kHighlightColour)});
      (void)dc.SetTextColor(gdi::SystemColor(kHighlightTextColour));
    } else {
      (void)dc.SetTextColor(gdi::SystemColor(kWindowTextColour));
    }
    const auto found = shown.rows.find(item);
    if (found != shown.rows.end()) {
      const ShownCells& cells = found->second;
      for (int32_t c = 0; c < columns && c < 4; ++c) {
        if (c > 0 && !cells.record) break;
        const ui::WindowRect& under = items[static_cast<size_t>(c)];
        gdi::GdiRect cell{c == 0 ? left : under.left, top, under.right, bottom};
        cell.left += kCellPadding;
        if (cell.right <= cell.left) continue;
        const std::string fits =
            Fitting(dc, cells.cells[static_cast<size_t>(c)], cell.right - cell.left);
        (void)dc.DrawText(fits, cell, gdi::kDtLeft | gdi::kDtSingleLine | gdi::kDtVCenter);
      }
    }
    if (selected) (void)dc.DrawFocusRect(band);
  }
  (void)dc.SelectFont(before);
  // The editor lies over its row's value cell: it follows the row when the tree scrolled.
  if (editing_.tab == tab) {
    const std::optional<ui::WindowRect> cell = ValueCellOf(tab, editing_.id);
    const ui::WindowRect editor = system_.GetWindowRect(editor_);
    if (!cell || cell->left != editor.left || cell->top != editor.top)
      (void)system_.PostMessage(dialog_, kPlaceEditorMessage, 0, 0);
  }
}

// The value cell of a row, in the dialog: under the header's last column, as high as the row,
// cut at the tree's right edge.
std::optional<ui::WindowRect> DebugWindow::ValueCellOf(int32_t tab, uint64_t id) const {
  const TreeTab& shown = TreeOf(tab);
  const auto found = shown.items.find(id);
  if (found == shown.items.end()) return std::nullopt;
  const ui::Hwnd tree = views_[static_cast<size_t>(tab)];
  ui::TreeItemRect text{found->second, {}};
  if (TreeSend(tab, ui::TVM_GETITEMRECT, 1, reinterpret_cast<intptr_t>(&text)) == 0)
    return std::nullopt;
  const ui::WindowRect client = system_.GetClientRect(tree);
  if (text.rect.top < 0 || text.rect.bottom > client.bottom) return std::nullopt;
  ui::WindowRect value;
  if (system_.SendMessage(shown.header, ui::HDM_GETITEMRECT, 3,
                          reinterpret_cast<intptr_t>(&value)) == 0)
    return std::nullopt;
  const ui::WindowRect headerPlace = system_.GetWindowRect(shown.header);
  const ui::WindowRect treePlace = system_.GetWindowRect(tree);
  const int32_t left = headerPlace.left - treePlace.left + value.left;
  const int32_t right = std::min(headerPlace.left - treePlace.left + value.right, client.right);
  if (right <= left) return std::nullopt;
  return ui::WindowRect{treePlace.left + left, treePlace.top + text.rect.top,
                        treePlace.left + right, treePlace.top + text.rect.bottom};
}

std::vector<DebugWindow::ShownRow> DebugWindow::Snapshot(const std::vector<VariableRow>& rows) {
  std::vector<ShownRow> shown;
  shown.reserve(rows.size());
  for (const VariableRow& row : rows) {
    ShownRow one;
    one.shown = CellsOf(row);
    one.expanded = row.expanded;
    one.children = Snapshot(row.children);
    shown.push_back(std::move(one));
  }
  return shown;
}
