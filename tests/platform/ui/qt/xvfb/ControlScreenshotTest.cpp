// Screenshots on a real X display (Xvfb in CI): a text-input box over the game picture that
// receives Japanese text, a picture drawn into the game window's client area, and a property
// sheet of two pages with a tree and a list. Each picture
// is checked for facts that follow from the scene, not from the drawing code.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/os/CodePage.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "pmx47/window/ListView.h"
#include "pmx47/window/MenuItems.h"
#include "pmx47/window/PropertySheet.h"
#include "pmx47/window/RichEdit.h"
#include "pmx47/window/TreeView.h"
#include "pmx47/window/WindowControl.h"
#include "tests/support/QtTestHost.h"
#include "tests/support/ScreenPictures.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"

// The desktop's libraries keep buffers for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

namespace ui = kvr::ui;

namespace {

constexpr uint32_t kPicture = 0xFF1E2850u;  // the game picture: dark blue

ui::QtWindowHost& Host() {
  return SharedQtHost(/*offscreen=*/false);
}

QImage Screenshot(ui::Hwnd window) {
  return screenpictures::Screenshot(Host(), window);
}

using screenpictures::DrawnPixels;

intptr_t DefaultProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
}

class ControlScreenshotTest : public XDisplayTest {
 protected:
  void SetUp() override {
    XDisplayTest::SetUp();
    if (IsSkipped()) return;
    system_->RegisterClass("game", &DefaultProc);
  }
  void TearDown() override {
    if (system_ != nullptr && main_ != 0) system_->DestroyWindow(main_);
    XDisplayTest::TearDown();
  }

  // The game window, 640 by 480, showing the dark blue picture.
  void MakeGameWindow() {
    ui::WindowCreate create;
    create.className = "game";
    create.title = "game";
    create.width = 640;
    create.height = 480;
    create.style = ui::WS_CAPTION | ui::WS_VISIBLE;
    main_ = system_->CreateWindow(create);
    Host().SetPresenter(presenter_, main_);
    std::vector<uint32_t> pixels(640 * 480, kPicture);
    presenter_.Present(pixels.data(), 640, 480, 640 * 4);
    QApplication::processEvents();
  }

  // The host keeps the presenter it was given for the life of the process.
  static inline ui::FramePresenter presenter_;
  HWND main_ = 0;
};

TEST_F(ControlScreenshotTest, ATextInputBoxOverTheGamePictureShowsTheJapaneseTyped) {
  MakeGameWindow();
  RichEdit box;
  ASSERT_TRUE(
      box.Create(main_, Rect(100, 200, 420, 240), ui::WS_CHILD | ui::WS_VISIBLE, 0, "", ""));
  box.zOrder.Set(WinZOrder::kTopMost);
  box.SetTextColor(0x0000FF, 0, -1);  // red, as the control takes colours
  box.focus.Set(true);
  QWidget* editor = Host().Widget(box.GetHwnd());
  ASSERT_NE(editor, nullptr);
  // No input method runs under Xvfb: the text arrives as the input method commits it, then as
  // keys.
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("山田太郎"));
  QApplication::sendEvent(editor, &commit);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
  QApplication::sendEvent(editor, &key);
  EXPECT_EQ(box.text.GetRange(0, -1), os::Utf8ToCp932Lossy("山田太郎1"));

  const QImage shot = Screenshot(main_);
  ASSERT_EQ(shot.width(), 640);
  ASSERT_EQ(shot.height(), 480);
  EXPECT_EQ(shot.pixel(50, 50) & 0xFFFFFF, kPicture & 0xFFFFFF);    // the picture around the box
  EXPECT_EQ(shot.pixel(430, 220) & 0xFFFFFF, kPicture & 0xFFFFFF);  // just right of it
  EXPECT_EQ(shot.pixel(410, 235) & 0xFFFFFF, 0xFFFFFFu);            // the box's own white
  // The typed characters are drawn in red in the left part of the box.
  int red = 0;
  for (int y = 200; y < 240; ++y) {
    for (int x = 100; x < 260; ++x) {
      const QRgb p = shot.pixel(x, y);
      if (qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110) ++red;
    }
  }
  EXPECT_GT(red, 40);
}

std::vector<uint32_t> gCommands;  // the menu commands the menu window received

intptr_t MenuWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::WM_COMMAND) gCommands.push_back(static_cast<uint32_t>(wParam & 0xFFFF));
  return DefaultProc(window, message, wParam, lParam);
}

// A menu bar whose last item is right-justified, as the main menu's 終了(&E) is: the bar shows
// it at the window's right edge and the first item at its left; Alt and its access key, typed
// into the window, choose it.
TEST_F(ControlScreenshotTest, APictureDrawnIntoTheClientAreaShowsOverTheGameUntilTheNextFrame) {
  MakeGameWindow();
  WindowControl game;
  game.Attach(main_);
  ASSERT_TRUE(game.dc.Begin(false));
  const gdi::Brush red{gdi::MakeColorRef(255, 0, 0)};
  EXPECT_TRUE(game.dc.GetHdc()->FillRect({100, 100, 200, 150}, red));
  EXPECT_TRUE(game.dc.End());

  const QRect drawn(100, 100, 100, 50);
  QImage shot;
  ASSERT_TRUE(WaitUntil([&] {
    QApplication::processEvents();
    shot = Screenshot(main_);
    return shot.pixel(150, 125) == qRgb(255, 0, 0);
  }));
  EXPECT_EQ(DrawnPixels(shot, drawn, kPicture), drawn.width() * drawn.height());
  // Around it the game picture stays as it was.
  EXPECT_EQ(DrawnPixels(shot, QRect(0, 0, 640, 100), kPicture), 0);
  EXPECT_EQ(shot.pixel(99, 125), kPicture);
  EXPECT_EQ(shot.pixel(200, 125), kPicture);

  // The next presented frame covers it.
  constexpr uint32_t kGreen = 0xFF00A000u;
  const std::vector<uint32_t> pixels(640 * 480, kGreen);
  presenter_.Present(pixels.data(), 640, 480, 640 * 4);
  EXPECT_TRUE(WaitUntil([&] {
    QApplication::processEvents();
    return Screenshot(main_).pixel(150, 125) == kGreen;
  }));
  game.Attach(0);
}

TEST_F(ControlScreenshotTest, ARightJustifiedMenuItemStandsAtTheBarsRightEnd) {
  XInput x;
  if (!x.Available()) GTEST_SKIP() << "needs the X server's test extension";
  system_->RegisterClass("menuwindow", &MenuWindowProc);
  ui::WindowCreate create;
  create.className = "menuwindow";
  create.title = "menu";
  create.width = 640;
  create.height = 200;
  create.style = ui::WS_CAPTION | ui::WS_VISIBLE;
  main_ = system_->CreateWindow(create);
  MenuItems bar;
  ASSERT_TRUE(bar.Add(os::Utf8ToCp932Lossy("ゲーム(&G)"), 100));
  ASSERT_TRUE(bar.Add(os::Utf8ToCp932Lossy("終了(&E)"), 101));
  MenuItem quit = bar.FindByText(os::Utf8ToCp932Lossy("終了(&E)"));
  ASSERT_TRUE(quit.rightOrder.Set(false)) << "false right-justifies too";
  ASSERT_TRUE(system_->SetMenu(main_, bar));
  ASSERT_TRUE(system_->DrawMenuBar(main_));
  QWidget* window = Host().Widget(main_)->window();
  // Where each item stands in the window, once the bar is laid out.
  const auto itemRect = [&](const char* text) {
    for (QMenuBar* menuBar : window->findChildren<QMenuBar*>()) {
      for (QAction* action : menuBar->actions()) {
        if (action->text() == QString::fromUtf8(text) && menuBar->isVisible())
          return QRect(menuBar->mapTo(window, menuBar->actionGeometry(action).topLeft()),
                       menuBar->actionGeometry(action).size());
      }
    }
    return QRect();
  };
  QRect game, quitRect;
  ASSERT_TRUE(WaitUntil([&] {
    QApplication::processEvents();
    game = itemRect("ゲーム(&G)");
    quitRect = itemRect("終了(&E)");
    return window->isVisible() && game.isValid() && quitRect.isValid();
  }));
  EXPECT_LT(game.left(), 20);
  EXPECT_GT(quitRect.right(), window->width() - 20);
  EXPECT_EQ(quitRect.top(), game.top()) << "on the same bar line";

  gCommands.clear();
  x.Focus(window->winId());
  ASSERT_TRUE(WaitUntil([&] {
    QApplication::processEvents();
    return window->isActiveWindow();
  }));
  x.Tap('e', XInput::kAlt);
  EXPECT_TRUE(WaitUntil([&] {
    QApplication::processEvents();
    return gCommands == std::vector<uint32_t>{101};
  }));
}

// Pages of the sheet: a tree on the first, a list on the second.
constexpr ui::DialogItemTemplate kTreePage[] = {
    {ui::kTreeViewClass, "", 1001, 5, 5, 150, 90, ui::TVS_HASBUTTONS | ui::TVS_LINESATROOT},
};
constexpr ui::DialogItemTemplate kListPage[] = {
    {ui::kListViewClass, "", 1002, 5, 5, 150, 90, ui::LVS_REPORT},
};
constexpr ui::DialogTemplate kPages[] = {
    {960, "ツリー", 0, 0, 160, 100, 0, "", 9, kTreePage},
    {961, "リスト", 0, 0, 160, 100, 0, "", 9, kListPage},
};

std::vector<int> gInitialised;
// The page's tree object lives as long as the page: a tree object removes its items when it goes.
TreeView gTree;

intptr_t TreePageProc(HWND page, uint32_t message, uintptr_t, intptr_t) {
  if (message != ui::WM_INITDIALOG) return 0;
  gInitialised.push_back(960);
  TreeView& tree = gTree;
  tree.Attach(ui::WindowSystem::Current()->GetDlgItem(page, 1001));
  TreeItem top = tree.root.Get();
  TreeItem sprites = top.AddChild("Sprite", 0);
  sprites.AddChild("\x94\x77\x8c\x69", 1);  // "背景"
  top.AddChild("Sound", 0);
  sprites.expand.Set(true);
  return 1;
}

intptr_t ListPageProc(HWND page, uint32_t message, uintptr_t, intptr_t) {
  if (message != ui::WM_INITDIALOG) return 0;
  gInitialised.push_back(961);
  ListView list;
  list.Attach(ui::WindowSystem::Current()->GetDlgItem(page, 1002));
  list.extendedStyle.Set(ui::LVS_EX_GRIDLINES | ui::LVS_EX_FULLROWSELECT);
  list.columns.Add("\x8e\xed\x97\xde", 120);  // "種類"
  list.columns.Add("Key", 90);
  for (const char* action : {"Next", "Skip", "Auto"})
    list.items.Add(action, 0).subItems.SetText(1, "Enter");
  return 1;
}

TEST_F(ControlScreenshotTest, APropertySheetOfTwoPagesWithATreeAndAList) {
  ui::InstallDialogTemplates(kPages);
  gInitialised.clear();
  QImage first;
  QImage second;
  QSize sheetSize;
  // Where the player's part got to; said on standard error too, so that a run that never ends
  // shows where it stopped.
  const char* step = "the sheet is not shown yet";
  const auto reached = [&step](const char* now) {
    step = now;
    std::fprintf(stderr, "property sheet: %s\n", now);
  };
  ui::Hwnd shown = 0;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    ADD_FAILURE() << "the sheet did not end; last step: " << step;
    if (shown != 0 && system_->IsWindow(shown)) ui::EndDialog(*system_, shown, ui::IDCANCEL);
  });
  watchdog.start(60'000);
  system_->SetDialogResponder([&](ui::Hwnd sheet, int32_t) {
    shown = sheet;
    reached("shown");
    QTimer::singleShot(0, [&, sheet] {
      // Whatever fails below, the sheet ends, so that the test reports instead of waiting.
      struct EndSheet {
        ui::WindowSystem& system;
        ui::Hwnd sheet;
        ~EndSheet() { system.SendMessage(system.GetDlgItem(sheet, ui::IDOK), ui::BM_CLICK, 0, 0); }
      } end{*system_, sheet};
      reached("the player looks at the first page");
      QWidget* widget = Host().Widget(sheet);
      ASSERT_NE(widget, nullptr);
      sheetSize = widget->size();
      first = Screenshot(sheet);
      reached("first page taken");
      // The player picks the second tab.
      QWidget* tabs = Host().Widget(system_->GetDlgItem(sheet, ui::kSheetTabId));
      ASSERT_NE(tabs, nullptr);
      auto* strip = tabs->findChild<QTabBar*>();
      ASSERT_NE(strip, nullptr);
      strip->setCurrentIndex(1);
      QApplication::processEvents();
      reached("second tab picked");
      second = Screenshot(sheet);
      reached("second page taken; OK is clicked");
    });
  });
  PropertySheet sheet;
  sheet.AddPage(PropertySheetPage(960, &TreePageProc));
  sheet.AddPage(PropertySheetPage(961, &ListPageProc));
  const std::string caption = os::Utf8ToCp932Lossy("設定");
  sheet.caption.Set(caption.c_str());
  EXPECT_EQ(sheet.Show(), 1);
  watchdog.stop();
  system_->SetDialogResponder(nullptr);

  EXPECT_EQ(gInitialised, (std::vector<int>{960, 961}));
  ASSERT_FALSE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(first.size(), sheetSize);
  // The tab control stands at (7, 7) with its pages 4 pixels in and below the 24-pixel strip of
  // tabs, so each page's control starts at (18, 42) and is 225 by 135: inside it, the tree's
  // three rows and the list's header and three rows are drawn text on a plain background, and
  // the lower part, below the rows, is plain.
  const QRect rows(24, 46, 110, 50);
  const QRect below(24, 130, 200, 40);
  const QRgb treeBackground = first.pixel(200, 160);
  EXPECT_GT(DrawnPixels(first, rows, treeBackground), 40);
  EXPECT_EQ(DrawnPixels(first, below, treeBackground), 0);
  const QRgb listBackground = second.pixel(200, 160);
  EXPECT_GT(DrawnPixels(second, rows, listBackground), 40);
  EXPECT_EQ(DrawnPixels(second, below, listBackground), 0);
  gTree.Attach(0);
}

}  // namespace
