/*
 * Drives a rich edit control through its RichEdit wrapper and checks the outcome through the
 * wrapper's getters and, for colours, in the RichEditModel behind the same window. Ranges, caret
 * positions and search results count characters, while the strings passed in and out are Shift-JIS
 * bytes, so several cases turn on that difference. The base fixture supplies the window system,
 * the parent window and received_, where the notices sent to the parent are found.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/controls/RichEditModel.h"
#include "pmx47/window/RichEdit.h"
#include "tests/pmx47/window/WindowTestFixture.h"
#include "tests/support/TempFolder.h"

namespace ui = kvr::ui;

namespace {

// "日本語" and "かな" in Shift-JIS.
constexpr const char* kNihongo = "\x93\xfa\x96\x7b\x8c\xea";
// Two characters in 4 bytes, against kNihongo's three in 6, so a count of characters and a count
// of bytes can't be mistaken for each other.
constexpr const char* kKana = "\x82\xa9\x82\xc8";

class RichEditTest : public WindowTestFixture {
 protected:
  // EXPECT rather than ASSERT, because an ASSERT returns from the function and gtest does not
  // allow that in a constructor.
  RichEditTest() { EXPECT_TRUE(edit_.Create(parent_, Area(), ui::WS_CHILD, 0, "", "")); }

  // Dereferences the state unchecked, so the control must have its window before a test calls
  // this.
  ui::RichEditModel& Model() { return *system_.State<ui::RichEditModel>(edit_.GetHwnd()); }
  // The colour of each character of [first, last).
  std::vector<uint32_t> Colors(size_t first, size_t last) {
    std::vector<uint32_t> colors;
    for (size_t i = first; i < last; ++i) colors.push_back(Model().Buffer().AttrAt(i));
    return colors;
  }

  RichEdit edit_;
};

TEST_F(RichEditTest, RangesCountCharactersAndKeepDoubleByteCharactersWhole) {
  ASSERT_TRUE(edit_.text.Set("0123456789"));
  EXPECT_EQ(edit_.text.GetRange(0, -1), "0123456789");
  EXPECT_EQ(edit_.text.GetRange(2, 5), "234");
  edit_.text.Set((std::string("ab") + kNihongo + "cd").c_str());
  struct Case {
    int32_t first, last;
    std::string text;
  };
  // The characters are a, b, three double-byte ones, c, d, numbered 0 to 6. A last of -1 or beyond
  // the text means its end; a reversed range or a negative first gives nothing. The literals are
  // split after \xea because a hex escape swallows following hex digits, and c and d are such
  // digits.
  const Case cases[] = {
      {0, -1, std::string("ab") + kNihongo + "cd"},
      {2, 3, "\x93\xfa"},
      {3, 6,
       "\x96\x7b\x8c\xea"
       "c"},
      {4, 100,
       "\x8c\xea"
       "cd"},
      {4, 2, ""},
      {-3, 2, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit_.text.GetRange(c.first, c.last), c.text) << c.first << ", " << c.last;
  }
}

TEST_F(RichEditTest, ColoursByRangeAndTheSelectionTheyLeave) {
  edit_.text.Set("abcdefgh");
  edit_.select.Set(1, 2);
  ASSERT_TRUE(edit_.SetTextColor(0x0000FF, 0, -1));
  EXPECT_EQ(Colors(0, 8), std::vector<uint32_t>(8, 0x0000FF));
  EXPECT_EQ(edit_.cursor.pos.Get(), 1);  // the whole text is coloured without selecting
  EXPECT_EQ(edit_.select.length.Get(), 1);
  // Unlike the whole-text call, a partial range is coloured by selecting it and stays selected:
  // start 3, length 6 - 3 = 3.
  ASSERT_TRUE(edit_.SetTextColor(0x00FF00, 3, 6));
  EXPECT_EQ(edit_.cursor.pos.Get(), 3);
  EXPECT_EQ(edit_.select.length.Get(), 3);
  EXPECT_EQ(Colors(2, 7), (std::vector<uint32_t>{0xFF, 0xFF00, 0xFF00, 0xFF00, 0xFF}));
  // Text typed after the whole-text colour takes it; an empty box keeps it for its first text.
  edit_.text.Clear();
  edit_.SetTextColor(0x123456, 0, -1);
  edit_.SendMessage(ui::WM_CHAR, 'x', 0);
  EXPECT_EQ(Colors(0, 1), (std::vector<uint32_t>{0x123456}));
  RichEdit detached;
  EXPECT_FALSE(detached.SetTextColor(0, 0, -1));
}

TEST_F(RichEditTest, FindAndHighlight) {
  edit_.text.Set("go to go, ago GO");
  EXPECT_EQ(edit_.FindText("", 0, -1, false, false, false), -1);
  // The matches begin at 0, 6, 11 (inside "ago") and 14 ("GO"). Starting at 1 passes over the
  // first, so 6 is next. The three flags are whole word, match case and backwards, in that order.
  EXPECT_EQ(edit_.FindText("go", 1, -1, false, true, false), 6);
  EXPECT_EQ(edit_.FindText("go", 7, -1, false, true, false), 11);  // inside "ago"
  EXPECT_EQ(edit_.FindText("go", 7, -1, true, true, false), -1);
  // With whole words on, "ago" is passed over, and with case ignored "GO" at 14 matches.
  EXPECT_EQ(edit_.FindText("go", 7, -1, true, false, false), 14);
  EXPECT_EQ(edit_.FindText("go", 9, 0, false, true, true), 6);  // backwards from 9
  // Highlight takes whole words: the colour check at 11 finds "ago" still in the automatic colour.
  EXPECT_TRUE(edit_.Highlight("go", 0x00FF00, 0, -1));
  EXPECT_EQ(Colors(0, 2), std::vector<uint32_t>(2, 0x00FF00));
  EXPECT_EQ(Colors(6, 8), std::vector<uint32_t>(2, 0x00FF00));
  EXPECT_EQ(Colors(11, 13), std::vector<uint32_t>(2, ui::RichEditModel::kAutoColor));
  EXPECT_FALSE(edit_.Highlight("none", 0x00FF00, 0, -1));
  edit_.text.Set((std::string(kKana) + kNihongo + kKana).c_str());
  // The characters are kana 0-1, kNihongo 2-4, kana 5-6, so the second match is at 5; counted in
  // bytes it would be 10.
  EXPECT_EQ(edit_.FindText(kKana, 1, -1, false, true, false), 5);
}

TEST_F(RichEditTest, LinesAndColumns) {
  edit_.text.Set((std::string("abc\r\n") + kNihongo + "\n\tab").c_str());
  // Both kinds of line break are stored as a single \r, so a break counts as one character and the
  // lines start at 0, 4 and 8.
  EXPECT_EQ(edit_.text.GetRange(0, -1), std::string("abc\r") + kNihongo + "\r\tab");
  struct Case {
    int32_t line;
    std::string text;
  };
  const Case cases[] = {{0, "abc"}, {1, kNihongo}, {2, "\tab"}, {3, ""}, {-1, ""}};
  for (const Case& c : cases) EXPECT_EQ(edit_.lines.Get(c.line), c.text) << c.line;
  // Mode 1 gives the line; mode 4 the column with a tab counting 4.
  EXPECT_EQ(edit_.cursor.row.GetAt(9), 2);
  edit_.cursor.row.SetMode(4);
  EXPECT_EQ(edit_.cursor.row.GetAt(10), 5);  // after the tab and "a"
  EXPECT_EQ(edit_.cursor.row.GetAt(6), 2);   // two double-byte characters into line 1
  edit_.cursor.pos.Set(5);
  EXPECT_EQ(edit_.cursor.row.Get(), 1);
  EXPECT_EQ(edit_.cursor.col.Get(), 1);
}

TEST_F(RichEditTest, TheLimitCutsWhatDoesNotFit) {
  ASSERT_TRUE(edit_.text.limit.Set(4));
  edit_.text.Set("abcdef");
  EXPECT_EQ(edit_.text.GetRange(0, -1), "abcd");
  edit_.text.Set(kKana);
  edit_.text.Append(kNihongo);  // two characters fit
  EXPECT_EQ(edit_.text.GetRange(0, -1), std::string(kKana) + "\x93\xfa\x96\x7b");
  edit_.SendMessage(ui::WM_CHAR, 'x', 0);
  // The limit counts characters but length counts bytes: four double-byte characters fill the
  // limit of 4 and read as 8. The typed x was refused because the box was full.
  EXPECT_EQ(edit_.text.length.Get(), 8);
  edit_.text.limit.Set(0);  // the largest limit
  EXPECT_EQ(edit_.text.limit.Get(), 65536);
}

TEST_F(RichEditTest, CaretSelectionUndoAndView) {
  edit_.text.Set("hello world");
  edit_.select.Set(6, -1);
  EXPECT_EQ(edit_.select.GetText(), "world");
  edit_.cursor.pos.Set(0);
  // The selection grows from the caret, so the caret has to be put at 0 first.
  edit_.select.length.Set(5);
  EXPECT_EQ(edit_.select.GetText(), "hello");
  edit_.select.color.Set(0xFF0000);
  EXPECT_EQ(Colors(0, 1), (std::vector<uint32_t>{0xFF0000}));
  // A wParam of 1 makes the replacement undoable, which the undo and redo below depend on.
  edit_.SendMessage(ui::EM_REPLACESEL, 1, reinterpret_cast<intptr_t>("bye"));
  EXPECT_EQ(edit_.text.GetRange(0, -1), "bye world");
  EXPECT_TRUE(edit_.undo.Undo());
  EXPECT_EQ(edit_.text.GetRange(0, -1), "hello world");
  EXPECT_TRUE(edit_.redo.Redo());
  EXPECT_EQ(edit_.text.GetRange(0, -1), "bye world");
  EXPECT_EQ(edit_.view.startChar.Get(), 0);
  EXPECT_EQ(edit_.view.startLine.Get(), 0);
  EXPECT_EQ(edit_.view.endChar.Get(), 9);
  // Bound but without a window, the messages go nowhere and answer 0.
  RichEdit detached;
  EXPECT_EQ(detached.cursor.pos.Get(), 0);
  EXPECT_EQ(detached.view.startLine.Get(), 0);
  EXPECT_EQ(detached.text.GetRange(0, -1), "");
}

TEST_F(RichEditTest, PlainTextStreamsAndRichTextRefused) {
  TempFolder folder;
  const std::string text = folder / "in.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // StreamIn opens it.
  std::ofstream(text, std::ios::binary) << "line\r\nnext";
  const std::string rich = folder / "in.RTF";
  std::ofstream(rich, std::ios::binary) << "{\\rtf1 x}";
  EXPECT_TRUE(edit_.StreamIn(text.c_str()));
  EXPECT_EQ(edit_.text.GetRange(0, -1), "line\rnext");
  EXPECT_FALSE(edit_.StreamIn(rich.c_str()));
  EXPECT_EQ(edit_.text.GetRange(0, -1), "line\rnext");
  EXPECT_FALSE(edit_.StreamIn((folder / "missing.txt").c_str()));
  const std::string out = folder / "out.txt";
  EXPECT_TRUE(edit_.StreamOut(out.c_str()));
  std::ifstream written(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "line\rnext");
  // The name's extension alone decides here, and the refusal comes before a file is created.
  EXPECT_FALSE(edit_.StreamOut((folder / "out.rtf").c_str()));
  EXPECT_FALSE(std::filesystem::exists(folder / "out.rtf"));
}

TEST_F(RichEditTest, NotificationsAndCommands) {
  ui::SelChange change;
  change.header = {edit_.GetHwnd(), 0, ui::EN_SELCHANGE};
  EXPECT_TRUE(edit_.OnNotify(0, &change.header));
  EXPECT_EQ(edit_.lastGroupNotify[2], &change.header);
  // The handle plus one stands for a window that is not this control.
  ui::NotifyHeader other{edit_.GetHwnd() + 1, 0, ui::EN_LINK};
  EXPECT_FALSE(edit_.OnNotify(0, &other));
  EXPECT_EQ(edit_.lastNotify, nullptr);  // a record from another window clears the last one
  EXPECT_TRUE(edit_.OnCommand(ui::MakeWParam(5, ui::EN_CHANGE), edit_.GetHwnd()));
  EXPECT_EQ(edit_.lastCommand, ui::EN_CHANGE);
  EXPECT_FALSE(edit_.OnCommand(0, edit_.GetHwnd() + 1));
  // A rich edit announces changes only when asked to.
  edit_.text.Set("quiet");
  EXPECT_TRUE(received_.empty());
  edit_.SendMessage(ui::EM_SETEVENTMASK, 0, ui::ENM_CHANGE);
  edit_.text.Set("heard");
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(ui::HighWord(received_[0].wParam), ui::EN_CHANGE);
}

}  // namespace
