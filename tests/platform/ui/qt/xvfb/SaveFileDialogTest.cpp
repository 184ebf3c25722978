// The save-file dialog on a real X display (Xvfb in CI), played with X key events: its own title
// and the filter's description as the game wrote it, a warning for a folder that does not exist,
// the questions before a file is replaced or made, and a hook that hears the dialog and may
// refuse the file chosen. The dialog stays open until a file is taken.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/SaveDialog.h"
#include "tests/support/QtTestHost.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"

namespace ui = kvr::ui;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);

// What the hook heard (window thread), read by the player's thread.
std::mutex gHookMutex;
std::vector<std::pair<int32_t, std::string>> gNotified;  // code and path of each WM_NOTIFY
std::atomic<int> gFilesOffered{0};

// Refuses the first file offered, takes the next.
uintptr_t Hook(HWND dialog, uint32_t message, uintptr_t, intptr_t lParam) {
  if (message != ui::WM_NOTIFY) return message == ui::WM_INITDIALOG ? 1 : 0;
  const auto* notify = reinterpret_cast<const ui::FileNotify*>(lParam);
  {
    std::lock_guard lock(gHookMutex);
    gNotified.emplace_back(notify->header.code, notify->path);
  }
  if (notify->header.code != ui::CDN_FILEOK) return 0;
  const int offered = ++gFilesOffered;
  (void)ui::WindowSystem::Current()->SendMessage(dialog, ui::DM_SETMSGRESULT, 0,
                                                 offered == 1 ? 1 : 0);
  return 1;
}

// The modal window in front, as the player sees it.
struct Front {
  enum class Kind { kNone, kFileDialog, kBox } kind = Kind::kNone;
  unsigned long window = 0;
  std::string title;
  std::string text;    // a box's
  std::string filter;  // the file type the dialog shows
  bool fixedSize = false;
};

Front LookAtTheFront() {
  Front front;
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    front.kind = Front::Kind::kBox;
    front.text = box->text().toStdString();
  } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    front.kind = Front::Kind::kFileDialog;
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
      front.filter = types->currentText().toStdString();
    front.fixedSize = dialog->minimumSize() == dialog->maximumSize();
  } else {
    return front;
  }
  front.window = modal->winId();
  front.title = modal->windowTitle().toStdString();
  return front;
}

class SaveFileDialogTest : public XDisplayTest {
 protected:
  // The player's thread: what is in front now, asked of the window thread.
  static Front InFront() {
    Front front;
    QMetaObject::invokeMethod(
        qApp, [&front] { front = LookAtTheFront(); }, Qt::BlockingQueuedConnection);
    return front;
  }
  // Waits until a window of that kind is in front and gives it the keyboard.
  bool Focused(Front::Kind kind, Front& front) {
    if (!WaitUntil(
            [&] {
              front = InFront();
              return front.kind == kind;
            },
            kGenerous)) {
      return false;
    }
    x_.Focus(front.window);
    return true;
  }
  // Types a name into the dialog's file name and presses Return: a box is to come up.
  bool Offer(const std::string& name, Front& box) {
    Front dialog;
    if (!Focused(Front::Kind::kFileDialog, dialog)) return false;
    x_.Tap('a', XInput::kControl);
    x_.Type(name);
    x_.Tap(XK_Return);
    return Focused(Front::Kind::kBox, box);
  }
  // Whatever the player left open is closed, so that a fault fails the test instead of holding
  // it.
  static void CloseWhatIsOpen() {
    QMetaObject::invokeMethod(
        qApp,
        [] {
          while (QWidget* modal = QApplication::activeModalWidget()) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (dialog == nullptr) break;
            dialog->reject();
          }
        },
        Qt::BlockingQueuedConnection);
  }
  // Shows the dialog here while the player's moves run on a thread of their own; what the
  // moves leave open is closed after them.
  static bool Play(SaveDialog& dialog, const std::function<void()>& moves) {
    std::atomic<bool> done{false};
    std::thread player([&] {
      moves();
      CloseWhatIsOpen();
      done = true;
      QMetaObject::invokeMethod(
          qApp, [] {}, Qt::QueuedConnection);
    });
    const bool taken = dialog.Show();
    // The player may still ask this thread what is in front.
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    player.join();
    return taken;
  }

  XInput x_;
};

TEST_F(SaveFileDialogTest, ThePlayerIsWarnedAskedAndHeardUntilAFileIsTaken) {
  if (!x_.Available()) GTEST_SKIP() << "the X server has no test extension";
  gNotified.clear();
  gFilesOffered = 0;
  TempFolder folder;
  std::ofstream(folder / "old.txt") << "kept";
  const std::string filter =
      os::Utf8ToCp932Lossy("テキストファイル(*.txt)") + '\0' + "*.txt" + '\0' + '\0';
  SaveDialog dialog;
  (void)dialog.filter.Set(filter.c_str());
  (void)dialog.initPath.Set(folder.Path().c_str());
  (void)dialog.initFileName.Set("debug.txt");
  (void)dialog.defaultExtension.Set("txt");
  (void)dialog.enableFilePath.Set(true);
  (void)dialog.overwritePrompt.Set(true);
  (void)dialog.createPrompt.Set(true);
  (void)dialog.callBack.Set(&Hook);

  Front opened, noFolder, replace, create, createAgain;
  bool refused = false;
  const bool taken = Play(dialog, [&] {
    if (!Focused(Front::Kind::kFileDialog, opened)) return;
    // A folder that is not there: warned, and the dialog stays.
    if (!Offer("nofolder/out.txt", noFolder)) return;
    x_.Tap(XK_Return);
    // An existing file: asked first; No keeps the dialog.
    if (!Offer("old.txt", replace)) return;
    x_.Tap(XK_Escape);
    // A new file: asked first; Yes offers it to the hook, which refuses it the first time.
    if (!Offer("new.txt", create)) return;
    x_.Tap('y');
    refused = WaitUntil([] { return gFilesOffered == 1; }, kGenerous);
    if (!refused || !Offer("new.txt", createAgain)) return;
    x_.Tap('y');
    (void)WaitUntil([] { return InFront().kind == Front::Kind::kNone; }, kGenerous);
  });

  EXPECT_TRUE(taken);
  EXPECT_EQ(dialog.path.Get(), folder / "new.txt");
  EXPECT_EQ(opened.title, "名前を付けて保存");
  EXPECT_EQ(opened.filter, "テキストファイル(*.txt)");
  EXPECT_TRUE(opened.fixedSize) << "a hooked dialog without the sizing flag keeps its size";
  EXPECT_EQ(noFolder.title, "名前を付けて保存");
  EXPECT_EQ(noFolder.text,
            "フォルダー「" + folder / "nofolder" +
                "」が見つかりません。\n名前を確かめてから、もう一度選んでください。");
  EXPECT_EQ(replace.text, "「old.txt」という名前のファイルが既にあります。\n置き換えますか？");
  EXPECT_EQ(create.text, "「new.txt」というファイルはありません。\n作成しますか？");
  EXPECT_EQ(createAgain.text, create.text);
  EXPECT_TRUE(refused);
  std::ifstream kept(folder / "old.txt");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "kept");
  // The hook heard the dialog open first, and only the files the player confirmed.
  std::lock_guard lock(gHookMutex);
  ASSERT_FALSE(gNotified.empty());
  EXPECT_EQ(gNotified.front().first, ui::CDN_INITDONE);
  std::vector<std::string> offered;
  for (const auto& [code, path] : gNotified) {
    if (code == ui::CDN_FILEOK) offered.push_back(path);
  }
  EXPECT_EQ(offered, (std::vector<std::string>{folder / "new.txt", folder / "new.txt"}));
}

// Without a hook, or with the sizing flag, the player may resize the dialog.
TEST_F(SaveFileDialogTest, OnlyAHookedDialogWithoutTheSizingFlagKeepsItsSize) {
  const struct {
    bool hook, sizing, fixed;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "hook " << c.hook << ", sizing " << c.sizing);
    SaveDialog dialog;
    (void)dialog.enableSizing.Set(c.sizing);
    if (c.hook) (void)dialog.callBack.Set(&Hook);
    Front opened;
    EXPECT_FALSE(Play(dialog, [&] {
      (void)WaitUntil(
          [&] {
            opened = InFront();
            return opened.kind == Front::Kind::kFileDialog;
          },
          kGenerous);
    }));
    ASSERT_EQ(opened.kind, Front::Kind::kFileDialog);
    EXPECT_EQ(opened.fixedSize, c.fixed);
  }
}

}  // namespace
