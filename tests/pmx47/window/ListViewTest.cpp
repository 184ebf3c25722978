/*
 * Tests the list view and header wrappers through the columns, rows and cells they hand out,
 * against the list model kept by the window system. Row and column objects are handles bound to an
 * index, and one that names nothing reports index -1 instead of failing. Notifications to the
 * parent are collected by the fixture in received_, and tags given up by deleted rows go to
 * gReleased. Some tests also reach the model directly, to act as the user would on the widget.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls/ListModel.h"
#include "pmx47/window/HeaderControl.h"
#include "pmx47/window/ListView.h"
#include "tests/pmx47/window/WindowTestFixture.h"

namespace ui = kvr::ui;

namespace {

// Tags in the order they were handed over, so tests can check the order of deletion as well as the
// count.
std::vector<intptr_t> gReleased;

void RecordTag(intptr_t tag) {
  gReleased.push_back(tag);
}

class ListViewTest : public WindowTestFixture {
 protected:
  // Creation is checked with EXPECT_TRUE because GoogleTest's ASSERT macros cannot be used in a
  // constructor.
  ListViewTest() {
    gReleased.clear();
    EXPECT_TRUE(list_.Create(parent_, Area(), ui::WS_CHILD | ui::LVS_REPORT, 0, "", ""));
  }

  // Rows "r0".."r{n-1}" with tags 100 + row, and a second column "c0".. .
  void Fill(int32_t rows) {
    // Widths 50 and 70 make rows 120 pixels wide, which the rectangle checks in the scrolling test
    // rely on.
    list_.columns.Add("name", 50);
    list_.columns.Add("value", 70);
    for (int32_t i = 0; i < rows; ++i) {
      ListItem row = list_.items.Add(("r" + std::to_string(i)).c_str(), 100 + i);
      row.subItems.SetText(1, ("c" + std::to_string(i)).c_str());
    }
  }
  // Reads only the first column, from top to bottom, so a comparison with it checks both the row
  // count and the order.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < list_.items.count.Get(); ++i) {
      texts.push_back(list_.items.GetItemAt(i).text.Get());
    }
    return texts;
  }
  // Looked up by window handle on each call and dereferenced unchecked, so the list has to have
  // been created.
  ui::ListModel& Model() { return *system_.State<ui::ListModel>(list_.GetHwnd()); }

  ListView list_;
};

TEST_F(ListViewTest, ColumnsKeepTheirOwnCountAndEdges) {
  const int32_t widths[] = {40, 60, 80};
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list_.columns.Add("col", widths[i]).Index(), i);
  EXPECT_EQ(list_.columns.Count(), 3);
  ListColumn third = list_.columns.GetColumn(2);
  // A column's edges are sums of the widths before it: 40 + 60 = 100 on the left, and 100 + 80 =
  // 180 on the right.
  EXPECT_EQ(third.left.Get(), 100);
  EXPECT_EQ(third.right.Get(), 180);
  EXPECT_TRUE(third.text.Set("\x92\x6c"));  // "値"
  EXPECT_EQ(third.text.Get(), "\x92\x6c");
  EXPECT_EQ(list_.columns.GetColumn(3).Index(), -1);

  struct Case {
    int32_t x;
    int32_t column;
  };
  // The left edge belongs to a column and the right edge does not: x 39 is still column 0, 40 is
  // already column 1, and 180, the end of the last column, hits nothing.
  const Case cases[] = {{0, 0}, {39, 0}, {40, 1}, {99, 1}, {179, 2}, {180, -1}};
  for (const Case& c : cases) {
    // The hit test takes no position but uses the cursor last reported for the list, so this has
    // to come first.
    system_.ReportCursor(list_.GetHwnd(), c.x, 5);
    EXPECT_EQ(list_.columns.HitTestMouse(), c.column) << "x " << c.x;
  }
  list_.columns.Delete(0);
  EXPECT_EQ(list_.columns.Count(), 2);
}

TEST_F(ListViewTest, RowsCellsAndUnboundRows) {
  Fill(3);
  EXPECT_EQ(list_.items.count.Get(), 3);
  EXPECT_EQ(list_.items.GetItemAt(1).GetSubItem(1).text.Get(), "c1");
  EXPECT_EQ(list_.items.GetItemAt(2).tag.Get(), 102);
  ListItem inserted = list_.items.Insert(1, "new", 7);
  EXPECT_EQ(inserted.index.Get(), 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"r0", "new", "r1", "r2"}));

  // After the insertion there are four rows, 0 to 3, so index 4 is just past the end and gives an
  // unbound row.
  ListItem beyond = list_.items.GetItemAt(4);
  EXPECT_EQ(beyond.index.Get(), -1);
  EXPECT_FALSE(beyond.valid.Get());
  // Validity does not look at the index: a row of this list at any index is valid.
  ListItem named(&list_, 99);
  EXPECT_TRUE(named.valid.Get());
  EXPECT_EQ(named.text.Get(), "");
  EXPECT_EQ(list_.items.GetLast().text.Get(), "r2");

  // Never created, so it has no window; adding gives unbound results and counting gives 0.
  ListView detached;
  EXPECT_EQ(detached.items.Add("x", 0).index.Get(), -1);
  EXPECT_EQ(detached.columns.Add("x", 10).Index(), -1);
  EXPECT_EQ(detached.columns.Count(), 0);
}

TEST_F(ListViewTest, SelectionFocusAndChecks) {
  Fill(6);
  EXPECT_EQ(list_.items.GetSelected().index.Get(), -1);
  list_.items.GetItemAt(5).select.Set(true);
  list_.items.GetItemAt(2).select.Set(true);
  // Row 5 was selected first, yet row 2 is returned: the search goes by position, not by the order
  // of selection.
  EXPECT_EQ(list_.items.GetSelected().index.Get(), 2);
  // Each change was announced to the parent with the row and its new state.
  ASSERT_EQ(NotifyCodes(), (std::vector<int32_t>{ui::LVN_ITEMCHANGED, ui::LVN_ITEMCHANGED}));
  EXPECT_EQ(received_[1].item, 2);
  EXPECT_EQ(received_[1].newState & ui::LVIS_SELECTED, ui::LVIS_SELECTED);

  ListItem row = list_.items.GetItemAt(0);
  EXPECT_TRUE(row.check.Get());  // no state image reads as checked
  EXPECT_TRUE(row.check.Set(false));
  EXPECT_FALSE(row.check.Get());
  EXPECT_TRUE(row.focus.Set(true));
  list_.items.GetItemAt(3).focus.Set(true);
  EXPECT_FALSE(row.focus.Get());  // one focused row

  // The new style does not have to clear the old selection by itself; the next selection does,
  // leaving row 1 in place of rows 2 and 5.
  list_.style.Add(ui::LVS_SINGLESEL);
  list_.items.GetItemAt(1).select.Set(true);
  EXPECT_FALSE(list_.items.GetItemAt(2).select.Get());
  EXPECT_FALSE(list_.items.GetItemAt(5).select.Get());
}

TEST_F(ListViewTest, FindComparesWholeCellsWithoutCaseOfAsciiLetters) {
  Fill(3);
  // Gives row 1 an empty cell, so that the search for "" below has something it could wrongly
  // match.
  list_.items.GetItemAt(1).subItems.SetText(1, "");
  // Two katakana whose trail bytes differ only as ASCII letters would: "\x83\x41" and "\x83\x61".
  list_.items.Add("\x83\x41", 1);
  list_.items.Add("\x83\x61", 2);
  struct Case {
    const char* text;
    int32_t column;
    intptr_t tag;
    int32_t row;
  };
  // A tag of 0 matches any row, while another tag has to match together with the text: "c2" is in
  // the row tagged 102, so asking with 101 finds nothing. "c" fails because part of a cell is not
  // enough, and "" fails even though row 1 has an empty cell. Folding case byte by byte would find
  // row 3 instead of 4 for "\x83\x61".
  const Case cases[] = {
      {"R1", 0, 0, 1}, {"c2", 1, 0, 2}, {"c2", 1, 101, -1},    {"r2", 0, 102, 2},
      {"", 1, 0, -1},  {"c", 1, 0, -1}, {"\x83\x61", 0, 0, 4}, {"\x83\x41", 0, 0, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list_.items.Find(c.text, c.column, c.tag).index.Get(), c.row) << c.text;
  }
  EXPECT_EQ(list_.items.Find(nullptr, 0, 0).index.Get(), -1);
}

TEST_F(ListViewTest, SwapExchangesEverythingAndTwiceRestores) {
  Fill(3);
  list_.items.GetItemAt(0).select.Set(true);
  list_.items.GetItemAt(2).image.Set(4);
  // Swapping a row with itself is refused, and so is index 3, since the rows are 0 to 2.
  EXPECT_FALSE(list_.items.Swap(1, 1));
  EXPECT_FALSE(list_.items.Swap(0, 3));
  ASSERT_TRUE(list_.items.Swap(0, 2));
  ListItem first = list_.items.GetItemAt(0);
  ListItem last = list_.items.GetItemAt(2);
  EXPECT_EQ(first.text.Get(), "r2");
  EXPECT_EQ(first.GetSubItem(1).text.Get(), "c2");
  EXPECT_EQ(first.tag.Get(), 102);
  EXPECT_EQ(first.image.Get(), 4);
  // The selection moves with the row's content: row 0 was selected before the swap, and row 2 is
  // afterwards.
  EXPECT_FALSE(first.select.Get());
  EXPECT_TRUE(last.select.Get());
  ASSERT_TRUE(list_.items.Swap(0, 2));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"r0", "r1", "r2"}));
  EXPECT_TRUE(list_.items.GetItemAt(0).select.Get());
}

TEST_F(ListViewTest, DeletingRowsHandsTheirTagsToTheCallbackOnce) {
  Fill(3);
  list_.items.DeleteAll();  // no callback: one message, nothing handed over
  EXPECT_TRUE(gReleased.empty());
  EXPECT_EQ(list_.items.count.Get(), 0);

  list_.tagRelease = &RecordTag;
  for (int i = 0; i < 3; ++i) list_.items.Add("x", 100 + i);
  list_.items.DeleteAll();
  // Rows are released from the last to the first, so the tags come back in reverse.
  EXPECT_EQ(gReleased, (std::vector<intptr_t>{102, 101, 100}));

  gReleased.clear();
  for (int i = 0; i < 5; ++i) list_.items.Add("x", 100 + i);
  list_.items.GetItemAt(1).select.Set(true);
  list_.items.GetItemAt(3).select.Set(true);
  list_.items.DeleteSelected();
  // Deleting from the bottom up keeps the indexes of the remaining selected rows valid: row 3 goes
  // first, then row 1, which has not moved.
  EXPECT_EQ(gReleased, (std::vector<intptr_t>{103, 101}));
  ListItem row = list_.items.GetItemAt(0);
  EXPECT_TRUE(row.Delete());
  EXPECT_EQ(row.index.Get(), -1);  // unbound afterwards
  gReleased.clear();
  {
    ListView scoped;
    ASSERT_TRUE(scoped.Create(parent_, Area(), ui::WS_CHILD, 0, "", ""));
    scoped.tagRelease = &RecordTag;
    // The row is still there when scoped goes out of scope, so its tag can only be handed over by
    // the list's destruction.
    scoped.items.Add("a", 7);
  }
  EXPECT_EQ(gReleased, (std::vector<intptr_t>{7}));
}

TEST_F(ListViewTest, SortingWithACallbackThatAsksTheListAboutItsRows) {
  Fill(4);
  // The comparison reads the rows' texts through the list while the sort runs (the debugger's
  // message list sorts so), and orders by descending tag.
  static ListView* sorted = nullptr;
  // The comparison is a plain function pointer and cannot capture the list, hence the static
  // pointer, which has to be set before sorting.
  sorted = &list_;
  // The comparison receives the rows' tags, not their indexes, so it has to search the list by tag
  // to reach a row.
  list_.SortItems(
      [](intptr_t a, intptr_t b, intptr_t) -> int32_t {
        ui::ListFindRecord find;
        find.flags = ui::LVFI_PARAM;
        find.param = a;
        // Starting after index -1 means searching from the first row.
        const auto rowA = sorted->SendMessage(ui::LVM_FINDITEM, static_cast<uintptr_t>(-1),
                                              reinterpret_cast<intptr_t>(&find));
        // Fails if the sort had taken rows out of the list while comparing, since each tag has to
        // be found at any moment.
        EXPECT_GE(rowA, 0);
        // A negative answer puts a first, so the larger tag comes first and 103 ends up on top.
        return a > b ? -1 : (a < b ? 1 : 0);
      },
      0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"r3", "r2", "r1", "r0"}));
  // The cells of the second column have to move along with their row.
  EXPECT_EQ(list_.items.GetItemAt(0).GetSubItem(1).text.Get(), "c3");
}

TEST_F(ListViewTest, StylesScrollingAndPositions) {
  // Starts with both low bits set, so that setting the view has to replace them. Merely adding the
  // report bit would leave 3, and the comparison below would fail.
  list_.style.Set(ui::WS_CHILD | 0x3);
  ASSERT_TRUE(list_.viewStyle.Set(ui::LVS_REPORT));
  EXPECT_EQ(list_.viewStyle.Get(), ui::LVS_REPORT);
  EXPECT_EQ(list_.style.Get(), ui::WS_CHILD | ui::LVS_REPORT);
  ASSERT_TRUE(list_.extendedStyle.Set(ui::LVS_EX_GRIDLINES));
  list_.extendedStyle.Add(ui::LVS_EX_FULLROWSELECT);
  EXPECT_EQ(list_.extendedStyle.Get(), ui::LVS_EX_GRIDLINES | ui::LVS_EX_FULLROWSELECT);
  // Keep drops everything but the given bits, which removes the grid lines, and Toggle brings them
  // back, so the final value equals the one before.
  list_.extendedStyle.Keep(ui::LVS_EX_FULLROWSELECT);
  list_.extendedStyle.Toggle(ui::LVS_EX_GRIDLINES);
  EXPECT_EQ(list_.extendedStyle.Get(), ui::LVS_EX_GRIDLINES | ui::LVS_EX_FULLROWSELECT);

  Fill(40);  // 200 pixels hold a header and 11 rows
  EXPECT_EQ(list_.items.GetTop().index.Get(), 0);
  list_.Scroll(0, 65535);
  // Scrolling too far stops with the last row in view: 40 rows less the 11 that fit leave row 29
  // on top. The 11 come from (200 - 20) / 16, rounded down.
  EXPECT_EQ(list_.items.GetTop().index.Get(), 29);
  list_.items.GetItemAt(3).EnsureVisible();
  // Row 3 lies above the view, so the list scrolls back just far enough to make it the top row.
  EXPECT_EQ(list_.items.GetTop().index.Get(), 3);
  // Row 5 is two rows below the top one: 20 for the header plus 2 * 16 gives 52.
  EXPECT_EQ(list_.items.GetItemAt(5).pos.Get(), Point(0, 20 + 2 * 16));
  ListItem row = list_.items.GetItemAt(3);
  EXPECT_EQ(row.rect.Get(), Rect(0, 20, 120, 36));
  row.rect.SetPortion(ui::LVIR_LABEL);
  // The label portion covers the first column only, so the right edge drops from 120 to 50.
  EXPECT_EQ(row.rect.Get(), Rect(0, 20, 50, 36));
}

TEST_F(ListViewTest, NotificationsAreRecordedByGroupAndOnlyFromThisList) {
  ui::ItemActivate click;
  click.header = {list_.GetHwnd(), 0, ui::NM_DBLCLK};
  EXPECT_TRUE(list_.OnNotify(0, &click.header));
  // The list keeps the address of the sender's record, so the pointer is good only as long as that
  // record exists.
  EXPECT_EQ(list_.lastActivate, &click);
  ui::ListNotify column;
  column.header = {list_.GetHwnd(), 0, ui::LVN_COLUMNCLICK};
  EXPECT_TRUE(list_.OnNotify(0, &column.header));
  EXPECT_EQ(list_.lastListNotify, &column);
  // A handle that is not this list's. The notification is turned down and lastCode keeps its
  // earlier value.
  ui::NotifyHeader other{list_.GetHwnd() + 1, 0, ui::NM_CLICK};
  EXPECT_FALSE(list_.OnNotify(0, &other));
  EXPECT_EQ(list_.lastCode, ui::LVN_COLUMNCLICK);
  EXPECT_FALSE(list_.OnNotify(0, nullptr));

  // What the user does reaches the parent.
  Fill(3);
  received_.clear();
  // This one action gives two LVN_ITEMCHANGED notifications, which is why the code appears twice
  // below.
  Model().SelectFromWidget({1}, 1);
  Model().ColumnClickFromWidget(1);
  Model().ClickFromWidget(1, 0, ui::NM_DBLCLK);
  EXPECT_EQ(NotifyCodes(), (std::vector<int32_t>{ui::LVN_ITEMCHANGED, ui::LVN_ITEMCHANGED,
                                                 ui::LVN_COLUMNCLICK, ui::NM_DBLCLK}));
}

// The debugger colours its message rows by level through custom drawing: the parent asks for
// each row's drawing, then sets its colours.
intptr_t gDrawAnswer = 0;
// Messages other than WM_NOTIFY get the default handling, which creating and destroying the window
// depends on.
intptr_t ColouringParent(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != ui::WM_NOTIFY)
    return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
  auto* draw = reinterpret_cast<ui::CustomDraw*>(lParam);
  if (draw->header.code != ui::NM_CUSTOMDRAW) return 0;
  // The answer to the first stage decides whether the parent is asked about single rows at all.
  if (draw->stage == ui::CDDS_PREPAINT) return gDrawAnswer;
  // itemParam is the row's tag, so only "warning", added with tag 2, is coloured.
  if (draw->itemParam == 2) {
    draw->backColor = 0x5676FF;
    draw->textColor = 0xFFFFFF;
  }
  return ui::CDRF_NEWFONT;
}

TEST_F(ListViewTest, RowsTakeTheColoursTheParentDrawsThemWith) {
  system_.RegisterClass("colouring", &ColouringParent);
  ui::WindowCreate create;
  create.className = "colouring";
  const HWND colouring = system_.CreateWindow(create);
  ListView list;
  ASSERT_TRUE(list.Create(colouring, Area(), ui::WS_CHILD | ui::LVS_REPORT, 0, "", ""));
  list.items.Add("plain", 1);
  list.items.Add("warning", 2);
  auto& model = *system_.State<ui::ListModel>(list.GetHwnd());
  uint32_t text = 0;
  uint32_t back = 0;
  gDrawAnswer = ui::CDRF_DODEFAULT;  // a parent that takes no part
  EXPECT_FALSE(model.RowColors(1, text, back));
  gDrawAnswer = ui::CDRF_NOTIFYITEMDRAW;
  ASSERT_TRUE(model.RowColors(1, text, back));
  EXPECT_EQ(back, 0x5676FFu);
  EXPECT_EQ(text, 0xFFFFFFu);
  // back still holds the other row's colour from the call before, so this also shows that it is
  // reset to the default for a row the parent leaves alone.
  ASSERT_TRUE(model.RowColors(0, text, back));
  EXPECT_EQ(back, ui::kDefaultColor);
  system_.DestroyWindow(colouring);
}

TEST_F(ListViewTest, HeaderItems) {
  HeaderControl header;
  ASSERT_TRUE(header.Create(parent_, Rect(0, 0, 400, 21), ui::WS_CHILD, 0, "", ""));
  // A null text adds nothing and returns an unbound item, so the count stays 0.
  EXPECT_EQ(header.items.Insert(nullptr, 50).Index(), -1);
  EXPECT_EQ(header.items.count.Get(), 0);
  HeaderItem name = header.items.Add("\x95\xcf\x90\x94\x96\xbc");  // "変数名"
  // No width was given to Add, and the item gets 100.
  EXPECT_EQ(name.width.Get(), 100);
  HeaderItem kind = header.items.Insert("type", 60);
  EXPECT_EQ(kind.Index(), 1);
  // An item starts where the one before it ends: 100 on the left, and 100 + 60 = 160 on the right.
  EXPECT_EQ(kind.left.Get(), 100);
  EXPECT_EQ(kind.right.Get(), 160);
  EXPECT_EQ(kind.rect.Get(), Rect(100, 0, 160, 21));
  EXPECT_EQ(name.text.Get(), "\x95\xcf\x90\x94\x96\xbc");
  EXPECT_TRUE(kind.width.Set(80));
  // Widening the item to 80 moves its right edge to 100 + 80 = 180, as seen through a newly
  // fetched handle.
  EXPECT_EQ(header.items.GetItem(1).right.Get(), 180);
  EXPECT_EQ(header.items.GetItem(2).Index(), -1);
  header.items.DeleteAll();
  EXPECT_EQ(header.items.count.Get(), 0);
}

}  // namespace
