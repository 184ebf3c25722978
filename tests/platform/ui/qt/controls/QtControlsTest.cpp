// The controls' widgets offscreen: each shows its model, and what the user does in it reaches the
// model and the parent as the system's controls report it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <memory>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "pmx47/window/ComboBox.h"
#include "pmx47/window/EditBox.h"
#include "pmx47/window/ListView.h"
#include "pmx47/window/RichEdit.h"
#include "pmx47/window/Slider.h"
#include "pmx47/window/TabControl.h"
#include "pmx47/window/TreeView.h"
#include "tests/support/QtTestHost.h"

// Fontconfig keeps its caches of the fonts that Qt's widgets asked for until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this hook by its unmangled name, hence extern "C". A "leak:" line drops
  // reports whose allocation stack matches the pattern, here by library name.
  return "leak:libfontconfig.so\n";
}

namespace ui = kvr::ui;

namespace {

ui::QtWindowHost& Host() {
  return SharedQtHost(/*offscreen=*/true);
}

// Notification codes in the order ParentProc received them. The fixture empties both lists before
// a test body runs, since globals outlive a test.
std::vector<int32_t> gNotified;
std::vector<uint32_t> gCommands;

// Records what a control tells its parent, then still hands the message to the default procedure,
// so recording doesn't alter the outcome. The header behind lParam belongs to the sender, so its
// code is copied out and the pointer is not kept.
intptr_t ParentProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::WM_NOTIFY)
    gNotified.push_back(reinterpret_cast<ui::NotifyHeader*>(lParam)->code);
  // In a control's WM_COMMAND the high word is the notification code and the low word the
  // control's id.
  if (message == ui::WM_COMMAND) gCommands.push_back(ui::HighWord(wParam));
  return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
}

// A subclass of an edit control that takes the typed 'x' for itself.
WNDPROC gOriginal = nullptr;
// Returning 0 without calling gOriginal is what swallows the 'x'; other messages go on to the
// procedure that was replaced, so gOriginal has to hold it.
intptr_t NoLetterX(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::WM_CHAR && wParam == 'x') return 0;
  return ui::WindowSystem::CallWindowProc(gOriginal, window, message, wParam, lParam);
}

class QtControlsTest : public ::testing::Test {
 protected:
  QtControlsTest() : system_(Host()) {
    // The window system must be attached and current before CreateWindow: ParentProc dereferences
    // Current() for whatever message it gets, including those sent during creation.
    Host().Attach(system_);
    ui::WindowSystem::SetCurrent(&system_);
    gNotified.clear();
    gCommands.clear();
    system_.RegisterClass("parent", &ParentProc);
    ui::WindowCreate create;
    create.className = "parent";
    create.width = 640;
    create.height = 480;
    create.style = ui::WS_CAPTION | ui::WS_VISIBLE;
    parent_ = system_.CreateWindow(create);
  }
  ~QtControlsTest() override {
    // The parent goes while the window system is still current, because messages sent during
    // destruction would also pass through ParentProc.
    system_.DestroyWindow(parent_);
    ui::WindowSystem::SetCurrent(nullptr);
  }

  // Gives null both when the host has no widget for the window and when the widget is of another
  // class, so callers assert on the result before using it.
  template <typename W>
  W* Shown(HWND window) {
    return dynamic_cast<W*>(Host().Widget(window));
  }
  static void Settle() { QApplication::processEvents(); }

  ui::WindowSystem system_;
  HWND parent_ = 0;
};

TEST_F(QtControlsTest, TreeAndListWidgetsShowTheirModels) {
  TreeView tree;
  ASSERT_TRUE(tree.Create(parent_, Rect(0, 0, 200, 200), ui::WS_CHILD | ui::WS_VISIBLE, 0, "", ""));
  TreeItem top = tree.root.Get();
  TreeItem a = top.AddChild("a", 1);
  a.AddChild("\x93\xfa\x96\x7b", 2);  // "日本"
  top.AddChild("b", 3);
  a.expand.Set(true);
  auto* treeView = Shown<QTreeView>(tree.GetHwnd());
  ASSERT_NE(treeView, nullptr);
  // Without an argument rowCount() counts top-level rows: "a" and "b" make 2, and the child of "a"
  // is left out.
  ASSERT_EQ(treeView->model()->rowCount(), 2);
  const QModelIndex first = treeView->model()->index(0, 0);
  // Passing first as the parent index reaches the child of "a". The model was given code page 932
  // bytes, so this also checks their conversion for Qt.
  EXPECT_EQ(treeView->model()->index(0, 0, first).data().toString(), QString::fromUtf8("日本"));
  EXPECT_TRUE(treeView->isExpanded(first));
  // Choosing a row in the widget selects the item and tells the parent.
  treeView->setCurrentIndex(treeView->model()->index(1, 0));
  EXPECT_EQ(tree.selectItem.Get().text.Get(), "b");
  EXPECT_EQ(gNotified.back(), ui::TVN_SELCHANGED);

  ListView list;
  ASSERT_TRUE(list.Create(parent_, Rect(200, 0, 400, 200),
                          ui::WS_CHILD | ui::WS_VISIBLE | ui::LVS_REPORT, 0, "", ""));
  list.columns.Add("name", 60);
  list.columns.Add("\x92\x6c", 80);  // "値"
  for (int i = 0; i < 3; ++i)
    list.items.Add(("row" + std::to_string(i)).c_str(), i).subItems.SetText(1, "v");
  auto* table = Shown<QTableView>(list.GetHwnd());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->model()->rowCount(), 3);
  EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("値"));
  EXPECT_EQ(table->columnWidth(1), 80);
  // Drops the tree's notifications and any from filling the list, so that a non-empty list below
  // can come from the row selection.
  gNotified.clear();
  table->selectRow(2);
  EXPECT_TRUE(list.items.GetItemAt(2).select.Get());
  EXPECT_FALSE(gNotified.empty());
  // Now the other direction, from program to widget, which needs a turn of the event loop before
  // the widget is checked.
  list.items.GetItemAt(0).select.Set(true);
  Settle();
  EXPECT_TRUE(table->selectionModel()->isRowSelected(0, {}));
}

// A control's changes are shown once the window thread is back in its loop, or at once when the
// window is updated (UpdateWindow).
TEST_F(QtControlsTest, UpdatingAWindowShowsItsChangesAtOnce) {
  ComboBox combo;
  EXPECT_FALSE(combo.Update());  // no window yet
  ASSERT_TRUE(combo.Create(parent_, Rect(0, 0, 100, 20),
                           ui::WS_CHILD | ui::WS_VISIBLE | ui::CBS_DROPDOWNLIST, 0, "", ""));
  combo.items.Add("one");
  auto* box = Shown<QComboBox>(combo.GetHwnd());
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->count(), 1);
  combo.items.Add("two");
  // The old count shows that adding an item doesn't reach the widget by itself; no events are
  // processed between here and the check after Update().
  EXPECT_EQ(box->count(), 1) << "shown before the loop ran";
  EXPECT_TRUE(combo.Update());
  EXPECT_EQ(box->count(), 2);
  system_.DestroyWindow(combo.GetHwnd());
  // The combo object outlives its window, and Update() reports failure again as it did before
  // creation.
  EXPECT_FALSE(combo.Update());
}

TEST_F(QtControlsTest, TypedAndComposedTextReachesTheModel) {
  RichEdit box;
  ASSERT_TRUE(box.Create(parent_, Rect(10, 10, 210, 40), ui::WS_CHILD | ui::WS_VISIBLE, 0, "", ""));
  // The colour has red in its lowest byte, so 0x0000FF is the QColor(255, 0, 0) expected below.
  // The box is still empty here, so the colour has to carry over to text entered later.
  box.SetTextColor(0x0000FF, 0, -1);
  auto* editor = Shown<QTextEdit>(box.GetHwnd());
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  // Text committed by the input method, then a key typed.
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("山田"));
  // sendEvent delivers synchronously and doesn't take ownership, so the event can live on the
  // stack and the model can be checked straight away.
  QApplication::sendEvent(editor, &commit);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(editor, &key);
  EXPECT_EQ(box.text.GetRange(0, -1), os::Utf8ToCp932Lossy("山田a"));
  EXPECT_EQ(editor->textColor(), QColor(255, 0, 0));  // the box's colour for what was typed
  // The limit cuts what the player types; the widget shows what the control kept.
  box.text.limit.Set(4);
  QInputMethodEvent more;
  more.setCommitString(QString::fromUtf8("太郎"));
  QApplication::sendEvent(editor, &more);
  // The limit counts characters, not bytes: "山田a" is 3, so of the two committed one more fits,
  // making 4. In code page 932 those first three already take 5 bytes.
  EXPECT_EQ(box.text.GetRange(0, -1), os::Utf8ToCp932Lossy("山田a太"));
  EXPECT_EQ(editor->toPlainText(), QString::fromUtf8("山田a太"));
  // Text set by the program shows in the widget.
  box.text.Set("\x83\x65\x83\x58\x83\x67");  // "テスト"
  Settle();
  EXPECT_EQ(editor->toPlainText(), QString::fromUtf8("テスト"));
}

TEST_F(QtControlsTest, AKeyTakenByASubclassNeverReachesTheWidget) {
  EditBox edit;
  ASSERT_TRUE(edit.Create(parent_, Rect(0, 0, 100, 20), ui::WS_CHILD | ui::WS_VISIBLE, 0, "", ""));
  // SetWindowProc returns the procedure it replaces, which NoLetterX needs for forwarding.
  gOriginal = ui::WindowSystem::Current()->SetWindowProc(edit.GetHwnd(), &NoLetterX);
  auto* line = Shown<QLineEdit>(edit.GetHwnd());
  ASSERT_NE(line, nullptr);
  for (const char* typed : {"a", "x", "b"}) {
    // Qt's letter key codes are consecutive, so 'x' gives Key_A + 23, which is Key_X.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A + (typed[0] - 'a'), Qt::NoModifier,
                  QString::fromLatin1(typed));
    QApplication::sendEvent(line, &key);
  }
  EXPECT_EQ(edit.text.Get(), "ab");
  EXPECT_EQ(line->text(), QStringLiteral("ab"));
  EXPECT_EQ(gCommands.back(), ui::EN_CHANGE);
}

TEST_F(QtControlsTest, ComboSliderAndTabWidgetsReportTheUser) {
  ComboBox combo;
  ASSERT_TRUE(combo.Create(parent_, Rect(0, 0, 100, 20),
                           ui::WS_CHILD | ui::WS_VISIBLE | ui::CBS_DROPDOWNLIST, 0, "", ""));
  combo.items.Add("one");
  combo.items.Add("two");
  combo.items.sel.Set(0);
  auto* box = Shown<QComboBox>(combo.GetHwnd());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 2);
  // Qt emits activated for a user's choice and not for setCurrentIndex(), so the test emits it
  // directly to stand in for the user.
  emit box->activated(1);
  EXPECT_EQ(combo.items.sel.Get(), 1);
  EXPECT_EQ(gCommands.back(), ui::CBN_SELCHANGE);

  Slider slider;
  ASSERT_TRUE(
      slider.Create(parent_, Rect(0, 30, 200, 20), ui::WS_CHILD | ui::WS_VISIBLE, 0, "", ""));
  slider.Setup(10, 127, 0, 8);
  auto* bar = Shown<QSlider>(slider.GetHwnd());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 127);
  EXPECT_EQ(bar->tickInterval(), 8);
  bar->setValue(64);
  EXPECT_EQ(slider.pos.Get(), 64);

  TabControl tabs;
  ASSERT_TRUE(
      tabs.Create(parent_, Rect(0, 60, 300, 200), ui::WS_CHILD | ui::WS_VISIBLE, 0, "", ""));
  tabs.items.Add("first");
  tabs.items.Add("second");
  Settle();
  // The host's widget for a tab control is searched for the QTabBar inside it, unlike the other
  // controls here, whose widget is cast directly.
  auto* strip = Host().Widget(tabs.GetHwnd())->findChild<QTabBar*>();
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->count(), 2);
  gNotified.clear();
  strip->setCurrentIndex(1);
  EXPECT_EQ(tabs.items.show.Get(), 1);
  // Comparing the whole list checks the order too, the "changing" notice before the "changed" one,
  // and that nothing else was sent.
  EXPECT_EQ(gNotified, (std::vector<int32_t>{ui::TCN_SELCHANGING, ui::TCN_SELCHANGE}));
}

// A dialog runs in Qt's loop until its OK button is clicked in its window.
constexpr ui::DialogItemTemplate kItems[] = {
    {ui::kButtonClass, "OK", ui::IDOK, 10, 10, 50, 14, ui::WS_TABSTOP},
};
constexpr ui::DialogTemplate kDialogs[] = {{950, "Q", 0, 0, 100, 40, 0, "", 9, kItems}};

intptr_t EndOnOk(HWND dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  if (message == ui::WM_COMMAND && ui::LowWord(wParam) == ui::IDOK) {
    // The 42 given here comes back as DialogBox's result; returning 1 marks the message as
    // handled.
    ui::EndDialog(*ui::WindowSystem::Current(), dialog, 42);
    return 1;
  }
  return 0;
}

TEST_F(QtControlsTest, AModalDialogEndsWhenItsButtonIsClicked) {
  ui::InstallDialogTemplates(kDialogs);
  // DialogBox doesn't return until the dialog ends, so the click has to be arranged beforehand.
  // The responder receives the dialog's handle and queues a zero-delay timer, which fires once
  // Qt's loop is running.
  system_.SetDialogResponder([this](ui::Hwnd dialog, int32_t) {
    // The click comes from Qt's loop once the dialog waits in it.
    QTimer::singleShot(0, [this, dialog] {
      auto* button =
          dynamic_cast<QPushButton*>(Host().Widget(system_.GetDlgItem(dialog, ui::IDOK)));
      ASSERT_NE(button, nullptr);
      EXPECT_TRUE(Host().Widget(dialog)->isVisible());
      // The click reaches EndOnOk as WM_COMMAND with IDOK in the low word, and that ends the
      // dialog.
      button->click();
    });
  });
  EXPECT_EQ(ui::DialogBox(system_, 950, parent_, &EndOnOk, 0), 42);
  system_.SetDialogResponder(nullptr);
}

}  // namespace
