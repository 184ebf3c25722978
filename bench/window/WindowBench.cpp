// The class library's list and tree views at the sizes of the debugger's views: a list of 10,000
// rows and a tree of 5,000 items filled, searched and emptied (each target: under 100 ms), on the
// window layer without a display, and filled with Qt's widgets following offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "pmx47/window/ListView.h"
#include "pmx47/window/TreeView.h"

namespace ui = kvr::ui;

namespace {

constexpr int kRows = 10000;
constexpr int kParents = 50;
constexpr int kChildren = 99;  // 50 parents with 99 children each: 5,000 items

intptr_t ParentProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
}

// A window system with a parent window, current while it lives.
class Windows {
 public:
  explicit Windows(ui::WindowHost& host) : system_(host) {
    ui::WindowSystem::SetCurrent(&system_);
    system_.RegisterClass("parent", &ParentProc);
    ui::WindowCreate create;
    create.className = "parent";
    create.width = 640;
    create.height = 480;
    create.style = ui::WS_VISIBLE;
    parent_ = system_.CreateWindow(create);
  }
  ~Windows() {
    system_.DestroyWindow(parent_);
    ui::WindowSystem::SetCurrent(nullptr);
  }
  ui::WindowSystem& System() { return system_; }
  HWND Parent() const { return parent_; }

 private:
  ui::WindowSystem system_;
  HWND parent_ = 0;
};

ui::QtWindowHost& QtHost() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static auto* host = new ui::QtWindowHost(argc, argv, /*offscreen=*/true);
  return *host;
}

std::vector<std::string> Texts(int count, const char* prefix) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(prefix + std::to_string(i));
  return texts;
}

void FillList(ListView& list, const std::vector<std::string>& names) {
  for (int i = 0; i < kRows; ++i) {
    ListItem row = list.items.Add(names[static_cast<size_t>(i)].c_str(), i + 1);
    row.subItems.SetText(1, "value");
    row.subItems.SetText(2, names[static_cast<size_t>(kRows - 1 - i)].c_str());
  }
}

void FillTree(TreeView& tree, const std::vector<std::string>& names) {
  TreeItem top = tree.root.Get();
  int n = 0;
  for (int p = 0; p < kParents; ++p) {
    TreeItem parent = top.AddChild(names[static_cast<size_t>(n++)].c_str(), p);
    for (int c = 0; c < kChildren; ++c) parent.AddChild(names[static_cast<size_t>(n++)].c_str(), c);
  }
}

struct Search {
  std::string text;
  HTREEITEM found = 0;
};

void FindText(TreeItem item, void* context, bool* stop) {
  auto* search = static_cast<Search*>(context);
  if (item.text.Get() != search->text) return;
  search->found = item.GetHandle();
  *stop = true;
}

void NoteTag(intptr_t) {}
void NoteItem(TreeItem, void*) {}

// The time of one call of `measured` after an untimed `prepare`, as milliseconds per operation.
template <typename Prepare, typename Measured>
void Measure(benchmark::State& state, Prepare&& prepare, Measured&& measured) {
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    measured();
    total +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ms"] = total / static_cast<double>(state.iterations());
}

void MakeList(ListView& list, HWND parent) {
  (void)list.Create(parent, Rect(0, 0, 400, 300), ui::WS_CHILD | ui::WS_VISIBLE | ui::LVS_REPORT, 0,
                    "", "");
  list.columns.Add("name", 100);
  list.columns.Add("value", 100);
  list.columns.Add("other", 100);
}

void MakeTree(TreeView& tree, HWND parent) {
  (void)tree.Create(parent, Rect(0, 0, 300, 300), ui::WS_CHILD | ui::WS_VISIBLE, 0, "", "");
}

void BM_ListFill(benchmark::State& state) {
  ui::NullWindowHost host;
  Windows windows(host);
  const auto names = Texts(kRows, "row");
  std::unique_ptr<ListView> list;
  Measure(
      state,
      [&] {
        list = std::make_unique<ListView>();
        MakeList(*list, windows.Parent());
      },
      [&] { FillList(*list, names); });
}
BENCHMARK(BM_ListFill)->Unit(benchmark::kMillisecond);

void BM_ListFind(benchmark::State& state) {
  ui::NullWindowHost host;
  Windows windows(host);
  const auto names = Texts(kRows, "row");
  ListView list;
  MakeList(list, windows.Parent());
  FillList(list, names);
  Measure(
      state, [] {},
      [&] {
        // The last row, found by its third cell without regard to case.
        benchmark::DoNotOptimize(list.items.Find("ROW0", 2, 0).Row());
      });
}
BENCHMARK(BM_ListFind)->Unit(benchmark::kMillisecond);

void BM_ListDeleteAll(benchmark::State& state) {
  ui::NullWindowHost host;
  Windows windows(host);
  const auto names = Texts(kRows, "row");
  ListView list;
  MakeList(list, windows.Parent());
  // Every row hands its tag back: the rows go one by one from the last.
  list.tagRelease = &NoteTag;
  Measure(
      state, [&] { FillList(list, names); }, [&] { list.items.DeleteAll(); });
}
BENCHMARK(BM_ListDeleteAll)->Unit(benchmark::kMillisecond);

void BM_TreeFill(benchmark::State& state) {
  ui::NullWindowHost host;
  Windows windows(host);
  const auto names = Texts(kParents * (kChildren + 1), "item");
  std::unique_ptr<TreeView> tree;
  Measure(
      state,
      [&] {
        tree = std::make_unique<TreeView>();
        MakeTree(*tree, windows.Parent());
      },
      [&] { FillTree(*tree, names); });
}
BENCHMARK(BM_TreeFill)->Unit(benchmark::kMillisecond);

void BM_TreeFind(benchmark::State& state) {
  ui::NullWindowHost host;
  Windows windows(host);
  const auto names = Texts(kParents * (kChildren + 1), "item");
  TreeView tree;
  MakeTree(tree, windows.Parent());
  FillTree(tree, names);
  Measure(
      state, [] {},
      [&] {
        // The last item, by a walk over the whole tree.
        Search search{names.back(), 0};
        bool stop = false;
        tree.root.Get().Enumerate(&FindText, true, &search, &stop, true);
        benchmark::DoNotOptimize(search.found);
      });
}
BENCHMARK(BM_TreeFind)->Unit(benchmark::kMillisecond);

void BM_TreeDeleteAll(benchmark::State& state) {
  ui::NullWindowHost host;
  Windows windows(host);
  const auto names = Texts(kParents * (kChildren + 1), "item");
  TreeView tree;
  MakeTree(tree, windows.Parent());
  // Children first, each item handed to the deleter before it goes.
  tree.defaultDeleter = &NoteItem;
  Measure(
      state, [&] { FillTree(tree, names); }, [&] { tree.DeleteAll(); });
}
BENCHMARK(BM_TreeDeleteAll)->Unit(benchmark::kMillisecond);

// The same fills with Qt's list and tree widgets following offscreen, up to their first
// showing of the new rows.
void BM_ListFillShown(benchmark::State& state) {
  Windows windows(QtHost());
  QtHost().Attach(windows.System());
  const auto names = Texts(kRows, "row");
  std::unique_ptr<ListView> list;
  Measure(
      state,
      [&] {
        list = std::make_unique<ListView>();
        MakeList(*list, windows.Parent());
        QApplication::processEvents();
      },
      [&] {
        FillList(*list, names);
        benchmark::DoNotOptimize(QtHost().Widget(list->GetHwnd()));
      });
  list.reset();
}
BENCHMARK(BM_ListFillShown)->Unit(benchmark::kMillisecond);

void BM_TreeFillShown(benchmark::State& state) {
  Windows windows(QtHost());
  QtHost().Attach(windows.System());
  const auto names = Texts(kParents * (kChildren + 1), "item");
  std::unique_ptr<TreeView> tree;
  Measure(
      state,
      [&] {
        tree = std::make_unique<TreeView>();
        MakeTree(*tree, windows.Parent());
        QApplication::processEvents();
      },
      [&] {
        FillTree(*tree, names);
        benchmark::DoNotOptimize(QtHost().Widget(tree->GetHwnd()));
      });
  tree.reset();
}
BENCHMARK(BM_TreeFillShown)->Unit(benchmark::kMillisecond);

}  // namespace
