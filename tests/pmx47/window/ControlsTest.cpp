/*
 * Runs the control classes against the test window system of the fixture, without a real desktop.
 * The program's side goes through the controls' properties; the user's side goes through the model
 * behind each window, whose ChooseFromWidget or DragFromWidget acts like a mouse. What the parent
 * is sent lands in received_, and the tests hand such messages back to OnCommand, OnScroll or
 * OnNotify, which accept only those of their own window. received_ grows during a test, so the
 * indexes and counts depend on the order of the steps.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/controls/ButtonModel.h"
#include "platform/ui/controls/ComboModel.h"
#include "platform/ui/controls/TabModel.h"
#include "platform/ui/controls/TrackbarModel.h"
#include "pmx47/window/Button.h"
#include "pmx47/window/ComboBox.h"
#include "pmx47/window/EditBox.h"
#include "pmx47/window/Slider.h"
#include "pmx47/window/Static.h"
#include "pmx47/window/TabControl.h"
#include "tests/pmx47/window/WindowTestFixture.h"
#include "tests/support/TempFolder.h"

namespace ui = kvr::ui;

namespace {

using ControlsTest = WindowTestFixture;

TEST_F(ControlsTest, TabsInsertSelectAndNotify) {
  TabControl tab;
  ASSERT_TRUE(tab.Create(parent_, Area(), ui::WS_CHILD, 0, "", ""));
  for (const char* text : {"one", "two", "three"}) tab.items.Add(text);
  // Index -1 appends, so "four" becomes item 3.
  tab.items.Insert("four", -1);
  EXPECT_EQ(tab.items.count.Get(), 4);
  EXPECT_EQ(tab.items.GetItem(3).text.Get(), "four");
  // An index past the last tab gives an item whose Index is -1 rather than a failure.
  EXPECT_EQ(tab.items.GetItem(4).Index(), -1);
  tab.items.Insert("zero", 0);
  EXPECT_EQ(tab.items.GetItem(0).text.Get(), "zero");
  EXPECT_EQ(tab.items.show.Get(), 1);  // the current tab moved with the insertion
  // Deselecting a tab that is not current succeeds and changes nothing.
  EXPECT_TRUE(tab.items.GetItem(2).selected.Set(false));
  EXPECT_EQ(tab.items.show.Get(), 1);
  EXPECT_TRUE(tab.items.GetItem(2).selected.Set(true));
  EXPECT_TRUE(tab.items.GetItem(2).selected.Get());
  EXPECT_TRUE(tab.items.GetItem(2).tag.Set(77));
  EXPECT_EQ(tab.items.GetItem(2).tag.Get(), 77);
  EXPECT_EQ(tab.displayRect.Get(), Rect(4, 28, 296, 196));

  // The user's choice asks the parent first; a refusal keeps the current tab.
  auto& model = *system_.State<ui::TabModel>(tab.GetHwnd());
  // Only the user's choice notifies the parent; the tabs selected by the program above sent
  // nothing, so the list holds just these two codes.
  model.ChooseFromWidget(4);
  EXPECT_EQ(NotifyCodes(), (std::vector<int32_t>{ui::TCN_SELCHANGING, ui::TCN_SELCHANGE}));
  EXPECT_EQ(tab.items.show.Get(), 4);
  // A nonzero answer to TCN_SELCHANGING refuses the change.
  notifyAnswer_ = 1;
  model.ChooseFromWidget(0);
  EXPECT_EQ(tab.items.show.Get(), 4);
  EXPECT_TRUE(tab.items.GetItem(0).Delete());
  EXPECT_TRUE(tab.items.DeleteAll());
  EXPECT_EQ(tab.items.count.Get(), 0);
}

TEST_F(ControlsTest, EditBoxTextSelectionAndLines) {
  EditBox edit;
  ASSERT_TRUE(edit.Create(parent_, Area(), ui::WS_CHILD | ui::ES_MULTILINE, 0, "", ""));
  ASSERT_TRUE(edit.text.Set("abcd"));
  // The caret stands inside the text to show that Append writes at the end, not at the caret, and
  // then leaves the caret at 2.
  edit.select.pos.Set(2);
  ASSERT_TRUE(edit.text.Append("XY"));
  EXPECT_EQ(edit.text.Get(), "abcdXY");
  EXPECT_EQ(edit.select.pos.Get(), 2);
  edit.SendMessage(ui::EM_SETSEL, 5, 1);  // made from right to left
  // The length is the distance between both ends whatever their order: from 5 to 1 is 4.
  EXPECT_EQ(edit.select.length.Get(), 4);
  edit.select.all.Set(true);
  EXPECT_EQ(edit.select.length.Get(), 6);
  EXPECT_EQ(edit.caption.Get(), "abcdXY");  // the window text is the edit's text

  edit.text.Set("first\r\n\x93\xfa\x96\x7b\r\nlast");
  EXPECT_EQ(edit.line.Count(), 3);
  // Bytes outside ASCII have to come back unchanged.
  EXPECT_EQ(edit.line.Get(1), "\x93\xfa\x96\x7b");
  for (int32_t outside : {-1, 3}) EXPECT_EQ(edit.line.Get(outside), "") << outside;

  EXPECT_EQ(edit.maxLength.Get(), 30000);
  // Zero lifts the limit: the control then reports the largest one it allows, not 0.
  ASSERT_TRUE(edit.maxLength.Set(0));
  EXPECT_EQ(edit.maxLength.Get(), 0x7FFFFFFE);
  edit.maxLength.Set(3);
  edit.text.Set("");
  // WM_CHAR is typed input, which the limit of 3 cuts off after "abc". The cast keeps a char with
  // its high bit set from turning into a negative wParam.
  for (char c : std::string("abcde")) edit.SendMessage(ui::WM_CHAR, static_cast<uint8_t>(c), 0);
  EXPECT_EQ(edit.text.Get(), "abc");
  // Every change was announced.
  EXPECT_FALSE(received_.empty());
  EXPECT_EQ(ui::HighWord(received_.back().wParam), ui::EN_CHANGE);
  // Passing the message on, as the parent window would, is what fills lastCommand.
  EXPECT_TRUE(edit.OnCommand(received_.back().wParam, edit.GetHwnd()));
  EXPECT_EQ(edit.lastCommand, ui::EN_CHANGE);
}

TEST_F(ControlsTest, EditBoxNumbersFormatAndFiles) {
  EditBox edit;
  ASSERT_TRUE(edit.Create(parent_, Area(), ui::WS_CHILD, 0, "", ""));
  struct Case {
    const char* text;
    int32_t integer;
    float real;
  };
  // The whole text must be a number: a trailing letter or a leading blank gives 0, not the part
  // that can be read. "2.5" is 0 as an integer but 2.5 as a float, so a result of 0 does not tell
  // bad text from a zero.
  const Case cases[] = {{"12", 12, 12.0f}, {"12a", 0, 0.0f},  {"", 0, 0.0f},
                        {" 12", 0, 0.0f},  {"-7", -7, -7.0f}, {"2.5", 0, 2.5f}};
  for (const Case& c : cases) {
    edit.text.Set(c.text);
    EXPECT_EQ(edit.text.GetInt(), c.integer) << c.text;
    EXPECT_FLOAT_EQ(edit.text.GetFloat(), c.real) << c.text;
  }
  edit.text.Format("%s=%d", "%n%s", 5);  // the values are never read as a format
  EXPECT_EQ(edit.text.Get(), "%n%s=5");
  TempFolder folder;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // LoadFile reads it.
  std::ofstream(folder / "text.txt", std::ios::binary) << "from a file";
  EXPECT_TRUE(edit.text.LoadFile((folder / "text.txt").c_str()));
  EXPECT_EQ(edit.text.Get(), "from a file");
  EXPECT_FALSE(edit.text.LoadFile((folder / "missing.txt").c_str()));
  // Without a window the properties answer defaults, -1 and an empty text.
  EditBox detached;
  EXPECT_EQ(detached.select.pos.Get(), -1);
  EXPECT_EQ(detached.text.Get(), "");
}

TEST_F(ControlsTest, ButtonsClickAndCheck) {
  Button check;
  Button first;
  Button second;
  ASSERT_TRUE(check.Create(parent_, Area(), ui::WS_CHILD | ui::BS_AUTOCHECKBOX, 0, "", "c"));
  // WS_GROUP opens a new group here. The next radio button comes without it and joins this one,
  // while the check box made before stays outside.
  ASSERT_TRUE(first.Create(parent_, Area(), ui::WS_CHILD | ui::WS_GROUP | ui::BS_AUTORADIOBUTTON, 0,
                           "", "1"));
  ASSERT_TRUE(second.Create(parent_, Area(), ui::WS_CHILD | ui::BS_AUTORADIOBUTTON, 0, "", "2"));
  EXPECT_FALSE(check.check.Get());
  ASSERT_TRUE(check.click.Click());
  EXPECT_TRUE(check.check.Get());
  // One click sends exactly one message.
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(ui::HighWord(received_[0].wParam), ui::BN_CLICKED);
  first.click.Click();
  second.click.Click();
  EXPECT_FALSE(first.check.Get());  // one radio button of the group
  EXPECT_TRUE(second.check.Get());
  EXPECT_TRUE(check.check.Get());  // not of the group
  first.check.Set(true);
  EXPECT_TRUE(first.check.Get());

  // The low word carries the control's id and the high word the code; both are kept only when the
  // handle is the button's own.
  EXPECT_TRUE(second.OnCommand(ui::MakeWParam(9, ui::BN_CLICKED), second.GetHwnd()));
  EXPECT_EQ(second.lastId, 9u);
  EXPECT_FALSE(second.OnCommand(ui::MakeWParam(3, 4), check.GetHwnd()));
  EXPECT_EQ(second.lastId, 9u);  // a message of another control changes nothing
  EXPECT_EQ(second.lastCode, ui::BN_CLICKED);
  check.enable.Set(false);
  check.click.Click();
  EXPECT_TRUE(check.check.Get());  // a disabled button takes no click
}

TEST_F(ControlsTest, ComboBoxEntries) {
  ComboBox combo;
  ASSERT_TRUE(combo.Create(parent_, Area(), ui::WS_CHILD | ui::CBS_DROPDOWNLIST, 0, "", ""));
  EXPECT_EQ(combo.items.Add("Alpha").ItemIndex(), 0);
  EXPECT_EQ(combo.items.Add("\x83\x41").ItemIndex(), 1);
  // Inserting at 1 pushes the entry that was there to 2, where the search below finds it.
  ComboBoxItem inserted = combo.items.GetItem(1).Insert("beta");
  EXPECT_EQ(inserted.ItemIndex(), 1);
  EXPECT_EQ(combo.items.count.Get(), 3);
  struct Case {
    const char* text;
    int32_t index;
  };
  // The search ignores the case of ASCII letters, and empty text finds nothing. In the two-byte
  // entries the second byte happens to be the code of 'A' or 'a'; folding it like a letter would
  // wrongly match \x83\x61 with \x83\x41.
  const Case cases[] = {{"alpha", 0}, {"BETA", 1}, {"", -1}, {"\x83\x61", -1}, {"\x83\x41", 2}};
  for (const Case& c : cases)
    EXPECT_EQ(combo.items.FindByText(c.text).ItemIndex(), c.index) << c.text;
  ComboBoxItem missing(&combo, 7);
  EXPECT_EQ(missing.text.Get(), "");
  EXPECT_TRUE(inserted.user.Set(42));
  // Read through another item object of the same index: the value is held by the control, not by
  // the object.
  EXPECT_EQ(combo.items.GetItem(1).user.Get(), 42);
  EXPECT_EQ(combo.items.sel.Get(), -1);
  EXPECT_TRUE(combo.items.sel.Set(2));
  EXPECT_EQ(combo.items.sel.Get(), 2);
  // An index past the end is refused and also clears the selection, so 2 does not stay chosen.
  EXPECT_FALSE(combo.items.sel.Set(9));
  EXPECT_EQ(combo.items.sel.Get(), -1);

  auto& model = *system_.State<ui::ComboModel>(combo.GetHwnd());
  model.ChooseFromWidget(1);
  // The single message comes from the user's choice; setting sel from the program sent none.
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_TRUE(combo.OnCommand(received_[0].wParam, combo.GetHwnd()));
  EXPECT_EQ(combo.lastCode, ui::CBN_SELCHANGE);
  // The user had chosen entry 1, and deleting the chosen entry leaves nothing selected.
  EXPECT_TRUE(inserted.Delete());
  EXPECT_EQ(combo.items.sel.Get(), -1);
  EXPECT_TRUE(combo.items.DeleteAll());
  EXPECT_EQ(combo.items.count.Get(), 0);
}

TEST_F(ControlsTest, StaticPictures) {
  Static picture;
  ASSERT_TRUE(picture.Create(parent_, Area(), ui::WS_CHILD | ui::SS_BITMAP, 0, "", ""));
  const uintptr_t bitmap = system_.CreateIcon({2, 1, {0xFF0000FFu, 0xFF00FF00u}});
  ASSERT_NE(bitmap, 0u);
  EXPECT_TRUE(picture.bitmap.Set(bitmap));
  EXPECT_EQ(picture.bitmap.Get(), bitmap);
  // The number is only stored and read back, so any value serves as a handle here.
  EXPECT_TRUE(picture.staticIcon.Set(5));
  EXPECT_EQ(picture.staticIcon.Get(), 5u);
  Static detached;
  // A control without a window has nowhere to put the picture.
  EXPECT_FALSE(detached.bitmap.Set(bitmap));
}

TEST_F(ControlsTest, AControlLetsGoOnlyOfItsOwnCapture) {
  {
    Button button;
    ASSERT_TRUE(button.Create(parent_, Area(), ui::WS_CHILD, 0, "", ""));
    system_.SetCapture(parent_);
    EXPECT_FALSE(button.mouse.Capture.Get());
    // Letting go of a capture that the button does not hold succeeds, but must leave the parent's
    // capture alone.
    EXPECT_TRUE(button.mouse.Capture.Set(false));
  }  // the button object goes with another window holding the capture
  EXPECT_EQ(system_.GetCapture(), parent_);
  WindowControl holder;
  holder.Attach(parent_);
  // The holder is attached to the window that has the capture, so this time it is released.
  EXPECT_TRUE(holder.mouse.Capture.Set(false));
  EXPECT_EQ(system_.GetCapture(), 0u);
}

TEST_F(ControlsTest, SliderRangeTicksAndTheUsersDrag) {
  Slider slider;
  ASSERT_TRUE(slider.Create(parent_, Area(), ui::WS_CHILD, 0, "", ""));
  auto& model = *system_.State<ui::TrackbarModel>(slider.GetHwnd());
  // The arguments are position, maximum, minimum and tick distance.
  slider.Setup(30, 100, 0, 10);
  EXPECT_EQ(slider.pos.Get(), 30);
  EXPECT_EQ(slider.max.Get(), 100);
  const std::set<int32_t> tens = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  EXPECT_EQ(model.Ticks(), tens);  // not at 100
  // A frequency of 0 removes the ticks.
  EXPECT_TRUE(slider.tick.SetFrequency(0));
  EXPECT_TRUE(model.Ticks().empty());
  EXPECT_FALSE(slider.tick.SetFrequency(-5));  // would never reach the end
  EXPECT_TRUE(model.Ticks().empty());
  // A position past the range is held at its end, 100.
  slider.pos.Set(500);
  EXPECT_EQ(slider.pos.Get(), 100);

  // The flag tells whether the drag ends. The first call sends one scroll message; the second
  // sends the closing TB_ENDTRACK with position 65 and then the release notification, three
  // messages in all.
  model.DragFromWidget(64, false);
  model.DragFromWidget(65, true);
  ASSERT_EQ(received_.size(), 3u);
  EXPECT_EQ(received_[0].message, ui::WM_HSCROLL);
  EXPECT_TRUE(slider.OnScroll(received_[1].wParam, received_[1].from));
  EXPECT_EQ(slider.lastScroll, ui::TB_ENDTRACK);
  EXPECT_EQ(ui::HighWord(received_[1].wParam), 65u);
  EXPECT_EQ(received_[2].code, ui::NM_RELEASEDCAPTURE);
  ui::NotifyHeader released{slider.GetHwnd(), 0, ui::NM_RELEASEDCAPTURE};
  EXPECT_TRUE(slider.OnNotify(0, &released));
  EXPECT_EQ(slider.lastCode, ui::NM_RELEASEDCAPTURE);
  // A scroll message that comes from another window is not taken.
  EXPECT_FALSE(slider.OnScroll(0, parent_));
}

}  // namespace
