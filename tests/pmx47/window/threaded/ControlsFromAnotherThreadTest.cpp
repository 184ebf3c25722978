// The debugger fills its lists and trees from the script thread while the window thread serves
// the window layer: every operation is a message that waits for the window thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/WindowThread.h"
#include "pmx47/window/ListView.h"
#include "pmx47/window/RichEdit.h"
#include "pmx47/window/TreeView.h"
#include "pmx47/window/WindowControl.h"

namespace ui = kvr::ui;

namespace {

intptr_t ParentProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
}

// A display-less host that notes the threads it is told things on.
class ThreadNotingHost : public ui::NullWindowHost {
 public:
  void CursorShown(bool) override { Note(); }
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

}  // namespace
