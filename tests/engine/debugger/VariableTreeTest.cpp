// Variable rows, their texts, the rebuild that keeps the view, sorting, the variable search and
// the editor's accepted texts, without a window.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "engine/commands/ButtonObject.h"
#include "engine/commands/SpriteObject.h"
#include "engine/debugger/VariableTree.h"
#include "engine/debugger/VariableViews.h"
#include "engine/media/SoundObject.h"
#include "engine/script/GlobalData.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

namespace {

using VT = spt::ValueType;

// The order of declarations matters twice: rows inside a category appear in this order, and the
// tests address a variable by its position among those of its type, so count is Int 0 and arr is
// Int 1. The timer and the font have no rows in the expected texts, which shows that types outside
// the eleven categories are passed over.
constexpr const char* kGlobals =
    ".globaldata\n"
    "global int count place \"init.kvs\", arr[3] place \"game.kvs\"\n"
    "global bool flag\n"
    "global float speed, fa[2]\n"
    "global string title\n"
    "global stringlist names\n"
    "global rect area\n"
    "global rects zones\n"
    "global point at\n"
    "global sprite bg, blank\n"
    "global sound se, unused\n"
    "global button menu, idle\n"
    "global timer clock\n"
    "global font face\n";

// The tests work on the one global runtime, so the fixture resets it before and after each test.
// Values set by one test would otherwise show up in the rows of the next.
class VariableTreeTest : public ::testing::Test {
 protected:
  // The globals go the way of a real script file: assembled from text, written as a global.dat
  // image and read back into the runtime. Set comes last because it needs the variables to exist.
  // A failed assertion here is fatal, and GoogleTest then skips the test body but still runs
  // TearDown.
  void SetUp() override {
    Runtime().ResetAll();
    kvr::tools::AsmOptions options;
    options.fileName = "global.dat";
    kvr::tools::AsmError error;
    const auto out = kvr::tools::ScriptAssembler::Assemble(kGlobals, options, &error);
    ASSERT_TRUE(out) << error.Format();
    auto bytes = kvr::tools::ScriptImageFile::Global(out->global);
    GlobalData data;
    std::string why;
    ASSERT_TRUE(data.Read(bytes, Runtime().globals, why)) << why;
    RegisterObjects();
    Set();
  }
  void TearDown() override { Runtime().ResetAll(); }
  // The object types as the command classes register them.
  static void RegisterObjects() {
    RegisterObjectFactory(VT::Sprite, [] { return std::make_unique<SpriteObject>(); });
    RegisterObjectFactory(VT::Sound, [] { return std::make_unique<SoundObject>(); });
    RegisterObjectFactory(VT::Button, [] { return std::make_unique<ButtonObject>(); });
  }

  // The index counts variables of type T in declaration order and the element counts within an
  // array, so Var<VT::Int>(1, 1) is arr[1]. It returns a reference to the runtime's own element,
  // so what a test writes here is what the next tree build reads. The indexes must fit kGlobals.
  template <VT T>
  ElementOf<T>& Var(int index, int element = 0) {
    return *Runtime().globals.Vars<T>()[static_cast<size_t>(index)].elements[static_cast<size_t>(
        element)];
  }
  // arr[0], arr[2] and fa are left alone so that the rows also show values nobody set. The -1 in
  // arr[1] is there for the hex display, where a negative number fills all eight digits.
  void Set() {
    Var<VT::Int>(0) = 10;
    Var<VT::Int>(1, 1) = -1;
    Var<VT::Bool>(0).Set(1);
    Var<VT::Float>(0) = 2.5f;
    Var<VT::String>(0) = "Title";
    Var<VT::ListString>(0) = {"a", "b"};
    Var<VT::Rect>(0) = Rect(10, 20, 110, 70);
    // The assertion returns from this function alone, so it stands where only the point is still
    // to be set; GoogleTest sees the fatal failure after SetUp and does not run the test.
    ASSERT_TRUE(Var<VT::RectList>(0).Add(0, 0, 640, 480));
    Var<VT::Point>(0) = Point(3, 4);
  }

  // Every row as "indent label | place | type | value", open or not.
  static std::string Render(VariableTree& tree, bool hex = false) {
    // Walks the whole tree from Top() instead of VisibleRows(), so closed rows are printed too and
    // the text does not depend on what is open. The walk is a std::function because it has to call
    // itself.
    std::ostringstream out;
    RowPath path;
    std::function<void(std::vector<VariableRow>&, int)> walk = [&](std::vector<VariableRow>& rows,
                                                                   int depth) {
      for (VariableRow& row : rows) {
        out << std::string(static_cast<size_t>(depth) * 2, ' ');
        // A category row carries no info, just a caption. Reading info without this check would
        // fail on the first row of the tree.
        if (row.info) {
          out << row.info->label << " | " << row.info->place << " | " << row.info->TypeName()
              << " | " << row.info->ValueText(hex) << (row.info->readOnly ? " (ro)" : "") << "\n";
        } else {
          out << row.caption << "\n";
        }
        walk(row.children, depth + 1);
      }
    };
    walk(tree.Top(), 0);
    return out.str();
  }
  // Returns the path of the first match from top to bottom, or an empty path when there is none.
  // The owner is needed because labels like "[ 0 ]" occur under several variables; the default
  // empty owner selects the variable rows themselves. In the unsorted tree, "[ 1 ]" of arr is {3,
  // 1, 1}: the Int category, its second variable, its second element.
  static RowPath PathOf(const VariableTree& tree, const std::string& label,
                        const std::string& owner = "") {
    RowPath found;
    RowPath path;
    std::function<void(const std::vector<VariableRow>&)> walk =
        [&](const std::vector<VariableRow>& rows) {
          for (size_t i = 0; i < rows.size(); ++i) {
            // The index stays on the path while the children are walked and is taken off
            // afterwards, so at each row the path holds exactly the way down to it. A found path
            // is therefore never empty, which lets found.empty() mean "nothing yet" and keeps
            // later matches from replacing the first.
            path.push_back(i);
            if (rows[i].info && rows[i].info->label == label && rows[i].info->owner == owner &&
                found.empty())
              found = path;
            walk(rows[i].children);
            path.pop_back();
          }
        };
    walk(tree.Top());
    return found;
  }
};

// The rows of the object types' values are ObjectRowsShowSpritesSoundsAndButtons's.
TEST_F(VariableTreeTest, RowsForEveryShownValueType) {
  VariableTree tree;
  tree.Build(Runtime().globals);
  std::istringstream lines(Render(tree));
  std::string text;
  bool objects = true;
  for (std::string line; std::getline(lines, line);) {
    // Turns false at the "Int" line and stays false, because the old value is part of the
    // condition. This relies on the object categories coming before Int.
    objects = objects && line != "Int";
    // rfind with position 0 tests whether the line starts with four spaces, that is, lies at depth
    // two or deeper. Such lines are dropped while still among the object categories, so a sprite
    // keeps its own row but loses those beneath it; from Int on all lines stay.
    if (!objects || line.rfind("    ", 0) != 0) text += line + "\n";
  }
  // The rectangle's width and height are derived: 110 - 10 = 100 and 70 - 20 = 50. An array row
  // has an empty value, since its elements carry the values. Read-only is marked row by row: a
  // rect inside a RectList is marked, while the coordinates under it are not.
  EXPECT_EQ(text,
            "Sprite\n"
            "  bg |  | sprite | \n"
            "  blank |  | sprite | \n"
            "Sound\n"
            "  se |  | sound | \n"
            "  unused |  | sound | \n"
            "Button\n"
            "  menu |  | button | \n"
            "  idle |  | button | \n"
            "Int\n"
            "  count | init.kvs | int | 10\n"
            "  arr | game.kvs | int | \n"
            "    [ 0 ] |  | int | 0\n"
            "    [ 1 ] |  | int | -1\n"
            "    [ 2 ] |  | int | 0\n"
            "Bool\n"
            "  flag |  | bool | true\n"
            "Float\n"
            "  speed |  | float | 2.500000\n"
            "  fa |  | float | \n"
            "    [ 0 ] |  | float | 0.000000\n"
            "    [ 1 ] |  | float | 0.000000\n"
            "String\n"
            "  title |  | string | Title\n"
            "ListString\n"
            "  names |  | liststring |  (ro)\n"
            "    [ 0 ] |  | string | a (ro)\n"
            "    [ 1 ] |  | string | b (ro)\n"
            "Rect\n"
            "  area |  | rect | { l = 10 t = 20 r = 110 b = 70 w = 100, h = 50 }\n"
            "    left |  | int | 10\n"
            "    top |  | int | 20\n"
            "    right |  | int | 110\n"
            "    bottom |  | int | 70\n"
            "RectList\n"
            "  zones |  | rectlist |  (ro)\n"
            "    [ 0 ] |  | rect | { l = 0 t = 0 r = 640 b = 480 w = 640, h = 480 } (ro)\n"
            "      left |  | int | 0\n"
            "      top |  | int | 0\n"
            "      right |  | int | 640\n"
            "      bottom |  | int | 480\n"
            "Point\n"
            "  at |  |  | { 3, 4 }\n"
            "    x |  | int | 3\n"
            "    y |  | int | 4\n");
  // Hex display: exactly eight lower-case digits.
  const std::string hex = Render(tree, /*hex=*/true);
  // 10 is 0xa, padded with zeros to eight digits.
  EXPECT_NE(hex.find("count | init.kvs | int | 0x0000000a"), std::string::npos);
  // -1 is shown as its 32-bit two's complement pattern, hence eight times f. The row is arr[1].
  EXPECT_NE(hex.find("[ 1 ] |  | int | 0xffffffff"), std::string::npos);
  // Element and member rows name their variable as owner.
  EXPECT_EQ(tree.Find(PathOf(tree, "[ 1 ]", "arr"))->info->owner, "arr");
  EXPECT_FALSE(PathOf(tree, "left", "area").empty()) << "members name their variable too";
}

// A ref parameter gets no row of its own, while an ordinary parameter and a local do. The script
// is loaded from an assembled image, so the tree is built from the same structures as for a script
// that runs.
TEST_F(VariableTreeTest, LocalsSkipReferencesAndEmptyScriptsShowOnlyCategories) {
  kvr::tools::AsmOptions options;
  options.fileName = "f.spt";
  kvr::tools::AsmError error;
  const auto out = kvr::tools::ScriptAssembler::Assemble(
      "param ref int shared\nparam int own\nint i\nreturn\n", options, &error);
  ASSERT_TRUE(out) << error.Format();
  auto bytes = kvr::tools::ScriptImageFile::Script(out->script, false);
  Script script;
  ASSERT_TRUE(script.LoadImage(bytes, Runtime().globals, false)) << script.LoadError();
  VariableTree tree;
  tree.Build(script);
  const std::string text = Render(tree);
  EXPECT_EQ(text.find("shared"), std::string::npos);
  // The " |" after the name ties the match to the end of a label as Render prints it, instead of
  // any text that happens to contain the letters.
  EXPECT_NE(text.find("own |"), std::string::npos);
  EXPECT_NE(text.find("i |"), std::string::npos);

  VariableTree empty;
  // A tree that was never built already has its eleven category rows, all visible since they lie
  // at the top.
  EXPECT_EQ(empty.VisibleRows().size(), 11u);
  EXPECT_EQ(Render(empty),
            "Sprite\nSound\nButton\nInt\nBool\nFloat\nString\nListString\nRect\nRectList\nPoint\n");
}

// Each stop builds a fresh tree, so what the user had open and selected has to be carried over
// from the old one. The test changes a list's texts and its length in between, to show that the
// view is kept while the values are new.
TEST_F(VariableTreeTest, RebuildKeepsOpenRowsAndSelectionAndShowsNewValues) {
  VariableTree before;
  before.Build(Runtime().globals);
  before.Select(PathOf(before, "[ 1 ]", "arr"));  // opens Int and arr
  // Index 7 is ListString in the fixed order of categories. Both this row and names below it must
  // be open for the elements to count as visible.
  before.Top()[7].expanded = true;                // ListString
  before.Find(PathOf(before, "names"))->expanded = true;
  const size_t visible = before.VisibleRows().size();

  Var<VT::ListString>(0) = {"c", "d"};  // same length, new texts
  // names goes from two elements to three, so the open list must show one row more than before.
  // The tree in before is not rebuilt and still describes the old list.
  Var<VT::ListString>(0).push_back("e");
  VariableTree after;
  after.Build(Runtime().globals);
  // Has to follow Build, because the open state and the selection are put on rows that must
  // already exist.
  after.KeepViewStateOf(before);
  // A fatal check, since the next line dereferences the selection.
  ASSERT_TRUE(after.Selection());
  EXPECT_EQ(*after.Selection(), PathOf(after, "[ 1 ]", "arr"));
  EXPECT_EQ(after.VisibleRows().size(), visible + 1) << "names stays open with one more row";
  EXPECT_NE(Render(after).find("[ 2 ] |  | string | e"), std::string::npos);

  // Without a selection before there is none after.
  VariableTree again;
  again.Build(Runtime().globals);
  before.ClearSelection();
  again.KeepViewStateOf(before);
  EXPECT_FALSE(again.Selection());
}

TEST_F(VariableTreeTest, SortOrdersTheRowsUnderEachCategory) {
  // Makes a row with just the fields that sorting looks at. The info has to be assigned first,
  // since a new row has none and the fields could not be written.
  const auto row = [](const char* label, const char* place, int32_t type) {
    VariableRow r;
    r.info = VariableInfo{};
    r.info->label = label;
    r.info->place = place;
    r.info->type = type;
    return r;
  };
  // Columns 0, 1 and 2 compare by name, place and type; column 3, the value, does not order rows.
  // Name ties are settled by place and type ties by name, but place ties stay equal. For example,
  // "b" of type 0 comes before "a" of type 3 in column 2, because the type is looked at before the
  // name.
  const struct {
    const char* name;
    VariableRow a, b;
    int column;
    int expected;
  } comparisons[] = {
      {"name", row("a", "z", 0), row("b", "a", 0), 0, -1},
      {"name, then place", row("a", "z", 0), row("a", "a", 0), 0, 1},
      {"place", row("a", "b", 0), row("b", "a", 0), 1, 1},
      {"equal places are equal both ways", row("a", "p", 0), row("b", "p", 0), 1, 0},
      {"type first", row("b", "a", 0), row("a", "a", 3), 2, -1},
      {"equal type: name", row("b", "a", 3), row("a", "a", 3), 2, 1},
      {"value column: equal", row("a", "a", 0), row("b", "b", 1), 3, 0},
      {"a category row: equal", VariableRow{}, row("a", "a", 0), 0, 0},
  };
  for (const auto& c : comparisons) {
    EXPECT_EQ(VariableTree::CompareRows(c.a, c.b, c.column), c.expected) << c.name;
    // Swapping the rows must give the opposite sign, and equal must stay equal. A sort needs this
    // consistency: if both orders claimed "less", its result would be undefined.
    EXPECT_EQ(VariableTree::CompareRows(c.b, c.a, c.column), -c.expected) << c.name;
  }

  VariableTree tree;
  tree.Build(Runtime().globals);
  tree.Select(PathOf(tree, "count"));
  // count moves from {3, 0} to {3, 1} here, behind arr. The selection is stored as a path of
  // positions, so sorting has to rewrite it or it would now point at arr.
  tree.SortVariableTree(0);
  EXPECT_EQ(tree.Top()[3].children[0].info->label, "arr");
  EXPECT_EQ(tree.Top()[3].children[1].info->label, "count");
  EXPECT_EQ(*tree.Selection(), PathOf(tree, "count")) << "the selection follows its row";
  tree.SortVariableTree(1);  // by place: game.kvs before init.kvs
  EXPECT_EQ(tree.Top()[3].children[0].info->label, "arr");
}

// Search takes a text for the name, a text for the place and the direction, true meaning upward.
// An empty text matches any row. The search starts beside the selected row, ends at the end of the
// tree without wrapping round, and does not open or select what it finds.
TEST_F(VariableTreeTest, SearchFromTheSelectionInEitherDirection) {
  VariableTree tree;
  tree.Build(Runtime().globals);
  // Gives "label/owner" so that equal labels can be told apart; a variable row has no owner and
  // ends in a slash, as in "count/". A failed search has no path and becomes "none".
  const auto label = [&](const std::optional<RowPath>& p) {
    return p ? tree.Find(*p)->info->label + "/" + tree.Find(*p)->info->owner : std::string("none");
  };
  EXPECT_EQ(label(tree.Search("", "", false)), "none") << "downward without a selection";
  // Names are searched, not values: the rows of area lie further down and hold 10 and 110, yet the
  // last match is the "[ 1 ]" of names.
  EXPECT_EQ(label(tree.Search("1", "", true)), "[ 1 ]/names") << "upward: the last match";
  tree.Select(PathOf(tree, "arr"));
  EXPECT_EQ(label(tree.Search("", "", false)), "[ 0 ]/arr") << "the next row, closed or not";
  EXPECT_EQ(label(tree.Search("1", "", false)), "[ 1 ]/arr");
  // arr itself has the place game.kvs but is the selected row and is not looked at; below it no
  // row has a place.
  EXPECT_EQ(label(tree.Search("", "kvs", false)), "none") << "places are on variable rows only";
  // Upward from arr the first row with a matching place is count, with init.kvs. The selected row
  // is again left out.
  EXPECT_EQ(label(tree.Search("", "kvs", true)), "count/");
  EXPECT_EQ(label(tree.Search("itl", "", true)), "none") << "title lies after arr";
  EXPECT_EQ(label(tree.Search("Count", "", true)), "none") << "case-sensitive";
  // Selecting the hit is what moves the search on. The dereference is fine because the same search
  // gave "[ 0 ]/arr" above.
  tree.Select(*tree.Search("", "", false));
  EXPECT_EQ(label(tree.Search("", "", false)), "[ 1 ]/arr") << "again goes on from the find";
}

// Needs no runtime, so it uses no fixture: the infos are bound to plain local variables.
TEST(VariableInfoTest, EditorAcceptsTheTextsItsTypeAllows) {
  int32_t i = 10;
  BoolCell b;
  float f = 1.0f;
  std::string s = "x";
  // Binds the one reference that belongs to the type. A kRect info gets none, which is why its
  // edit is refused and its value text is empty.
  const auto make = [&](int32_t type) {
    VariableInfo info;
    info.type = type;
    if (type == VariableInfo::kInt) info.intRef = &i;
    if (type == VariableInfo::kBool) info.boolRef = &b;
    if (type == VariableInfo::kFloat) info.floatRef = &f;
    if (type == VariableInfo::kString) info.stringRef = &s;
    return info;
  };
  // 400 digits are far beyond the largest float, about 3.4e38. The string must outlive the table,
  // which keeps just its c_str() pointer.
  const std::string huge(400, '9');
  // The cases run in order on the same four variables, so a refused text must leave the value of
  // the case before: "-3" is refused and 25 stays. Int and Float take digits alone, with no sign
  // or point, and an empty Int text stores 0. Int stops at 2147483647, the 32-bit maximum. For
  // Bool a non-zero number is true, and the words count in all upper or all lower case but not as
  // "True".
  const struct {
    int32_t type;
    const char* text;
    bool accepted;
    const char* value;  // the value text afterwards
  } cases[] = {
      {VariableInfo::kInt, "25", true, "25"},
      {VariableInfo::kInt, "-3", false, "25"},
      {VariableInfo::kInt, "2.5", false, "25"},
      {VariableInfo::kInt, "0x0000000a", false, "25"},
      {VariableInfo::kInt, "", true, "0"},
      {VariableInfo::kInt, "2147483647", true, "2147483647"},
      {VariableInfo::kInt, "2147483648", false, "2147483647"},
      {VariableInfo::kInt, "99999999999999999999999", false, "2147483647"},
      {VariableInfo::kBool, "7", true, "true"},
      {VariableInfo::kBool, "0", true, "false"},
      {VariableInfo::kBool, "TRUE", true, "true"},
      {VariableInfo::kBool, "false", true, "false"},
      {VariableInfo::kBool, "True", false, "false"},
      {VariableInfo::kBool, "000000000000000000000001", true, "true"},
      {VariableInfo::kFloat, "3", true, "3.000000"},
      {VariableInfo::kFloat, "3.5", false, "3.000000"},
      {VariableInfo::kFloat, huge.c_str(), false, "3.000000"},
      {VariableInfo::kString, "", true, ""},
      {VariableInfo::kString, "any text 1.5", true, "any text 1.5"},
      {VariableInfo::kRect, "5", false, ""},
  };
  for (const auto& c : cases) {
    VariableInfo info = make(c.type);
    EXPECT_EQ(info.StoreEditedText(c.text), c.accepted) << c.type << " " << c.text;
    // Checked after refused texts as well, to catch a store that reports failure but has already
    // changed the variable.
    EXPECT_EQ(info.ValueText(false), c.value) << c.type << " " << c.text;
  }
  VariableInfo unbound;
  unbound.type = VariableInfo::kInt;
  EXPECT_FALSE(unbound.StoreEditedText("5")) << "no reference: nothing stored";
}

// An edit names its row by the row's id: it reaches that row's variable wherever sorting or
// opening moved the row, only while the script is stopped at the stop the tree was built at.
TEST_F(VariableTreeTest, EditsReachTheirRowsVariableOnlyWhileStoppedThere) {
  VariableViews views;
  using W = VariableViews::Which;
  // No script is passed, so there are no local rows and the kLocals edit below finds nothing.
  views.RefreshAtStop(Runtime().globals, nullptr, false);
  // The tree is reached through With, which hands it to the callback together with the stopped
  // flag and returns the callback's result. The label must exist, since the found row is
  // dereferenced unchecked.
  const auto idOf = [&](const std::string& label, const std::string& owner = "") {
    return views.With(W::kGlobals,
                      [&](VariableTree& t, bool) { return t.Find(PathOf(t, label, owner))->id; });
  };
  // The ids are taken before the rows are sorted, so the later edits show that an id keeps naming
  // the same row.
  const uint64_t count = idOf("count");
  const uint64_t left = idOf("left", "area");
  const uint64_t area = idOf("area");
  const uint64_t names0 = idOf("[ 0 ]", "names");
  const uint64_t arr1 = idOf("[ 1 ]", "arr");
  EXPECT_TRUE(views.EditValue(W::kGlobals, count, "25", false));
  EXPECT_EQ(Var<VT::Int>(0), 25);
  // A member row writes straight into its rectangle: area.left goes from 10 to 5. The whole
  // rectangle, in contrast, cannot be edited as one text.
  EXPECT_TRUE(views.EditValue(W::kGlobals, left, "5", false));
  EXPECT_EQ(Var<VT::Rect>(0).left, 5);
  EXPECT_FALSE(views.EditValue(W::kGlobals, area, "5", false)) << "a row with rows under it";
  EXPECT_FALSE(views.EditValue(W::kGlobals, names0, "z", false)) << "read-only";
  EXPECT_FALSE(views.EditValue(W::kLocals, count, "1", false)) << "no such local row";
  EXPECT_FALSE(views.EditValue(W::kGlobals, 0, "1", false)) << "no row has id 0";

  // Sorted by name ("arr" before "count") and opened, the rows lie elsewhere; the ids hold.
  views.With(W::kGlobals, [&](VariableTree& t, bool) {
    const RowPath before = PathOf(t, "count");
    t.SortVariableTree(0);
    t.Select(PathOf(t, "[ 1 ]", "arr"));
    // Makes sure that count really moved. If it had not, the edits below would succeed even if
    // rows were found by position.
    EXPECT_NE(PathOf(t, "count"), before);
  });
  EXPECT_TRUE(views.EditValue(W::kGlobals, count, "26", false));
  EXPECT_TRUE(views.EditValue(W::kGlobals, arr1, "7", false));
  EXPECT_EQ(Var<VT::Int>(0), 26);
  EXPECT_EQ(Var<VT::Int>(1, 1), 7);
  // After sorting, arr stands where count stood. An edit that went by position would have ended up
  // in arr, so its other elements must still be 0.
  EXPECT_EQ(Var<VT::Int>(1, 0), 0) << "nothing but the edited rows";
  EXPECT_EQ(Var<VT::Int>(1, 2), 0);

  // The window reads the texts the script thread made; remade, they show a change made
  // meanwhile, in the form asked for.
  Var<VT::Int>(0) = 255;
  views.With(W::kGlobals, [&](VariableTree& t, bool stopped) {
    EXPECT_TRUE(stopped);
    // The variable already holds 255, but displayText still has 26 from the last edit: reading the
    // tree does not read the variable again.
    EXPECT_EQ(t.FindById(count)->info->displayText, "26");
  });
  views.RemakeTexts(/*hexDisplay=*/true);
  views.With(W::kGlobals, [&](VariableTree& t, bool) {
    EXPECT_EQ(t.FindById(count)->info->displayText, "0x000000ff");
  });

  // The next stop builds new rows: an id of the last stop's names none of them.
  views.Resumed();
  // The id still belongs to a row, but the script is running, so the edit is refused.
  EXPECT_FALSE(views.EditValue(W::kGlobals, count, "30", false));
  views.RefreshAtStop(Runtime().globals, nullptr, false);
  // Stopped again, yet still refused: count now has a row with a new id. An edit begun at an
  // earlier stop can thus not land in a row built later.
  EXPECT_FALSE(views.EditValue(W::kGlobals, count, "30", false));
  EXPECT_EQ(Var<VT::Int>(0), 255);
  views.Resumed();
  // While the script runs the rows show the texts of the stop, whatever the values become.
  Var<VT::Int>(0) = 99;
  // Does nothing to the texts while running. The row keeps "255", made at the last stop, and not
  // the 99 the variable holds now.
  views.RemakeTexts(false);
  views.With(W::kGlobals, [&](VariableTree& t, bool stopped) {
    EXPECT_FALSE(stopped);
    // Looks the row up by its label, because the id in count was given at the first stop and no
    // longer names a row.
    EXPECT_EQ(t.Find(PathOf(t, "count"))->info->displayText, "255");
  });
}

// Sprites, sounds and buttons show what the object is when the script stops; an element never
// used shows what a new one is, and the debugger makes no object for it. A button's "enable" is
// edited like a Bool.
TEST_F(VariableTreeTest, ObjectRowsShowSpritesSoundsAndButtons) {
  // bg, se and menu, the first of each type, are filled with values here. blank, unused and idle
  // are not touched before the HasObject checks, so that those can tell whether the debugger
  // created anything.
  auto& sprite = *Var<VT::Sprite>(0).As<SpriteObject>();
  // The sprite's variable row shows this whole path, while its "name" row shows just title.png. A
  // sound shows the full name in both places.
  sprite.texture.fileName = "pictures\\title.png";
  sprite.hasAnimation = true;
  // "total frame" is the number of frames in the list, so three empty frames are enough to show 3.
  sprite.texture.animation.frames.resize(3);
  sprite.texture.levelDesc.width = 1024;
  sprite.texture.levelDesc.height = 512;
  sprite.texture.imageInfo.width = 800;
  sprite.texture.imageInfo.height = 450;
  sprite.SetPosition(12, 34);
  auto& sound = *Var<VT::Sound>(0).As<SoundObject>();
  sound.name = "se\\click.wav";
  sound.sampleRate = 22050;
  sound.bitsPerSample = 16;
  sound.channels = 2;
  sound.duration = 1500;
  auto& buttons = *Var<VT::Button>(0).As<ButtonObject>();
  buttons.buttons.resize(2);
  // The first button gets a sprite and an on sound but no click sound, and the second gets none of
  // them. The rows thus show both forms: "ok" and "null" for the sprite, true and false for the
  // sounds.
  buttons.buttons[0].sprite = ElementRef<SpriteObject>(&Var<VT::Sprite>(0));
  buttons.buttons[0].onSound = ElementRef<Sound>(&Var<VT::Sound>(0));
  buttons.buttons[0].x = 5;
  buttons.buttons[0].y = 6;
  buttons.buttons[0].fixedFrame = 2;
  // Starts as false so that the edit to "true" further down makes a visible change.
  buttons.buttons[1].enable = false;

  VariableTree tree;
  tree.Build(Runtime().globals);
  const std::string text = Render(tree);
  // Cuts the text before the Int category. The search is case-sensitive, so the lower-case "int"
  // in the type column does not end it early.
  const std::string objects = text.substr(0, text.find("Int\n"));
  EXPECT_EQ(objects,
            "Sprite\n"
            "  bg |  | sprite | pictures\\title.png\n"
            "    name |  | string | title.png (ro)\n"
            "    anime |  | bool | true (ro)\n"
            "    total frame |  | int | 3 (ro)\n"
            "    texture size |  |  | { 1024 512 } (ro)\n"
            "      width |  | int | 1024 (ro)\n"
            "      height |  | int | 512 (ro)\n"
            "    image size |  |  | { 800 450 } (ro)\n"
            "      width |  | int | 800 (ro)\n"
            "      height |  | int | 450 (ro)\n"
            "    pos |  |  | { 12 34 } (ro)\n"
            "      x |  | int | 12 (ro)\n"
            "      y |  | int | 34 (ro)\n"
            "  blank |  | sprite | \n"
            "    name |  | string |  (ro)\n"
            "    anime |  | bool | false (ro)\n"
            "    total frame |  | int | 0 (ro)\n"
            "    texture size |  |  | { 0 0 } (ro)\n"
            "      width |  | int | 0 (ro)\n"
            "      height |  | int | 0 (ro)\n"
            "    image size |  |  | { 0 0 } (ro)\n"
            "      width |  | int | 0 (ro)\n"
            "      height |  | int | 0 (ro)\n"
            "    pos |  |  | { 0 0 } (ro)\n"
            "      x |  | int | 0 (ro)\n"
            "      y |  | int | 0 (ro)\n"
            "Sound\n"
            "  se |  | sound | se\\click.wav\n"
            "    name |  | string | se\\click.wav (ro)\n"
            "    sampling rate |  | int | 22050 (ro)\n"
            "    bit rate |  | int | 16 (ro)\n"
            "    channel |  | int | 2 (ro)\n"
            "    time |  | int | 1500 (ro)\n"
            "    mode |  | string | stop (ro)\n"
            "  unused |  | sound | \n"
            "    name |  | string |  (ro)\n"
            "    sampling rate |  | int | 0 (ro)\n"
            "    bit rate |  | int | 0 (ro)\n"
            "    channel |  | int | 0 (ro)\n"
            "    time |  | int | 0 (ro)\n"
            "    mode |  | string | stop (ro)\n"
            "Button\n"
            "  menu |  | button | \n"
            "    num |  | int | 2 (ro)\n"
            "    object |  |  |  (ro)\n"
            "      [ 0 ] |  |  |  (ro)\n"
            "        sprite |  | string | ok (ro)\n"
            "        enable |  | bool | true\n"
            "        fixed |  | int | 2 (ro)\n"
            "        on sound |  | bool | true (ro)\n"
            "        click sound |  | bool | false (ro)\n"
            "        pos |  |  | { 5 6 } (ro)\n"
            "          x |  | int | 5 (ro)\n"
            "          y |  | int | 6 (ro)\n"
            "      [ 1 ] |  |  |  (ro)\n"
            "        sprite |  | string | null (ro)\n"
            "        enable |  | bool | false\n"
            "        fixed |  | int | -1 (ro)\n"
            "        on sound |  | bool | false (ro)\n"
            "        click sound |  | bool | false (ro)\n"
            "        pos |  |  | { 0 0 } (ro)\n"
            "          x |  | int | 0 (ro)\n"
            "          y |  | int | 0 (ro)\n"
            "  idle |  | button | \n"
            "    num |  | int | 0 (ro)\n"
            "    object |  |  |  (ro)\n");
  // Comes after Build and Render, since either could have created the object while asking for
  // values.
  EXPECT_FALSE(Var<VT::Sprite>(1).HasObject()) << "the debugger makes no object";
  EXPECT_FALSE(Var<VT::Sound>(1).HasObject());
  EXPECT_FALSE(Var<VT::Button>(1).HasObject());

  // The second button's enable, edited while stopped, reaches the button; "num" cannot be.
  VariableViews views;
  using W = VariableViews::Which;
  views.RefreshAtStop(Runtime().globals, nullptr, false);
  // Labels such as "enable" occur once per button, so this collects the ids of all rows with the
  // label from top to bottom and returns the nth, counted from 0. If there are too few, it returns
  // 0, an id that no row has.
  const auto idOf = [&](const char* label, size_t nth) {
    return views.With(W::kGlobals, [&](VariableTree& t, bool) {
      std::vector<uint64_t> found;
      std::function<void(const std::vector<VariableRow>&)> walk =
          [&](const std::vector<VariableRow>& rows) {
            for (const VariableRow& row : rows) {
              if (row.info && row.info->label == label) found.push_back(row.id);
              walk(row.children);
            }
          };
      walk(t.Top());
      return nth < found.size() ? found[nth] : uint64_t{0};
    });
  };
  EXPECT_TRUE(views.EditValue(W::kGlobals, idOf("enable", 1), "true", false));
  // buttons refers to the object taken at the start of the test, so this shows that the edit
  // changed that very object and not a copy held by the tree.
  EXPECT_TRUE(buttons.buttons[1].enable);
  EXPECT_FALSE(views.EditValue(W::kGlobals, idOf("num", 0), "5", false));
  EXPECT_FALSE(views.EditValue(W::kGlobals, idOf("mode", 0), "play", false));
}

}  // namespace
