/*
 * Exercises a tree view through TreeItem, a light value that pairs a tree with an item handle and
 * is used to add, find, walk, sort, edit and delete items. Tests build a small sample tree, then
 * pass plain callback functions that append labels to the shared gSeen, so the order of a walk or
 * a deletion can be compared with a list. Notices to the parent collect in the base fixture's
 * received_, and notifyAnswer_ sets what the parent replies. Calls on Model() stand in for the
 * display's widget, which reports scrolling, expanding and selecting by the user.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls/TreeModel.h"
#include "pmx47/window/TreeView.h"
#include "tests/pmx47/window/WindowTestFixture.h"

namespace ui = kvr::ui;

namespace {

// Labels in the order the callbacks met them. It is global because the callbacks are plain
// functions called with a null context; a test that checks two runs must clear it between them.
std::vector<std::string> gSeen;

// Used as a deleter: it reads the label, so the item must still exist when a deletion calls it.
void RecordText(TreeItem item, void*) {
  gSeen.push_back(item.text.Get());
}

void VisitText(TreeItem item, void*, bool*) {
  gSeen.push_back(item.text.Get());
}

// Writes through stop without a null check; its one use passes the address of a real flag.
void StopAtFirst(TreeItem item, void*, bool* stop) {
  gSeen.push_back(item.text.Get());
  *stop = true;
}

class TreeViewTest : public WindowTestFixture {
 protected:
  TreeViewTest() {
    gSeen.clear();
    EXPECT_TRUE(tree_.Create(parent_, Area(), ui::WS_CHILD | ui::TVS_HASBUTTONS, 0, "", ""));
  }

  // a (b (c (d)), e), f: three levels below a, and a second top-level item. The root taken
  // while the tree is empty stands for the top level; taken later, it is the first item.
  void BuildSample() {
    // Needs an empty tree: only then does the root have handle 0 and take top-level children. A
    // test that builds the sample a second time must first delete everything, or this assertion
    // ends the helper early and the test goes on without the sample.
    TreeItem top = tree_.root.Get();
    ASSERT_EQ(top.GetHandle(), 0u);
    TreeItem a = top.AddChild("a", 1);
    TreeItem b = a.AddChild("b", 2);
    TreeItem c = b.AddChild("c", 3);
    c.AddChild("d", 4);
    a.AddChild("e", 5);
    top.AddChild("f", 6);
  }
  // Returns the first item with this label, parents before children, or a default TreeItem when
  // there is none. Labels in the sample are unique, so one name picks one item.
  TreeItem Find(const std::string& text) {
    // Carries the wanted label in and the found item out through the void* context, since a lambda
    // that captures nothing is needed to convert to a plain function pointer.
    struct Search {
      std::string text;
      TreeItem found;
    } search{text, {}};
    bool stop = false;
    tree_.root.Get().Enumerate(
        [](TreeItem item, void* context, bool* stop) {
          auto* s = static_cast<Search*>(context);
          if (item.text.Get() == s->text) {
            // The first top-level item reaches the visitor marked as the top level: the
            // search hands back the item alone.
            s->found = TreeItem(item.Tree(), item.GetHandle(), false);
            *stop = true;
          }
        },
        true, &search, &stop, true);
    return search.found;
  }
  ui::TreeModel& Model() { return *system_.State<ui::TreeModel>(tree_.GetHwnd()); }

  TreeView tree_;
};

TEST_F(TreeViewTest, AnEmptyTreesRootIsTheTopLevelAndTakesChildren) {
  TreeItem root = tree_.root.Get();
  EXPECT_TRUE(root.IsTopLevel());
  EXPECT_EQ(root.GetHandle(), 0u);
  TreeItem first = root.AddChild("first", 7);
  ASSERT_NE(first.GetHandle(), 0u);
  EXPECT_FALSE(first.IsTopLevel());
  // Depth counts from 0 at the top-level items, which is why d, under a, b and c, reads 3 in the
  // navigation test.
  EXPECT_EQ(first.depth.Get(), 0);
  EXPECT_EQ(first.user.Get(), 7);
  EXPECT_EQ(tree_.count.Get(), 1);
  EXPECT_EQ(tree_.root.Get().GetHandle(), first.GetHandle());
}

TEST_F(TreeViewTest, WithoutAWindowEveryOperationAnswersHarmlessly) {
  TreeView detached;
  TreeItem root = detached.root.Get();
  EXPECT_EQ(root.Tree(), nullptr);
  // With no tree to add to, the returned item has handle 0, so a caller can test the handle to
  // learn whether the item was made.
  EXPECT_EQ(root.AddChild("x", 0).GetHandle(), 0u);
  EXPECT_FALSE(root.Delete(nullptr, nullptr, true, false));
  EXPECT_FALSE(root.Enumerate(&VisitText, true, nullptr, nullptr, true));
  EXPECT_EQ(root.text.Get(), "");
  EXPECT_EQ(root.image.selected.Get(), -1);
  EXPECT_EQ(root.fullRect.Get(), Rect());
  EXPECT_EQ(detached.count.Get(), 0);
}

TEST_F(TreeViewTest, DeleteRemovesChildrenBeforeTheirParentAndSparesTheItemWhenAsked) {
  BuildSample();
  TreeItem a = Find("a");
  ASSERT_TRUE(a.Delete(&RecordText, nullptr, /*includeSelf=*/false, false));
  // The deleter runs from the deepest item up and through siblings in order: d, c, b, then e. The
  // spared a is not passed to it.
  EXPECT_EQ(gSeen, (std::vector<std::string>{"d", "c", "b", "e"}));
  EXPECT_EQ(tree_.count.Get(), 2);  // a and f remain
  EXPECT_EQ(a.child.count.Get(), 0);

  gSeen.clear();
  // Empties the whole tree so that BuildSample can run again. No deleter is given here, so gSeen
  // stays empty.
  tree_.SendMessage(ui::TVM_DELETEITEM, 0, static_cast<intptr_t>(ui::TVI_ROOT));
  BuildSample();
  TreeItem again = Find("b");
  ASSERT_TRUE(again.Delete(&RecordText, nullptr, /*includeSelf=*/true, false));
  // Only the subtree of b goes; its sibling e is not reported.
  EXPECT_EQ(gSeen, (std::vector<std::string>{"d", "c", "b"}));
}

TEST_F(TreeViewTest, DeleteOnTheRootRemovesEveryTopLevelItemOrOnlyTheFirstSubtree) {
  struct Case {
    bool subtreeOnly;
    std::vector<std::string> deleted;
    int32_t left;
  };
  // On a filled tree the root is item a but still marked as the top level. Without subtreeOnly the
  // deletion goes on to f and leaves 0 items; with it, a and its four descendants go and f is the
  // 1 left.
  const Case cases[] = {
      {false, {"d", "c", "b", "e", "a", "f"}, 0},
      {true, {"d", "c", "b", "e", "a"}, 1},
  };
  for (const Case& c : cases) {
    tree_.SendMessage(ui::TVM_DELETEITEM, 0, static_cast<intptr_t>(ui::TVI_ROOT));
    BuildSample();
    gSeen.clear();
    ASSERT_TRUE(tree_.root.Get().Delete(&RecordText, nullptr, true, c.subtreeOnly));
    EXPECT_EQ(gSeen, c.deleted) << "subtree only " << c.subtreeOnly;
    EXPECT_EQ(tree_.count.Get(), c.left);
  }
}

TEST_F(TreeViewTest, TheDefaultDeleterServesDeleteAllAndTheDestructor) {
  BuildSample();
  tree_.defaultDeleter = &RecordText;
  tree_.DeleteAll();
  // All six sample items pass through the default deleter, though DeleteAll is given no callback.
  EXPECT_EQ(gSeen.size(), 6u);
  EXPECT_EQ(tree_.count.Get(), 0);

  gSeen.clear();
  {
    TreeView scoped;
    ASSERT_TRUE(scoped.Create(parent_, Area(), ui::WS_CHILD, 0, "", ""));
    // AddChild returns the new item, so the chained call puts "child" under "kept value". When the
    // scope ends, the destructor must hand over the child first.
    scoped.root.Get().AddChild("kept value", 1).AddChild("child", 2);
    scoped.defaultDeleter = &RecordText;
  }
  EXPECT_EQ(gSeen, (std::vector<std::string>{"child", "kept value"}));
}

TEST_F(TreeViewTest, EnumerateWalksInTheAskedOrderAndStops) {
  BuildSample();
  struct Case {
    const char* from;
    bool recursive;
    bool parentsFirst;
    std::vector<std::string> visited;
  };
  const Case cases[] = {
      {"a", true, true, {"b", "c", "d", "e"}},  // not the item itself
      {"a", true, false, {"d", "c", "b", "e"}},
      {"b", false, true, {"b", "e"}},  // the item and its following siblings, no children
      {nullptr, true, true, {"a", "b", "c", "d", "e", "f"}},
  };
  for (const Case& c : cases) {
    gSeen.clear();
    // Find("a") and the root name the same item and differ only in the top-level mark. The marked
    // one walks all six items starting with a, the unmarked one just the descendants of a. This is
    // why Find removes the mark.
    TreeItem from = c.from != nullptr ? Find(c.from) : tree_.root.Get();
    bool stop = false;
    ASSERT_TRUE(from.Enumerate(&VisitText, c.recursive, nullptr, &stop, c.parentsFirst));
    EXPECT_EQ(gSeen, c.visited) << (c.from != nullptr ? c.from : "root");
  }
  gSeen.clear();
  bool stop = false;
  // A walk that the visitor stops still counts as a success; false is for a walk that could not
  // start, as with the null visitor below.
  EXPECT_TRUE(tree_.root.Get().Enumerate(&StopAtFirst, true, nullptr, &stop, true));
  EXPECT_EQ(gSeen.size(), 1u);
  EXPECT_FALSE(tree_.root.Get().Enumerate(nullptr, true, nullptr, nullptr, true));
}

TEST_F(TreeViewTest, NavigationChildrenAndMoves) {
  BuildSample();
  TreeItem a = Find("a");
  EXPECT_EQ(a.child.count.Get(), 2);
  EXPECT_EQ(a.child.GetAt(0).text.Get(), "b");
  EXPECT_EQ(a.child.GetAt(1).text.Get(), "e");
  // The children of a have indexes 0 and 1. An index outside that gives an item bound to no tree.
  for (int32_t outside : {-1, 2}) {
    EXPECT_EQ(a.child.GetAt(outside).Tree(), nullptr) << outside;
  }
  TreeItem e = Find("e");
  const HTREEITEM before = e.GetHandle();
  EXPECT_FALSE(e.MoveNext());  // the last sibling stays as it is
  EXPECT_EQ(e.GetHandle(), before);
  // The moves change the TreeItem itself, so from here the variable e names item b.
  EXPECT_TRUE(e.MovePrev());
  EXPECT_EQ(e.text.Get(), "b");
  EXPECT_EQ(Find("d").depth.Get(), 3);
  // Counts the items at the same level, itself included: b and e here, a and f for the next line.
  EXPECT_EQ(Find("e").itemCount.Get(), 2);
  EXPECT_EQ(Find("f").itemCount.Get(), 2);
  TreeItem d = Find("d");
  EXPECT_TRUE(d.MoveParent());
  EXPECT_EQ(d.text.Get(), "c");
}

TEST_F(TreeViewTest, VisibleNeighboursFollowTheExpandedItems) {
  BuildSample();
  TreeItem a = Find("a");
  EXPECT_FALSE(a.expand.Get());
  // With a closed, its descendants take no row, so the next row after a is f.
  EXPECT_EQ(a.nextVisible.Get().text.Get(), "f");
  EXPECT_EQ(Find("b").nextVisible.Get().GetHandle(), 0u);  // hidden under a closed a
  ASSERT_TRUE(a.expand.Set(true));
  EXPECT_TRUE(a.expand.Get());
  EXPECT_EQ(a.nextVisible.Get().text.Get(), "b");
  // Opening a shows the rows a, b, e, f. Item b is still closed, so c and d stay hidden and the
  // row before f is e.
  EXPECT_EQ(Find("f").prevVisible.Get().text.Get(), "e");
  EXPECT_EQ(tree_.firstVisible.Get().text.Get(), "a");
  // Item b is in row 1, and rows are 16 high before a widget reports its own layout: top 1 * 16,
  // bottom 2 * 16.
  EXPECT_EQ(Find("b").fullRect.Get(), Rect(0, 16, 300, 32));
  EXPECT_EQ(Find("c").fullRect.Get(), Rect());  // not shown
  EXPECT_TRUE(a.ToggleExpand());
  EXPECT_FALSE(a.expand.Get());
}

// Closing an item over the selected one selects the item, and the parent hears of it as of any
// change of the selection.
TEST_F(TreeViewTest, ClosingOverTheSelectionSelectsTheClosedItem) {
  BuildSample();
  // Selecting d opens its parents, so b is open and closing it has an effect. The notices this
  // causes are cleared before the part under test.
  ASSERT_TRUE(Find("d").select.Set(true));
  received_.clear();
  ASSERT_TRUE(Find("b").expand.Set(false));
  EXPECT_EQ(tree_.selectItem.Get().text.Get(), "b");
  EXPECT_EQ(NotifyCodes(), (std::vector<int32_t>{ui::TVN_SELCHANGING, ui::TVN_SELCHANGED}));
  // 2 is the value BuildSample gave b.
  EXPECT_EQ(received_.back().item, 2);
  // Closing an item beside the selection leaves it.
  received_.clear();
  ASSERT_TRUE(Find("a").expand.Set(true));
  ASSERT_TRUE(Find("f").select.Set(true));
  received_.clear();
  // The selected f is not under a, so nothing is announced. Closing an item from code sends no
  // expanding notices either, unlike closing or opening it in the widget.
  ASSERT_TRUE(Find("a").expand.Set(false));
  EXPECT_EQ(tree_.selectItem.Get().text.Get(), "f");
  EXPECT_TRUE(NotifyCodes().empty());
}

// Where the display's widget says it draws the rows, the rectangles and the hit test follow:
// rows of its height from its first row's top, each level its indent further right.
TEST_F(TreeViewTest, RectanglesAndHitsFollowWhereTheWidgetDrawsTheRows) {
  BuildSample();
  ASSERT_TRUE(Find("a").expand.Set(true));
  ui::TreeModel::RowsPlace place;
  place.top = 2;
  place.textLeft = 22;
  place.rowHeight = 20;
  place.indent = 15;
  Model().PlaceFromWidget(place);
  // Makes b the first row shown and 4 the number of visible rows. With a top of 2 and a height of
  // 20, the tops are then a at -18, b at 2, e at 22 and f at 42.
  Model().ScrollFromWidget(Find("b").GetHandle(), 4);
  EXPECT_EQ(tree_.firstVisible.Get().text.Get(), "b");
  EXPECT_EQ(tree_.visibleCount.Get(), 4);
  EXPECT_EQ(Find("e").fullRect.Get(), Rect(0, 22, 300, 42));
  // Item e is one level deep, so its text starts one indent of 15 to the right of the level-0 text
  // at 22.
  EXPECT_EQ(Find("e").textRect.Get().left, 22 + 15);
  EXPECT_EQ(Find("a").fullRect.Get().top, -18);  // above the first row shown
  ui::TreeHitTest hit;
  // Gives y = 47, which is (47 - 2) / 20 = 2 whole rows below the first one shown: b, e, then f.
  hit.y = 2 + 20 * 2 + 5;
  EXPECT_EQ(
      static_cast<HTREEITEM>(Model().Handle(ui::TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit))),
      Find("f").GetHandle());
  hit.y = 1;  // above the rows
  EXPECT_EQ(Model().Handle(ui::TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit)), 0);
}

TEST_F(TreeViewTest, SelectingAnItemTellsTheParentAndShowsIt) {
  BuildSample();
  TreeItem d = Find("d");
  ASSERT_TRUE(d.select.Set(true));
  EXPECT_TRUE(d.select.Get());
  EXPECT_EQ(tree_.selectItem.Get().text.Get(), "d");
  EXPECT_TRUE(Find("c").expand.Get());  // its parents were opened
  // The changing notice comes first because the parent can still refuse at that point; the changed
  // notice follows once the selection has moved.
  ASSERT_EQ(NotifyCodes(), (std::vector<int32_t>{ui::TVN_SELCHANGING, ui::TVN_SELCHANGED}));
  EXPECT_EQ(received_.back().item, 4);
  ASSERT_TRUE(d.select.Set(false));
  EXPECT_EQ(tree_.selectItem.Get().GetHandle(), 0u);
  // A parent that refuses the change keeps the selection where it is.
  notifyAnswer_ = 1;
  // The refusal arrives as a non-zero answer to the changing notice, so Set returns false and the
  // selection stays empty.
  EXPECT_FALSE(Find("f").select.Set(true));
  EXPECT_EQ(tree_.selectItem.Get().GetHandle(), 0u);
}

TEST_F(TreeViewTest, ItemValuesRoundTrip) {
  TreeItem item = tree_.root.Get().AddChild("\x93\xfa\x96\x7b", 0);  // "日本" in Shift-JIS
  EXPECT_EQ(item.text.Get(), "\x93\xfa\x96\x7b");
  EXPECT_TRUE(item.text.Set("renamed"));
  EXPECT_EQ(item.text.Get(), "renamed");
  EXPECT_TRUE(item.user.Set(-5));
  EXPECT_EQ(item.user.Get(), -5);
  EXPECT_TRUE(item.check.Get());  // no state image reads as checked
  EXPECT_TRUE(item.check.Set(false));
  EXPECT_FALSE(item.check.Get());
  EXPECT_TRUE(item.check.Set(true));
  EXPECT_TRUE(item.check.Get());
  // A second image of -1 means the same image for both states, so both read 3.
  EXPECT_TRUE(item.image.Set(3, -1));
  EXPECT_EQ(item.image.selected.Get(), 3);
  EXPECT_EQ(item.image.notSelected.Get(), 3);
  EXPECT_TRUE(item.image.Set(1, 2));
  EXPECT_EQ(item.image.notSelected.Get(), 2);
  // A copy refers to the same item through its own properties.
  TreeItem copy = item;
  EXPECT_EQ(copy.text.Get(), "renamed");
  // After the item is deleted, a kept copy names no item.
  tree_.SendMessage(ui::TVM_DELETEITEM, 0, static_cast<intptr_t>(item.GetHandle()));
  // The copy still holds the old handle, so a read gives an empty value and a write reports
  // failure.
  EXPECT_EQ(copy.text.Get(), "");
  EXPECT_FALSE(copy.user.Set(1));
}

TEST_F(TreeViewTest, SortAndLabelEditing) {
  TreeItem top = tree_.root.Get();
  TreeItem parentItem = top.AddChild("p", 0);
  parentItem.AddChild("b", 2);
  parentItem.AddChild("C", 3);
  parentItem.AddChild("a", 1);
  ASSERT_TRUE(parentItem.SortChildren());
  TreeItem at = parentItem.child.Get();
  std::string order;
  // MoveNext steps the item in place and returns false at the last sibling, so the loop needs at
  // least one child to start from and leaves at on "C".
  do {
    order += at.text.Get();
  } while (at.MoveNext());
  // The sort ignores case; by byte value the capital C would come before a and b.
  EXPECT_EQ(order, "abC");
  // The comparison is given the user values, and y - x puts the larger first: C with 3, then b
  // with 2, then a with 1. Starting from the last sibling still sorts the whole level.
  ASSERT_TRUE(at.SortSiblings(
      [](intptr_t x, intptr_t y, intptr_t) { return static_cast<int32_t>(y - x); }, 0));
  EXPECT_EQ(parentItem.child.Get().text.Get(), "C");

  // An edit kept with the parent's consent changes the label; a cancelled one does not.
  TreeItem label = parentItem.child.Get();
  // The parent's answer is 0 at this point, which lets the edit begin. The same answer has the
  // opposite sense at the end of an edit, where non-zero accepts the text, so notifyAnswer_ must
  // change between the two calls.
  ASSERT_TRUE(label.edit.Set(true));
  tree_.SendMessage(ui::TVM_SETEDITTEXT, 0, reinterpret_cast<intptr_t>("typed"));
  notifyAnswer_ = 1;
  EXPECT_TRUE(label.edit.Set(false));
  EXPECT_EQ(label.text.Get(), "typed");
  notifyAnswer_ = 0;  // a parent answering non-zero to the start refuses the edit
  ASSERT_TRUE(label.edit.Set(true));
  tree_.SendMessage(ui::TVM_SETEDITTEXT, 0, reinterpret_cast<intptr_t>("dropped"));
  EXPECT_TRUE(label.CancelEdit());
  EXPECT_EQ(label.text.Get(), "typed");
}

TEST_F(TreeViewTest, NotificationsAreRecordedByGroup) {
  ui::TreeNotify changed;
  changed.header = {tree_.GetHwnd(), 0, ui::TVN_SELCHANGED};
  EXPECT_FALSE(tree_.OnNotify(0, &changed.header));
  // The tree keeps the address of the caller's record and not a copy, so the pointer is usable
  // just as long as that record lives. Being recorded does not depend on the false result.
  EXPECT_EQ(tree_.lastNotify, &changed);
  ui::KeyNotify key;
  key.header = {tree_.GetHwnd(), 0, ui::TVN_KEYDOWN};
  tree_.OnNotify(0, &key.header);
  EXPECT_EQ(tree_.lastKeyDown, &key);
  ui::TreeDispInfo info;
  info.header = {tree_.GetHwnd(), 0, ui::TVN_ENDLABELEDIT};
  tree_.OnNotify(0, &info.header);
  EXPECT_EQ(tree_.lastDispInfo, &info);
  ui::NotifyHeader other{tree_.GetHwnd() + 100, 0, ui::TVN_SELCHANGED};
  tree_.OnNotify(0, &other);
  EXPECT_EQ(tree_.lastCode, ui::TVN_ENDLABELEDIT);  // another window's record is ignored
}

TEST_F(TreeViewTest, TheUserExpandingAndSelectingIsAnnounced) {
  BuildSample();
  const HTREEITEM a = Find("a").GetHandle();
  // A change that comes from the widget sends the expanding and expanded pair to the parent, which
  // expand.Set does not do when it closes an item.
  Model().ExpandFromWidget(a, true);
  EXPECT_TRUE(Find("a").expand.Get());
  Model().SelectFromWidget(Find("b").GetHandle());
  EXPECT_EQ(NotifyCodes(), (std::vector<int32_t>{ui::TVN_ITEMEXPANDING, ui::TVN_ITEMEXPANDED,
                                                 ui::TVN_SELCHANGING, ui::TVN_SELCHANGED}));
}

}  // namespace
