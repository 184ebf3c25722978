// The debugger fills its lists and trees from the script thread while the window thread serves
// the window layer: every operation is a message that waits for the window thread.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/WindowThread.h"
#include "pmx47/window/ListView.h"
#include "pmx47/window/RichEdit.h"
#include "pmx47/window/TreeView.h"
#include "pmx47/window/WindowControl.h"
#include "tests/support/WaitUntil.h"

namespace ui = kvr::ui;

namespace {

constexpr uint32_t kShowPicture = ui::WM_USER + 5;

// What the display made of the pictures drawn into the parent, on the window thread.
std::atomic<int> gPicturesShown{0};
std::atomic<int> gTornPictures{0};

// Shows the parent's newest picture as the display does (each is drawn in one colour), and
// changes the client size meanwhile.
intptr_t ParentProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  ui::WindowSystem& system = *ui::WindowSystem::Current();
  if (message != kShowPicture) return system.DefWindowProc(window, message, wParam, lParam);
  const std::shared_ptr<const ui::ClientPicture> picture = system.GetClientPicture(window);
  if (picture != nullptr && !picture->pixels.empty()) {
    for (uint32_t pixel : picture->pixels) {
      if (pixel != picture->pixels[0]) {
        ++gTornPictures;
        break;
      }
    }
  }
  system.SetClientSize(window, 40 + gPicturesShown % 7, 30 + gPicturesShown % 5);
  ++gPicturesShown;
  return 0;
}

// A display-less host that notes the threads it is told things on.
class ThreadNotingHost : public ui::NullWindowHost {
 public:
  void CursorShown(bool) override { Note(); }
  // As the display does: the picture is shown on the window thread.
  void ClientDrawn(HWND window) override {
    ui::WindowSystem::Current()->PostMessage(window, kShowPicture, 0, 0);
  }
  bool AddTrayIcon(const ui::TrayIcon&) override {
    Note();
    return true;
  }
  bool RemoveTrayIcon(HWND, uint32_t) override {
    Note();
    return true;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  void Note() {
    std::lock_guard lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
  }
  mutable std::mutex mutex_;
  std::vector<std::thread::id> threads_;
};

// The parent of the controls, made on the window thread.
class Windows {
 public:
  Windows()
      : thread_(host_, [this](ui::WindowSystem& system) {
          system.RegisterClass("parent", &ParentProc);
          ui::WindowCreate create;
          create.className = "parent";
          create.width = 640;
          create.height = 480;
          parent_ = system.CreateWindow(create);
          windowThread_ = std::this_thread::get_id();
        }) {}
  HWND Parent() const { return parent_; }
  std::thread::id WindowThread() const { return windowThread_; }
  const ThreadNotingHost& Host() const { return host_; }

 private:
  ThreadNotingHost host_;
  std::thread::id windowThread_;
  HWND parent_ = 0;
  ui::WindowThread thread_;
};

std::vector<std::string> gDeleted;

TEST(ControlsFromAnotherThreadTest, ListTreeAndTextAreServedOnTheWindowThread) {
  Windows windows;
  ListView list;
  ASSERT_TRUE(list.Create(windows.Parent(), Rect(0, 0, 300, 200), ui::WS_CHILD | ui::LVS_REPORT, 0,
                          "", ""));
  list.columns.Add("text", 100);
  for (int i = 0; i < 200; ++i) list.items.Add(("row" + std::to_string(i)).c_str(), i);
  EXPECT_EQ(list.items.count.Get(), 200);
  EXPECT_EQ(list.items.Find("ROW150", 0, 0).index.Get(), 150);
  list.items.GetItemAt(7).select.Set(true);
  EXPECT_EQ(list.items.GetSelected().tag.Get(), 7);

  {
    TreeView tree;
    ASSERT_TRUE(tree.Create(windows.Parent(), Rect(0, 0, 300, 200), ui::WS_CHILD, 0, "", ""));
    TreeItem top = tree.root.Get();
    TreeItem a = top.AddChild("a", 1);
    a.AddChild("b", 2).AddChild("c", 3);
    tree.defaultDeleter = [](TreeItem item, void*) { gDeleted.push_back(item.text.Get()); };
  }
  EXPECT_EQ(gDeleted, (std::vector<std::string>{"c", "b", "a"}));

  RichEdit box;
  ASSERT_TRUE(box.Create(windows.Parent(), Rect(0, 0, 200, 30), ui::WS_CHILD, 0, "", ""));
  box.text.Set("\x8e\x52\x93\x63");  // "山田"
  box.text.Append("x");
  EXPECT_EQ(box.text.GetRange(0, -1), "\x8e\x52\x93\x63x");
}

TEST(ControlsFromAnotherThreadTest, PointerFontAndTrayIconAreServedOnTheWindowThread) {
  Windows windows;
  WindowControl parent;
  parent.Attach(windows.Parent());
  ui::WindowSystem& system = *ui::WindowSystem::Current();
  const uintptr_t font = system.CreateFont({"MS Gothic", 12});
  parent.font.Set(font);
  EXPECT_EQ(parent.font.Get(), font);
  WinMouse::ShowCursor(false);
  EXPECT_FALSE(WinMouse::IsCursorShown());
  WinMouse::ShowCursor(true);
  EXPECT_TRUE(WinMouse::IsCursorShown());
  ASSERT_TRUE(parent.taskIcon.Add("tip", 0, ui::WM_USER + 1, 1));
  EXPECT_TRUE(parent.taskIcon.Remove());
  const std::vector<std::thread::id> told = windows.Host().Threads();
  ASSERT_EQ(told.size(), 4u);  // hidden, shown, added, removed
  for (const std::thread::id& id : told) EXPECT_EQ(id, windows.WindowThread());
  parent.Attach(0);
}

TEST(ControlsFromAnotherThreadTest, PicturesDrawnFromAnotherThreadAreShownWhole) {
  gPicturesShown = 0;
  gTornPictures = 0;
  Windows windows;
  WindowControl parent;
  parent.Attach(windows.Parent());
  constexpr int kPictures = 200;
  for (int i = 0; i < kPictures; ++i) {
    ASSERT_TRUE(parent.dc.Begin(i % 2 == 0));
    const gdi::Brush brush{static_cast<gdi::ColorRef>(i * 0x010203)};
    EXPECT_TRUE(parent.dc.GetHdc()->FillRect({0, 0, 1000, 1000}, brush));
    EXPECT_TRUE(parent.dc.End());
  }
  EXPECT_TRUE(WaitUntil([] { return gPicturesShown == kPictures; }));
  EXPECT_EQ(gTornPictures, 0);
  parent.Attach(0);
}

}  // namespace
