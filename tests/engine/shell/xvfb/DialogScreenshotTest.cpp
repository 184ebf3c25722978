// The slot dialog with two thumbnails and a text-input dialog, shown in real windows on the X
// display (Xvfb in CI) and photographed while they are open. Each picture is checked for facts
// that follow from the files and the layout, not from the drawing code. Every dialog is ended by
// a fallback timer if the expected state never comes, and a watchdog ends a test whose window
// thread is stuck, so a test fails with a message instead of hanging.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/DialogRequest.h"
#include "engine/commands/InputDialogRequest.h"
#include "engine/commands/SystemDevices.h"
#include "engine/shell/Engine.h"
#include "engine/shell/InputDialogWindow.h"
#include "engine/shell/ListChoiceDialog.h"
#include "engine/shell/ModalDialog.h"
#include "engine/shell/SlotDialog.h"
#include "engine/shell/SlotDialogWindow.h"
#include "engine/shell/SlotFiles.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/Dialogs.h"
#include "pmx47/graphics/Bitmap.h"
#include "resources/Resources.h"
#include "tests/engine/shell/xvfb/DemoCopy.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/ScreenPictures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Watchdog.h"
#include "tests/support/XInput.h"

namespace ui = kvr::ui;
namespace fs = std::filesystem;

namespace {

// Ends a modal dialog that was not shown, or that the test's own steps did not end, in time.
constexpr std::chrono::milliseconds kFallback(10000);
// Ends a test that is stuck where no timer of the window thread can end it.
constexpr std::chrono::seconds kWatchdogLimit(120);

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pixels of one exact colour and the box around them.
struct ColourArea {
  int count = 0;
  QRect box;
};
ColourArea AreaOf(const QImage& image, QRgb colour) {
  ColourArea area;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) continue;
      ++area.count;
      area.box |= QRect(x, y, 1, 1);
    }
  }
  return area;
}

using screenpictures::DrawnPixels;

class DialogScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    watchdog_ = std::make_unique<Watchdog>(kWatchdogLimit);
    watchdog_->Step("opening the display and the game's window");
    desktop_ = std::make_unique<QtDesktop>();
    InstallResources();
    ui::WindowCreate create;
    create.className = ui::kStaticClass;
    create.title = "game";
    create.width = 640;
    create.height = 480;
    create.style = ui::WS_CAPTION | ui::WS_VISIBLE;
    owner_ = desktop_->windows.CreateWindow(create);
  }
  void TearDown() override {
    if (desktop_ == nullptr) return;
    desktop_->windows.SetDialogResponder(nullptr);
    desktop_->windows.DestroyWindow(owner_);
  }

  // Once the next dialog is on the screen (shown and exposed), `look` runs inside its modal loop
  // (and ends it). A dialog that is not on the screen within the fallback time, or that is still
  // open that long after `look`, is cancelled and the test fails saying which.
  void WhenShown(std::function<void(ui::Hwnd dialog)> look) {
    desktop_->windows.SetDialogResponder([this, look](ui::Hwnd dialog, int32_t) {
      watchdog_->Step("waiting for the dialog to be on the screen");
      auto* poll = new QTimer(&guard_);
      auto deadline = std::chrono::steady_clock::now() + kFallback;
      QObject::connect(poll, &QTimer::timeout, [=, this, looked = false]() mutable {
        const bool open = desktop_->windows.IsWindow(dialog);
        if (open && !looked && OnScreen(dialog)) {
          looked = true;
          watchdog_->Step("looking at the dialog");
          look(dialog);
          deadline = std::chrono::steady_clock::now() + kFallback;
          return;
        }
        if (open && std::chrono::steady_clock::now() < deadline) return;
        poll->deleteLater();
        watchdog_->Step("after the dialog");
        if (open) {
          ADD_FAILURE() << (looked ? "the dialog stayed open after the test's steps"
                                   : "the dialog was not on the screen in time");
          (void)ui::EndDialog(desktop_->windows, dialog, ui::IDCANCEL);
        } else if (!looked) {
          ADD_FAILURE() << "the dialog closed before it was on the screen";
        }
      });
      poll->start(10);
    });
  }

  // Whether the window is shown and the X server has exposed it (it can be drawn and grabbed).
  bool OnScreen(ui::Hwnd window) {
    QWidget* widget = desktop_->host.Widget(window);
    QWindow* shown = widget != nullptr ? widget->window()->windowHandle() : nullptr;
    return widget != nullptr && widget->isVisible() && shown != nullptr && shown->isExposed();
  }

  // Where a control lies in the dialog's picture.
  QRect RectIn(ui::Hwnd dialog, int32_t id) {
    QWidget* frame = desktop_->host.Widget(dialog);
    QWidget* control = desktop_->host.Widget(desktop_->windows.GetDlgItem(dialog, id));
    if (frame == nullptr || control == nullptr) return QRect();
    return QRect(control->mapTo(frame, QPoint(0, 0)), control->size());
  }

  std::unique_ptr<Watchdog> watchdog_;  // the last to go: it watches the desktop's end too
  std::unique_ptr<QtDesktop> desktop_;
  ui::Hwnd owner_ = 0;
  QObject guard_;  // cancels the test's timers when the test ends
};

// Slot 1 has a red thumbnail, slot 2 a green one, slot 3 none: the first page shows both
// pictures at their 80 by 60 size, the red one in the first row above the green one, in the
// same column; the empty slot's row has no picture.
TEST_F(DialogScreenshotTest, TheSlotDialogShowsTheThumbnailsOfThePage) {
  TempFolder user;
  const SlotFiles files(user.Path());
  ASSERT_TRUE(os::FileSystem::MakeDirectories(files.Folder()));
  const auto writeThumbnail = [&](int32_t slot, uint8_t r, uint8_t g, uint8_t b) {
    Bitmap picture;
    ASSERT_TRUE(picture.Create(80, 60, 24));
    for (int32_t y = 0; y < 60; ++y) {
      uint8_t* p = picture.Row(y);
      for (int32_t x = 0; x < 80; ++x, p += 3) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
    }
    ASSERT_TRUE(picture.Save(files.ThumbnailPath(slot)));
  };
  writeThumbnail(0, 0xFF, 0, 0);
  writeThumbnail(1, 0, 0xFF, 0);
  std::ofstream(files.CommentPath(0), std::ios::binary) << "first";

  SlotDialog model(files, SlotDialog::Hooks());
  SlotDialogWindow window(desktop_->windows, model);
  QImage shot;
  std::string firstLabel;
  QRect comment;
  QRect emptyThumbnail;
  WhenShown([&](ui::Hwnd dialog) {
    QApplication::processEvents();
    shot = screenpictures::Screenshot(desktop_->host, dialog);
    comment = RectIn(dialog, SlotDialogWindow::kFirstCommentId);
    emptyThumbnail = RectIn(dialog, SlotDialogWindow::kFirstThumbnailId + 2);
    firstLabel = desktop_->windows.GetWindowText(
        desktop_->windows.GetDlgItem(dialog, SlotDialogWindow::kFirstLabelId));
    (void)desktop_->windows.SendMessage(dialog, ui::WM_COMMAND, SlotDialogWindow::kCancelId, 0);
  });
  window.Run(owner_, /*saveMode=*/false);

  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(firstLabel.substr(0, 11), "No 01 Time ");
  const ColourArea red = AreaOf(shot, qRgb(0xFF, 0, 0));
  const ColourArea green = AreaOf(shot, qRgb(0, 0xFF, 0));
  // The pictures are shown whole, perhaps less a frame of a few pixels.
  EXPECT_GE(red.count, 70 * 50);
  EXPECT_LE(red.count, 80 * 60);
  EXPECT_GE(green.count, 70 * 50);
  EXPECT_LE(green.count, 80 * 60);
  EXPECT_EQ(red.box.left(), green.box.left());
  // One row apart: the rows are 80 pixels apart.
  EXPECT_EQ(green.box.top() - red.box.top(), 80);
  // Nothing of either colour in the third row.
  EXPECT_LT(green.box.bottom(), red.box.top() + 160);
  // The first slot's comment is written in its field.
  ASSERT_TRUE(shot.rect().contains(comment));
  const QRgb fieldBackground = shot.pixel(comment.right() - 4, comment.bottom() - 4);
  EXPECT_GT(DrawnPixels(shot, comment.adjusted(3, 3, -3, -3), fieldBackground), 10);
  // The empty slot's thumbnail is a sunken frame around nothing: its shadow runs down the left
  // and along the top, and inside it the dialog's background shows.
  ASSERT_TRUE(shot.rect().contains(emptyThumbnail));
  const QRgb background = shot.pixel(emptyThumbnail.center());
  EXPECT_GE(DrawnPixels(shot, QRect(emptyThumbnail.topLeft(), QSize(1, emptyThumbnail.height())),
                        background),
            emptyThumbnail.height() - 2);
  EXPECT_GE(DrawnPixels(shot, QRect(emptyThumbnail.topLeft(), QSize(emptyThumbnail.width(), 1)),
                        background),
            emptyThumbnail.width() - 2);
  EXPECT_EQ(DrawnPixels(shot, emptyThumbnail.adjusted(3, 3, -3, -3), background), 0);
}

// The list-choice dialog is 47 dialog units tall and its drop-down box's window 100: the box
// shows closed, inside the dialog, with the first item written in it. Down and Enter typed into
// the dialog choose the second item.
TEST_F(DialogScreenshotTest, TheListChoiceShowsItsFirstItemInTheClosedBox) {
  XInput x;
  if (!x.Available()) GTEST_SKIP() << "needs the X server's test extension";
  ListDialogRequest request;
  request.items = {os::Utf8ToCp932Lossy("はじめから"), os::Utf8ToCp932Lossy("つづきから"),
                   os::Utf8ToCp932Lossy("おわる")};
  request.caption = os::Utf8ToCp932Lossy("選択");
  request.Post();
  QImage shot;
  QRect box;
  std::string shownItem;
  WhenShown([&](ui::Hwnd dialog) {
    QApplication::processEvents();
    shot = screenpictures::Screenshot(desktop_->host, dialog);
    box = RectIn(dialog, ListChoiceDialog::kListId);
    auto* combo = qobject_cast<QComboBox*>(
        desktop_->host.Widget(desktop_->windows.GetDlgItem(dialog, ListChoiceDialog::kListId)));
    if (combo != nullptr) shownItem = combo->currentText().toStdString();
    // The keys reach the dialog once this look returns to its loop.
    x.Focus(desktop_->host.Widget(dialog)->window()->winId());
    x.Tap(XK_Down);
    x.Tap(XK_Return);
  });
  ListChoiceDialog(desktop_->windows, request).Run(owner_);
  EXPECT_EQ(request.chosenIndex, 1);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shownItem, "はじめから");
  ASSERT_TRUE(shot.rect().contains(box)) << "the box lies inside the dialog";
  // The item's text is drawn in the box's left part (the arrow is at its right).
  const QRect face(box.left() + 3, box.top() + 3, box.width() / 2, box.height() - 6);
  const QRgb background = shot.pixel(face.right(), face.top());
  EXPECT_GT(DrawnPixels(shot, face, background), 20);
}

// The wide text-input dialog shows the request's texts: the entered name in its field, the
// label above it, and nothing in the field's right part (the text is short).
TEST_F(DialogScreenshotTest, TheTextInputDialogShowsTheRequestsTexts) {
  InputDialogRequest request;
  request.strings = {os::Utf8ToCp932Lossy("名前"), os::Utf8ToCp932Lossy("名前を入力"),
                     os::Utf8ToCp932Lossy("山田"), os::Utf8ToCp932Lossy("決定"),
                     os::Utf8ToCp932Lossy("やめる")};
  request.ints = {10, 0, 2};
  QImage shot;
  QRect field;
  QRect label;
  std::string caption;
  WhenShown([&](ui::Hwnd dialog) {
    QApplication::processEvents();
    shot = screenpictures::Screenshot(desktop_->host, dialog);
    caption = desktop_->windows.GetWindowText(dialog);
    field = RectIn(dialog, InputDialogWindow::kEditId);
    label = RectIn(dialog, InputDialogWindow::kLabelId);
    (void)desktop_->windows.SendMessage(dialog, ui::WM_COMMAND, ui::IDOK, 0);
  });
  EXPECT_TRUE(InputDialogWindow(desktop_->windows, request, /*nameEntry=*/false).Run(owner_));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(caption, os::Utf8ToCp932Lossy("名前"));
  // The wide template's field is 200 dialog units wide.
  EXPECT_EQ(field.width(), ui::DialogUnitsToPixelsX(200));
  ASSERT_TRUE(shot.rect().contains(field));
  const QRgb fieldBackground = shot.pixel(field.right() - 4, field.center().y());
  const QRect text(field.left() + 2, field.top() + 3, field.width() / 3, field.height() - 6);
  const QRect rest(field.left() + field.width() / 2, field.top() + 3, field.width() / 2 - 6,
                   field.height() - 6);
  EXPECT_GT(DrawnPixels(shot, text, fieldBackground), 20);
  EXPECT_EQ(DrawnPixels(shot, rest, fieldBackground), 0);
  EXPECT_GT(DrawnPixels(shot, label, shot.pixel(label.right(), label.top())), 10);
  EXPECT_EQ(request.strings[2], os::Utf8ToCp932Lossy("山田"));
}

// The demo's player saves in the first slot with a comment through "セーブ(&S)", then loads it
// through "ロード(&L)": the slot keeps the thumbnail and the comment, the demo's save function
// writes its file, and its load function says which slot came back.
TEST_F(DialogScreenshotTest, TheDemoSavesAndLoadsThroughTheSlotDialog) {
  const fs::path game = CopyOfTheDemo();
  ASSERT_FALSE(game.empty()) << "no demo built under KVR_BINARY_DIR";
  ui::WindowSystem& windows = desktop_->windows;
  std::vector<std::string> boxes;
  windows.SetBoxResponder([&](const ui::BoxRequest& box) {
    boxes.push_back(os::Cp932ToUtf8Lossy(box.text));
    return ui::IDOK;
  });
  int dialogsDone = 0;
  // The player presses the first row's button once it is enabled (in save mode, once the
  // game's frame has been captured), typing a comment first when saving.
  windows.SetDialogResponder([&](ui::Hwnd dialog, int32_t templateId) {
    if (templateId != SlotDialogWindow::kTemplateId) return;
    auto* poll = new QTimer(&guard_);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(poll, &QTimer::timeout, [&, poll, dialog, started] {
      const ui::Hwnd button = windows.GetDlgItem(dialog, SlotDialogWindow::kFirstButtonId);
      if (!windows.IsWindow(dialog)) {
        poll->deleteLater();
      } else if (windows.IsEnabled(button)) {
        poll->stop();
        poll->deleteLater();
        SetControlText(windows, windows.GetDlgItem(dialog, SlotDialogWindow::kFirstCommentId),
                       "demo");
        (void)windows.SendMessage(button, ui::BM_CLICK, 0, 0);
        ++dialogsDone;
      } else if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
        poll->deleteLater();
        ADD_FAILURE() << "the slot dialog's buttons were never enabled";
        (void)windows.SendMessage(dialog, ui::WM_COMMAND, SlotDialogWindow::kCancelId, 0);
      }
    });
    poll->start(16);
  });
  bool played = false;
  {
    Engine::Settings settings;
    settings.gameFolder = game.string();
    settings.presenter = &desktop_->presenter;
    settings.timeLimitMs = 60000;
    settings.silentAudio = true;
    Engine engine(windows, settings);
    std::thread player([&] {
      const bool running =
          xvfbgame::Eventually(windows, [&] { return desktop_->presenter.FrameCount() >= 10; });
      if (running) (void)windows.PostMessage(engine.MainWindow(), ui::WM_COMMAND, 100, 0);
      const bool saved = running && xvfbgame::Eventually(windows, [&] {
                           return dialogsDone == 1 && !TheSystemDevices().slotDialog.IsBusy() &&
                                  fs::exists(game / "save" / "slot00.dat");
                         });
      if (saved) (void)windows.PostMessage(engine.MainWindow(), ui::WM_COMMAND, 101, 0);
      played = saved && xvfbgame::Eventually(windows, [&] { return boxes.size() == 1; });
      Engine::RequestEnd();
    });
    EXPECT_EQ(engine.Run(), 0);
    player.join();
  }
  EXPECT_TRUE(played);
  const SlotFiles files((game / "save").string());
  EXPECT_EQ(ReadFile(files.ThumbnailPath(0)).substr(0, 2), "BM");
  EXPECT_EQ(ReadFile(files.CommentPath(0)), "demo\r\n");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "スロット1を読み込みました。");
  fs::remove_all(game);
}

}  // namespace
