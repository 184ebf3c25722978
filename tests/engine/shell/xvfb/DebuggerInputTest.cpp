// The debugger window of a game in debug mode driven as a game maker drives it, on the X display
// (Xvfb in CI): every key and click goes through the X server to the focused top-level window
// (tests/support/XInput), and every check reads what the window shows. The menu bar's commands
// are reached by Alt and their access keys, the step keys work whatever has the focus, the fixed
// texts read as Japanese, the hardware tab lists what the device and the desktop report, and the
// message tab keeps its scroll position and selection while the script logs on with a
// breakpoint set. Every wait is bounded and a step that does not come about says which.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "engine/debugger/DebugWindow.h"
#include "engine/debugger/DebuggerModel.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/os/CodePage.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "pmx47/base/CpuInfo.h"
#include "pmx47/base/RegistryKey.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/ColourNear.h"
#include "tests/support/KeptRect.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/SoundFiles.h"

// The leak suppressions of the desktop's libraries are in DemoWindowTest.cpp.

namespace ui = kvr::ui;
namespace fs = std::filesystem;
using xvfbgame::Eventually;
using xvfbgame::GlobalInt;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Whether a text is `digits` characters of `set` (any number of them when 0) after `prefix`.
bool Matches(const std::string& text, const std::string& prefix, const char* set,
             size_t digits = 0) {
  if (text.rfind(prefix, 0) != 0 || text.size() == prefix.size()) return false;
  const std::string rest = text.substr(prefix.size());
  return rest.find_first_not_of(set) == std::string::npos && (digits == 0 || rest.size() == digits);
}
bool Number(const std::string& text) {
  return Matches(text, "", "0123456789");
}
// A time with six decimals, as micro time writes it.
bool MicroTime(const std::string& text) {
  const size_t dot = text.find('.');
  return dot != std::string::npos && Number(text.substr(0, dot)) &&
         Matches(text.substr(dot + 1), "", "0123456789", 6);
}

// The debugger window of a running engine, and the player who uses it from the test's thread.
// Each step waits for a state of the window; after the first that does not come about, the
// others do nothing and `failed` names it.
class Player {
 public:
  Player(QtDesktop& desktop, Engine& engine, XInput& x)
      : desktop_(desktop), windows_(desktop.windows), engine_(engine), x_(x) {}

  std::string failed;

  bool Ok() const { return failed.empty(); }
  bool Step(const std::string& name, const std::function<bool()>& test) {
    if (!Ok()) return false;
    if (Eventually(windows_, test)) return true;
    failed = name;
    return false;
  }
  void Do(const std::function<void()>& work) {
    if (Ok()) Always(work);
  }
  // On the window thread even after a step did not come about (to close what the steps opened).
  void Always(const std::function<void()>& work) {
    (void)windows_.RunOnWindowThread([&] {
      work();
      return intptr_t{1};
    });
  }
  ui::WindowSystem& Windows() { return windows_; }
  // The player's keyboard and mouse, for what the steps here do not cover.
  XInput& X() { return x_; }
  // Keys and clicks go to the window that has the X input focus.
  void Tap(unsigned long keysym, uint32_t modifiers = 0) {
    if (Ok()) x_.Tap(keysym, modifiers);
  }

  bool Attach() {
    if (!Step("debug mode", [this] {
          model_ = dynamic_cast<DebuggerModel*>(Runtime().debugger);
          debugger_ = engine_.Debugger();
          return model_ != nullptr && debugger_ != nullptr;
        }))
      return false;
    return true;
  }
  DebuggerModel& Model() { return *model_; }
  QWidget* WidgetOf(ui::Hwnd window) { return desktop_.host.Widget(window); }
  DebugWindow& Debugger() { return *debugger_; }

  // Raises a top-level window and gives it the X input focus; waits until Qt calls it active.
  // A window the toolkit has just shown may not be taken by the window manager yet, which would
  // let the request pass: it is asked once the X server shows the window. The game's window,
  // shown first, asks to be active as it is shown, and a manager may carry that out after the
  // player's request (icewm on a loaded machine, the debugger at the first statement's stop): the
  // request is made again while another window of the game is the active one, as a player
  // clicks the window again.
  void Focus(ui::Hwnd window, const std::string& name) {
    unsigned long id = 0;
    Do([&] { id = desktop_.host.Widget(window)->window()->winId(); });
    Step(name + " is on the screen", [&] { return x_.Viewable(id); });
    if (Ok()) x_.Focus(id);
    Step(name + " is active", [&] {
      const QWidget* top = desktop_.host.Widget(window)->window();
      if (top->isActiveWindow()) return true;
      const QWidget* active = QApplication::activeWindow();
      if (active != nullptr && active != top) x_.Focus(id);
      return false;
    });
  }
  void FocusDebugger() { Focus(debugger_->Window(), "the debugger window"); }
  // The window the stop shows (it shows itself soon after), then with the focus.
  void FocusDebuggerOfTheStop() {
    Step("the debugger is shown", [&] {
      return Table(DebugTab::kMessages) != nullptr &&
             Table(DebugTab::kMessages)->window()->isVisible();
    });
    FocusDebugger();
  }
  // Once the looping game has logged its two rows, Alt+2 in the game shows the debugger, which
  // then gets the focus.
  void ShowDebuggerOfTheLoop(Engine& engine) {
    Step("the script is ready", [] { return GlobalInt(0) == 1; });
    Focus(engine.MainWindow(), "the game window");
    Tap('2', XInput::kAlt);
    Step("Alt+2 shows the debugger", [&] { return Shown(DebugTab::kMessages).size() == 2; });
    FocusDebugger();
  }

  // Alt and a pop-up's access key, then an item's access key (0: Enter, the first item).
  enum class After { kWindowGoesOn, kRunEnds };
  void Command(char popup, char item, const std::string& name, After after = After::kWindowGoesOn) {
    Tap(static_cast<unsigned long>(popup), XInput::kAlt);
    if (!Step(name + ": its pop-up opens",
              [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }))
      return;
    Tap(item == 0 ? XK_Return : static_cast<unsigned long>(item));
    // A command that ends the run ends the window's loop too: nothing more is asked of it.
    if (after == After::kRunEnds) return;
    Step(name + ": the pop-up closes", [] { return QApplication::activePopupWidget() == nullptr; });
  }
  // The items of a pop-up as it shows them: "text" or "text (checked)", "(grayed)".
  std::vector<std::string> Items(char popup, const std::string& name) {
    std::vector<std::string> items;
    Tap(static_cast<unsigned long>(popup), XInput::kAlt);
    Step(name + ": the pop-up shows its items", [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr || menu->actions().isEmpty()) return false;
      items.clear();
      for (const QAction* action : menu->actions()) {
        items.push_back(action->text().toStdString() + (action->isChecked() ? " (checked)" : "") +
                        (action->isEnabled() ? "" : " (grayed)"));
      }
      return true;
    });
    // The first Escape closes the pop-up, the second leaves the menu bar.
    Tap(XK_Escape);
    Step(name + ": the pop-up closes", [] { return QApplication::activePopupWidget() == nullptr; });
    Tap(XK_Escape);
    return items;
  }

  // The view of a tab: the list of most tabs, the tree of the variable tabs.
  static bool IsTree(DebugTab tab) { return tab == DebugTab::kGlobals || tab == DebugTab::kLocals; }
  QAbstractItemView* View(DebugTab tab) {
    return qobject_cast<QAbstractItemView*>(desktop_.host.Widget(debugger_->View(tab)));
  }
  QTableView* Table(DebugTab tab) { return qobject_cast<QTableView*>(View(tab)); }
  QTreeView* Tree(DebugTab tab) { return qobject_cast<QTreeView*>(View(tab)); }
  QHeaderView* HeaderOf(DebugTab tab) {
    return qobject_cast<QHeaderView*>(desktop_.host.Widget(debugger_->Header(tab)));
  }
  // The rows a variable tab's tree shows, top to bottom: the items it has laid out, each shown
  // only while the items above it are open.
  std::vector<QModelIndex> TreeRows(DebugTab tab) {
    std::vector<QModelIndex> rows;
    QTreeView* tree = Tree(tab);
    if (tree == nullptr) return rows;
    for (QModelIndex at = tree->model()->index(0, 0); at.isValid(); at = tree->indexBelow(at))
      rows.push_back(at);
    return rows;
  }
  // The rows of a tab as the window shows them (UTF-8): the rows the list has laid out (its model
  // may have more for a moment: the view takes a change at the next turn of the loop, and a point
  // worked out for such a row lies outside the rows the player sees); for a variable tab the
  // texts its paint draws over each row of the tree.
  Rows Shown(DebugTab tab) {
    Rows rows;
    if (IsTree(tab)) {
      for (const QModelIndex& at : TreeRows(tab)) {
        rows.emplace_back();
        for (const std::string& cell : debugger_->VariableCells(tab, at.internalId()))
          rows.back().push_back(os::Cp932ToUtf8Lossy(cell));
      }
      return rows;
    }
    QTableView* view = Table(tab);
    if (view == nullptr) return rows;
    const QAbstractItemModel* m = view->model();
    const int laidOut = std::min(m->rowCount(), view->verticalHeader()->count());
    for (int r = 0; r < laidOut; ++r) {
      rows.emplace_back();
      for (int c = 0; c < m->columnCount(); ++c)
        rows.back().push_back(m->data(m->index(r, c)).toString().toStdString());
    }
    return rows;
  }
  // How deep each row of a variable tab lies in its tree (0 for a category row).
  std::vector<int> Depths(DebugTab tab) {
    std::vector<int> depths;
    for (QModelIndex at : TreeRows(tab)) {
      int depth = 0;
      while ((at = at.parent()).isValid()) ++depth;
      depths.push_back(depth);
    }
    return depths;
  }
  // The row whose first cell reads `name`; -1 when none.
  int RowOf(DebugTab tab, const std::string& name) {
    const Rows rows = Shown(tab);
    for (size_t r = 0; r < rows.size(); ++r) {
      if (rows[r][0] == name) return static_cast<int>(r);
    }
    return -1;
  }
  // The selected row; -1 when none or more than one is selected.
  int SelectedRow(DebugTab tab) {
    if (IsTree(tab)) {
      const std::vector<QModelIndex> rows = TreeRows(tab);
      const QModelIndex current = Tree(tab)->currentIndex();
      const auto found = std::find(rows.begin(), rows.end(), current);
      if (!current.isValid() || found == rows.end() ||
          !Tree(tab)->selectionModel()->isSelected(current))
        return -1;
      return static_cast<int>(found - rows.begin());
    }
    const QModelIndexList selected = Table(tab)->selectionModel()->selectedRows();
    return selected.size() == 1 ? selected[0].row() : -1;
  }
  // Where a cell of a tab's row lies in its view's viewport: the list's cell, or for a variable
  // tab the row's band under the header's section.
  QRect CellRect(DebugTab tab, int row, int column) {
    if (!IsTree(tab)) {
      QTableView* view = Table(tab);
      return view->visualRect(view->model()->index(row, column));
    }
    const std::vector<QModelIndex> rows = TreeRows(tab);
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return {};
    QTreeView* tree = Tree(tab);
    QHeaderView* header = HeaderOf(tab);
    const QRect line = tree->visualRect(rows[static_cast<size_t>(row)]);
    const int left =
        tree->viewport()
            ->mapFromGlobal(header->mapToGlobal(QPoint(header->sectionViewportPosition(column), 0)))
            .x();
    return QRect(left, line.top(), header->sectionSize(column), line.height());
  }

  // Waits until the toolkit has laid the debugger window out at the size X shows it, and the
  // window system's rectangle is that size with the frame the window manager drew: a point worked
  // out from the widgets before then may lie where the window is not by the time it is clicked.
  void AwaitLayout() {
    Step("the debugger window is laid out as X shows it", [&] {
      QWidget* top = WidgetOf(debugger_->Window());
      int width = 0, height = 0, framedWidth = 0, framedHeight = 0;
      if (!x_.FramedSize(top->winId(), width, height, framedWidth, framedHeight)) return false;
      const ui::WindowRect rect = windows_.GetWindowRect(debugger_->Window());
      return top->size() == QSize(width, height) && rect.right - rect.left == framedWidth &&
             rect.bottom - rect.top == framedHeight;
    });
  }
  // Clicks at a point of a widget (twice: a double click).
  void ClickAt(QWidget* widget, QPoint at, int button = 1, bool twice = false) {
    unsigned long id = 0;
    QPoint in;
    AwaitLayout();
    Do([&] {
      id = widget->window()->winId();
      in = widget->mapTo(widget->window(), at);
    });
    if (!Ok()) return;
    x_.MoveTo(id, in.x(), in.y());
    if (twice) {
      x_.DoubleClick(button);
    } else {
      x_.Click(button);
    }
  }
  // A click on the tab when the strip shows it, else on the tab shown and the arrow keys to it.
  void ClickTab(DebugTab tab, const std::string& name) {
    QTabBar* bar = nullptr;
    QPoint centre;
    bool inView = false;
    const int wanted = static_cast<int>(tab);
    AwaitLayout();
    Do([&] {
      QWidget* strip =
          desktop_.host.Widget(windows_.GetDlgItem(debugger_->Window(), DebugWindow::kTabId));
      bar = strip->findChild<QTabBar*>();
      const QRect rect = bar->tabRect(wanted);
      // Across the strip's width and not under its scroll arrows.
      inView = rect.left() >= 0 && rect.right() < bar->width();
      for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
        inView = inView && !(arrow->isVisible() && arrow->geometry().intersects(rect));
      centre = (inView ? rect : bar->tabRect(bar->currentIndex())).center();
    });
    if (bar == nullptr) return;
    ClickAt(bar, centre);
    int current = -1;
    Do([&] { current = bar->currentIndex(); });
    while (Ok() && !inView && current != wanted) {
      const int next = current + (current < wanted ? 1 : -1);
      Tap(current < wanted ? XK_Right : XK_Left);
      Step(name + ": the arrow key moves to the next tab",
           [&] { return bar->currentIndex() == next; });
      current = next;
    }
    Step(name + " is shown", [&] { return View(tab)->isVisible(); });
  }
  // A click on the row's first cell (for a variable row, its place column).
  void ClickRow(DebugTab tab, int row, const std::string& name) {
    Step(name + ": the view takes clicks", [&] { return View(tab)->isEnabled(); });
    QWidget* viewport = nullptr;
    QPoint centre;
    Do([&] {
      viewport = View(tab)->viewport();
      centre = CellRect(tab, row, IsTree(tab) ? 1 : 0).center();
    });
    if (viewport != nullptr) ClickAt(viewport, centre);
    Step(name, [&] { return SelectedRow(tab) == row; });
  }

  // Selects the row whose first cell reads `name` and opens it with the right arrow key.
  void OpenRow(DebugTab tab, const std::string& name) {
    int row = -1;
    Step(name + " is listed", [&] { return (row = RowOf(tab, name)) >= 0; });
    if (!Ok()) return;
    ClickRow(tab, row, "a click selects " + name);
    const size_t rows = Shown(tab).size();
    Tap(XK_Right);
    Step("the right arrow opens " + name, [&] { return Shown(tab).size() > rows; });
  }
  // At the script's first stop: the debugger in front with its globals tab shown and the Int
  // row open; the row of the int `name` (-1 when it is not listed).
  int GlobalIntRowAtTheStop(const std::string& name) {
    StopsAgain(0, "the break statement stops the script");
    FocusDebuggerOfTheStop();
    ClickTab(DebugTab::kGlobals, "the globals tab");
    OpenRow(DebugTab::kGlobals, "Int");
    int row = -1;
    Step(name + " is listed", [&] { return (row = RowOf(DebugTab::kGlobals, name)) >= 0; });
    return row;
  }
  // Two clicks on a cell, as quick as a double click, once the list shows the cell and takes
  // clicks: the lists are grayed while the script runs, and the window hears of a stop after the
  // script has stopped.
  void DoubleClickCell(DebugTab tab, int row, int column) {
    QWidget* viewport = nullptr;
    QPoint centre;
    Step("the cell to double-click is shown and the view takes clicks", [&] {
      QAbstractItemView* view = View(tab);
      viewport = view->viewport();
      const QRect cell = CellRect(tab, row, column);
      centre = cell.center();
      const bool laidOut = IsTree(tab) || row < Table(tab)->verticalHeader()->count();
      return view->isEnabled() && laidOut && !cell.isEmpty() && viewport->rect().contains(centre);
    });
    if (!Ok() || viewport == nullptr) return;
    ClickAt(viewport, centre, /*button=*/1, /*twice=*/true);
  }

  // The in-place editor's widget, and whether it is shown over the cell of a list: its top-left
  // corner where the cell's is, as high as the row.
  QWidget* Editor() { return desktop_.host.Widget(debugger_->Editor()); }
  bool EditorOver(DebugTab tab, int row, int column) {
    QWidget* editor = Editor();
    QAbstractItemView* view = View(tab);
    if (editor == nullptr || !editor->isVisible() || row < 0) return false;
    const QRect cell = CellRect(tab, row, column);
    const QPoint cellAt = view->viewport()->mapToGlobal(cell.topLeft());
    const QPoint editorAt = editor->mapToGlobal(QPoint(0, 0));
    return std::abs(cellAt.x() - editorAt.x()) <= 2 && std::abs(cellAt.y() - editorAt.y()) <= 2 &&
           std::abs(cell.height() - editor->height()) <= 2;
  }
  bool EditorHasFocus() {
    return QApplication::focusWidget() != nullptr &&
           QApplication::focusWidget()->inherits("QLineEdit");
  }
  // A click into the editor where it is now.
  void ClickEditor() {
    QWidget* editor = nullptr;
    QPoint centre;
    Do([&] {
      editor = Editor();
      centre = editor->rect().center();
    });
    if (editor != nullptr) ClickAt(editor, centre);
    Step("a click into the editor gives it the focus", [&] { return EditorHasFocus(); });
  }

  uint64_t Frames() const { return desktop_.presenter.FrameCount(); }
  // The primary screen's mode as the hardware tab writes it, "1024x768".
  std::string ScreenMode() {
    std::string mode;
    Do([&] {
      const QSize size = QGuiApplication::primaryScreen()->size();
      mode = std::to_string(size.width()) + "x" + std::to_string(size.height());
    });
    return mode;
  }

  uint64_t Parks() { return model_->Stepper().ParkCount(); }
  bool Parked() { return model_->Stepper().IsParked(); }
  // The script stops once more than `parks` stops.
  bool StopsAgain(uint64_t parks, const std::string& name) {
    return Step(name, [&] { return Parked() && Parks() > parks; });
  }
  // The shown top of the call stack: "script:line".
  std::string StoppedAt() {
    const Rows rows = model_->Rows(DebugTab::kCallStack).empty()
                          ? Rows()
                          : Decoded(model_->Rows(DebugTab::kCallStack));
    return rows.empty() ? "" : rows.back()[0] + ":" + rows.back()[1];
  }
  static Rows Decoded(const std::vector<DebugRow>& rows) {
    Rows out;
    for (const DebugRow& row : rows) {
      out.emplace_back();
      for (const std::string& cell : row) out.back().push_back(os::Cp932ToUtf8Lossy(cell));
    }
    return out;
  }

 private:
  QtDesktop& desktop_;
  ui::WindowSystem& windows_;
  Engine& engine_;
  XInput& x_;
  DebuggerModel* model_ = nullptr;
  DebugWindow* debugger_ = nullptr;
};

class DebuggerInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    if (!x_.Available()) GTEST_SKIP() << "needs the X server's test extension";
    root_ =
        fs::temp_directory_path() / ("kvr-debug-input-" + std::to_string(std::random_device()()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A game in debug mode whose start script is `start` (the globals are declared for it).
  void WriteGame(const std::string& globals, const std::string& start, const std::string& sub = "",
                 StartupFile startup = {}) {
    xvfbgame::WriteStartupFiles(root_, "Debugger input test", std::move(startup));
    AssembleFile(root_ / "global.dat", ".globaldata\n.debugmode 1\n" + globals);
    AssembleFile(root_ / "start.spt", ".debugmode 1\n" + globals + start);
    if (!sub.empty()) AssembleFile(root_ / "sub.spt", ".debugmode 1\n" + globals + sub);
  }

  // Runs the game with the player's steps on their own thread; the steps end the run.
  std::string Play(const std::function<void(Player&, Engine&)>& steps) {
    QtDesktop desktop;
    std::string failed;
    {
      Engine::Settings settings;
      settings.gameFolder = root_.string();
      settings.lockFolder = root_.string();
      settings.presenter = &desktop.presenter;
      settings.timeLimitMs = 120000;
      Engine engine(desktop.windows, settings);
      std::thread player([&] {
        Player p(desktop, engine, x_);
        if (p.Attach()) steps(p, engine);
        failed = p.failed;
        Runtime().runningFlag = false;
        if (auto* model = dynamic_cast<DebuggerModel*>(Runtime().debugger)) model->Shutdown();
      });
      EXPECT_EQ(engine.Run(), 0);
      player.join();
      presented_ = desktop.presenter.FrameCount();
    }
    return failed;
  }

  XInput x_;
  fs::path root_;
  uint64_t presented_ = 0;
};

constexpr const char* kLoopGlobals = "global int phase, turns, calls\n";

// The script logs two rows (the first at level 7), then loops, calling a second script each turn.
constexpr const char* kLoopStart =
    "LogMessageLevel(7, \"dark row\")\n"  // 3
    "LogMessage(\"plain row\")\n"         // 4
    "phase = 1\n"                         // 5
    "while (true) {\n"                    // 6
    "  turns = turns + 1\n"               // 7
    "  call(\"sub.spt\")()\n"             // 8
    "  Sleep(5)\n"                        // 9
    "}\n";
constexpr const char* kLoopSub =
    "calls = calls + 1\n"  // 3
    "return\n";            // 4

TEST_F(DebuggerInputTest, TheMenuBarsCommandsAndTheStepKeysWorkThroughTheKeyboard) {
  WriteGame(kLoopGlobals, kLoopStart, kLoopSub);
  struct Seen {
    std::vector<std::string> debugItems, profilerChecked, optionChecked, variableChecked;
    Rows breakpoints, breakpointsAfterDelete, systemInfo, hardware;
    std::string stepOutFrom, stepOutTo, hexTurns, decimalTurns, profilerTime, microTime;
    std::string exported, screenMode;
    uint64_t framesBeforeRefresh = 0, framesAfterRefresh = 0;
    bool ranWhileGameActive = false;
  } seen;
  const std::string failed = Play([&](Player& p, Engine& engine) {
    p.ShowDebuggerOfTheLoop(engine);
    seen.debugItems = p.Items('d', "the debug pop-up");

    // F8 stops the script; F6 steps, and steps again although the step disabled the list that
    // had the focus.
    uint64_t parks = p.Parks();
    p.Tap(XK_F8);
    p.StopsAgain(parks, "F8 stops the script");
    p.ClickTab(DebugTab::kCallStack, "the call-stack tab");
    p.ClickRow(DebugTab::kCallStack, 0, "a click selects the call-stack row");
    for (int i = 0; i < 2; ++i) {
      parks = p.Parks();
      p.Tap(XK_F6);
      p.StopsAgain(parks, "F6 steps (" + std::to_string(i + 1) + ")");
    }
    // Into the second script with F6, then out of it with Shift+F6.
    for (int i = 0; i < 8 && p.Ok() && p.StoppedAt().rfind("sub.spt", 0) != 0; ++i) {
      parks = p.Parks();
      p.Tap(XK_F6);
      p.StopsAgain(parks, "F6 steps into the called script");
    }
    seen.stepOutFrom = p.StoppedAt();
    parks = p.Parks();
    p.Tap(XK_F6, XInput::kShift);
    p.StopsAgain(parks, "Shift+F6 steps out");
    seen.stepOutTo = p.StoppedAt();
    parks = p.Parks();
    p.Tap(XK_F7);
    p.StopsAgain(parks, "F7 steps over to the same statement a turn later");

    // ブレイク > 現在値を登録: a breakpoint where the script stands; F5 runs to it.
    p.Command('b', 'n', "register breakpoint");
    p.ClickTab(DebugTab::kBreakpoints, "the breakpoint tab");
    p.Step("the breakpoint is listed", [&] {
      seen.breakpoints = p.Shown(DebugTab::kBreakpoints);
      return seen.breakpoints.size() == 2;
    });
    parks = p.Parks();
    p.Tap(XK_F5);
    p.StopsAgain(parks, "F5 runs to the breakpoint");
    // Delete on its row takes it away.
    p.ClickRow(DebugTab::kBreakpoints, 0, "a click selects the breakpoint");
    p.Tap(XK_Delete);
    p.Step("Delete removes the breakpoint", [&] {
      seen.breakpointsAfterDelete = p.Shown(DebugTab::kBreakpoints);
      return seen.breakpointsAfterDelete.size() == 1;
    });

    // 変数 > 16進数表示をする (no access key: Enter takes the first item) shows ints in hex.
    p.ClickTab(DebugTab::kGlobals, "the globals tab");
    p.ClickRow(DebugTab::kGlobals, p.RowOf(DebugTab::kGlobals, "Int"), "the Int row");
    p.Tap(XK_Return);
    p.Step("Enter opens the Int row", [&] { return p.RowOf(DebugTab::kGlobals, "turns") >= 0; });
    p.Command('v', 0, "hex display");
    seen.variableChecked = p.Items('v', "the variable pop-up");
    p.Step("the globals show hex", [&] {
      seen.hexTurns = p.Shown(DebugTab::kGlobals)[p.RowOf(DebugTab::kGlobals, "turns")][3];
      return seen.hexTurns.rfind("0x", 0) == 0;
    });
    p.Command('v', 0, "decimal display");
    p.Step("the globals show decimals again", [&] {
      seen.decimalTurns = p.Shown(DebugTab::kGlobals)[p.RowOf(DebugTab::kGlobals, "turns")][3];
      return seen.decimalTurns.rfind("0x", 0) != 0;
    });

    // ウインドウ > リフレッシュ presents the stopped game's frame once more.
    seen.framesBeforeRefresh = p.Frames();
    p.Command('w', 'r', "refresh");
    p.Step("refresh presents a frame", [&] {
      seen.framesAfterRefresh = p.Frames();
      return seen.framesAfterRefresh == seen.framesBeforeRefresh + 1;
    });

    // ファイル > 保存 asks for a file and writes the message tab into it.
    const fs::path exported =
        fs::temp_directory_path() /
        ("kvr-debug-export-" + std::to_string(std::random_device()()) + ".txt");
    p.Command('f', 's', "export");
    unsigned long dialog = 0;
    p.Step("the save dialog opens", [&] {
      auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (box == nullptr) return false;
      dialog = box->winId();
      return true;
    });
    if (p.Ok()) {
      // The file name box has the focus, with "debug.txt" chosen in it.
      x_.Focus(dialog);
      p.Step("the save dialog is active", [] {
        return QApplication::activeModalWidget() != nullptr &&
               QApplication::activeModalWidget()->isActiveWindow();
      });
      p.Tap('a', XInput::kControl);
      if (p.Ok()) x_.Type(exported.string());
      p.Tap(XK_Return);
    }
    p.Step("the messages are written", [&] {
      if (QApplication::activeModalWidget() != nullptr) return false;
      std::ifstream in(exported, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      seen.exported = text.str();
      return !seen.exported.empty();
    });
    fs::remove(exported);
    p.FocusDebugger();

    // プロファイラ > 計測開始 measures each run of the called script; in micro time the times
    // have six decimals; クリア starts the list again.
    p.Command('p', 's', "profiling on");
    p.ClickTab(DebugTab::kProfiler, "the profiler tab");
    p.Command('d', 'r', "run");
    p.Step("the profiler lists the called script", [&] {
      const Rows rows = p.Shown(DebugTab::kProfiler);
      if (rows.size() != 1 || rows[0][6].empty() || std::stoi(rows[0][6]) < 3) return false;
      seen.profilerTime = rows[0][2];
      return rows[0][0] == "sub.spt" && rows[0][1] == "start.spt";
    });
    p.Command('p', 'm', "micro time");
    p.Step("the times show six decimals", [&] {
      const Rows rows = p.Shown(DebugTab::kProfiler);
      seen.microTime = rows.empty() ? "" : rows[0][2];
      return MicroTime(seen.microTime);
    });
    seen.profilerChecked = p.Items('p', "the profiler pop-up");
    std::string callsBefore;
    p.Step("the call count grows", [&] {
      const Rows rows = p.Shown(DebugTab::kProfiler);
      callsBefore = rows.empty() ? "" : rows[0][6];
      return !callsBefore.empty() && std::stoi(callsBefore) >= 10;
    });
    p.Command('p', 'c', "clear the profiler");
    p.Step("the list starts again", [&] {
      const Rows rows = p.Shown(DebugTab::kProfiler);
      return rows.empty() || rows[0][6].empty() || std::stoi(rows[0][6]) < std::stoi(callsBefore);
    });

    // オプション > アクティブかで...: the game in front runs the script, the debugger in front
    // stops it.
    p.Command('o', 'a', "auto mode on");
    seen.optionChecked = p.Items('o', "the option pop-up");
    p.Focus(engine.MainWindow(), "the game window");
    const int32_t turns = GlobalInt(1);
    p.Step("the script runs while the game is in front", [&] {
      seen.ranWhileGameActive = !p.Parked() && GlobalInt(1) > turns + 3;
      return seen.ranWhileGameActive;
    });
    parks = p.Parks();
    p.FocusDebugger();
    p.StopsAgain(parks, "the debugger in front stops the script");
    p.Command('o', 'a', "auto mode off");

    // The fixed texts and what the hardware tab reports, as the window shows them.
    p.ClickTab(DebugTab::kSystemInfo, "the system-information tab");
    // A stop while the tab is shown refreshes it.
    parks = p.Parks();
    p.Tap(XK_F6);
    p.StopsAgain(parks, "F6 steps with the system-information tab shown");
    p.Step("the system-information rows of the stop", [&] {
      seen.systemInfo = p.Shown(DebugTab::kSystemInfo);
      return seen.systemInfo.size() == 11 &&
             seen.systemInfo == Player::Decoded(p.Model().Rows(DebugTab::kSystemInfo));
    });
    p.ClickTab(DebugTab::kHardware, "the hardware tab");
    p.Step("the hardware rows with their memory", [&] {
      seen.hardware = p.Shown(DebugTab::kHardware);
      return seen.hardware.size() > 40 && !seen.hardware[4][2].empty() &&
             !seen.hardware[6][2].empty();
    });

    // デバック > 中止 ends the game.
    seen.screenMode = p.ScreenMode();
    p.Command('d', 's', "stop", Player::After::kRunEnds);
    if (p.Ok() && !WaitUntil([] { return !Runtime().runningFlag.load(); }))
      p.failed = "stop ends the run";
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  EXPECT_EQ(seen.debugItems,
            (std::vector<std::string>{"実行(&R)\tF5", "中止(&S)", "ステップイン(&I)\tF6",
                                      "ステップオーバー(&O)\tF7", "ステップアウト(&U)\tShift+F6",
                                      "ブレイク(&B)\tF8"}));
  EXPECT_EQ(seen.stepOutFrom.rfind("sub.spt:", 0), 0u) << seen.stepOutFrom;
  EXPECT_EQ(seen.stepOutTo.rfind("start.spt:", 0), 0u) << seen.stepOutTo;
  // The registered breakpoint, then the add row, which reads 追加.
  ASSERT_EQ(seen.breakpoints.size(), 2u);
  EXPECT_EQ(seen.breakpoints[0][0], "start.spt");
  EXPECT_EQ(seen.breakpoints[1], (std::vector<std::string>{"追加", "", "", ""}));
  EXPECT_EQ(seen.breakpointsAfterDelete, (Rows{{"追加", "", "", ""}}));
  EXPECT_TRUE(Matches(seen.hexTurns, "0x", "0123456789abcdef", 8)) << seen.hexTurns;
  EXPECT_TRUE(Number(seen.decimalTurns)) << seen.decimalTurns;
  EXPECT_EQ(std::stoul(seen.hexTurns, nullptr, 16), std::stoul(seen.decimalTurns));
  EXPECT_EQ(seen.variableChecked, (std::vector<std::string>{"16進数表示をする (checked)"}));
  EXPECT_EQ(seen.framesAfterRefresh, seen.framesBeforeRefresh + 1);
  // Every message row, "index, level, script, line, text".
  EXPECT_EQ(seen.exported, "1, 8, start.spt, 3, dark row\n2, 1, start.spt, 4, plain row\n");
  EXPECT_TRUE(Number(seen.profilerTime)) << seen.profilerTime;
  EXPECT_EQ(seen.profilerChecked,
            (std::vector<std::string>{"計測開始(&S) (checked)",
                                      "マイクロタイムで計測(&M) (checked)", "リストをクリア(&C)"}));
  EXPECT_EQ(seen.optionChecked,
            (std::vector<std::string>{"アクティブかで自動的にモードを変更する(&A) (checked)"}));
  EXPECT_TRUE(seen.ranWhileGameActive);
  // The system-information tab reads 有効 or 無効 for its features.
  ASSERT_EQ(seen.systemInfo.size(), 11u);
  EXPECT_EQ(seen.systemInfo[6], (std::vector<std::string>{"Voice", "無効"}));
  EXPECT_EQ(seen.systemInfo[7], (std::vector<std::string>{"BackLog Voice", "無効"}));
  // MMX reads what the processor has.
  CpuInfo cpu;
  cpu.SetMeasureMilliseconds(0);
  const bool mmx = cpu.Detect() && cpu.GetRecord().mmx;
  EXPECT_EQ(seen.systemInfo[10], (std::vector<std::string>{"MMX", mmx ? "有効" : "無効"}));
  // The hardware tab: the renderer, memory (video memory cannot be known here: empty), the
  // device's capability fields, the desktop's mode and the formats the device takes.
  const Rows& hw = seen.hardware;
  ASSERT_GT(hw.size(), 40u);
  EXPECT_EQ(hw[0][0], "Driver");
  EXPECT_NE(hw[0][1].find(", "), std::string::npos) << "renderer, version: " << hw[0][1];
  EXPECT_EQ(hw[2], (std::vector<std::string>{"", "TotalVideo", ""}));
  EXPECT_EQ(hw[3], (std::vector<std::string>{"", "FreeVideo", ""}));
  for (size_t r = 4; r <= 6; ++r) EXPECT_TRUE(Number(hw[r][2])) << hw[r][1] << " " << hw[r][2];
  const auto row = [&](const std::string& label) {
    for (const auto& cells : hw)
      if (cells[1] == label) return cells[2];
    return std::string("missing");
  };
  std::vector<std::string> headings;
  for (size_t r = 8; r < hw.size() && hw[r][0] != "DisplayMode"; ++r)
    if (hw[r][1].empty()) headings.push_back(hw[r][0]);
  EXPECT_EQ(headings.size(), 30u) << "every capability field";
  EXPECT_EQ(headings.front(), "Caps");
  EXPECT_EQ(headings.back(), "VertexTextureFilterCaps");
  EXPECT_EQ(row("HwTransFormAndLight"), "true");
  EXPECT_EQ(row("Lerp"), "false");
  EXPECT_EQ(row("A8R8G8B8"), "RT = true  T = true");
  EXPECT_EQ(row("R5G6B5"), "RT = false T = true");
  EXPECT_EQ(row("DXT1"), "RT = false T = false");
  EXPECT_TRUE(Number(row(seen.screenMode)))
      << "the desktop's mode " << seen.screenMode << " with its refresh rate";
}

// ブレイク > 現在値を登録 while the script runs, before any stop, sets a breakpoint where the
// script is; the call-stack tab keeps the rows of each stop; a counted breakpoint keeps its count
// through a step, and F5 sets it back so that it fires again.
TEST_F(DebuggerInputTest, BreakpointsCountsAndTheCallStackThroughTheKeyboard) {
  WriteGame(kLoopGlobals, kLoopStart, kLoopSub);
  Rows registered, firstStack, steppedStack;
  std::string stoppedAt, countAtStop, countAfterStep;
  const std::string failed = Play([&](Player& p, Engine& engine) {
    p.ShowDebuggerOfTheLoop(engine);
    p.Command('b', 'n', "register a breakpoint while the script runs");
    p.ClickTab(DebugTab::kBreakpoints, "the breakpoint tab");
    p.Step("the breakpoint is listed", [&] {
      registered = p.Shown(DebugTab::kBreakpoints);
      return registered.size() == 2;
    });
    p.StopsAgain(0, "the script stops at the breakpoint");
    stoppedAt = p.StoppedAt();

    // A step adds the rows of its stop after those of the first.
    p.ClickTab(DebugTab::kCallStack, "the call-stack tab");
    p.Step("the call stack of the stop", [&] {
      firstStack = p.Shown(DebugTab::kCallStack);
      return !firstStack.empty();
    });
    uint64_t parks = p.Parks();
    p.Tap(XK_F6);
    p.StopsAgain(parks, "F6 steps");
    p.Step("the call stack of the step", [&] {
      steppedStack = p.Shown(DebugTab::kCallStack);
      return steppedStack.size() > firstStack.size();
    });

    // Fires on its first pass from 0 (the counts set as the cell editor would).
    p.Model().SetBreakpointCell(0, BreakpointList::kStopCount, "1");
    p.Model().SetBreakpointCell(0, BreakpointList::kCurrentCount, "0");
    p.ClickTab(DebugTab::kBreakpoints, "the breakpoint tab again");
    parks = p.Parks();
    p.Tap(XK_F5);
    p.StopsAgain(parks, "F5 runs to the counted breakpoint");
    const auto shownCount = [&](std::string& count) {
      return [&] {
        const Rows shown = p.Shown(DebugTab::kBreakpoints);
        count = shown.empty() ? "" : shown[0][3];
        return shown == Player::Decoded(p.Model().Rows(DebugTab::kBreakpoints));
      };
    };
    p.Step("the list shows the count at the stop", shownCount(countAtStop));
    parks = p.Parks();
    p.Tap(XK_F6);
    p.StopsAgain(parks, "F6 steps from the counted breakpoint");
    p.Step("the list shows the count after the step", shownCount(countAfterStep));
    parks = p.Parks();
    p.Tap(XK_F5);
    p.StopsAgain(parks, "F5 sets the count back and the breakpoint fires again");
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  // Where the running script was: one of the loop's statements, which it then stopped at.
  ASSERT_EQ(registered.size(), 2u);
  const std::string place = registered[0][0] + ":" + registered[0][1];
  const std::vector<std::string> loop = {"start.spt:7", "start.spt:8", "start.spt:9", "sub.spt:3",
                                         "sub.spt:4"};
  EXPECT_NE(std::find(loop.begin(), loop.end(), place), loop.end()) << place;
  EXPECT_EQ(stoppedAt, place);
  EXPECT_EQ(Rows(steppedStack.begin(),
                 steppedStack.begin() + static_cast<std::ptrdiff_t>(firstStack.size())),
            firstStack)
      << "the rows of the first stop stay";
  EXPECT_EQ(countAtStop, "1");
  EXPECT_EQ(countAfterStep, "1") << "a step leaves the count";
}

// The settings sheet of the game's menu blocks the game's input while it is open: the
// system-information tab reads SystemProcess true, and false again once it is closed.
TEST_F(DebuggerInputTest, SystemProcessIsTrueWhileTheSettingsSheetIsOpen) {
  StartupFile startup;
  // The settings item on the menu bar with its screen, volume and text pages.
  startup.settingsFlags.assign(18, false);
  for (size_t flag : {4, 5, 11, 12, 13}) startup.settingsFlags[flag] = true;
  WriteGame(kLoopGlobals, kLoopStart, kLoopSub, startup);
  std::vector<std::string> before, whileOpen, after;
  const std::string failed = Play([&](Player& p, Engine& engine) {
    ui::Hwnd sheet = 0;  // window thread
    p.Always(
        [&] { p.Windows().SetDialogResponder([&](ui::Hwnd dialog, int32_t) { sheet = dialog; }); });
    const auto systemProcess = [&](std::vector<std::string>& row, const char* value) {
      return [&row, &p, value] {
        const Rows rows = p.Shown(DebugTab::kSystemInfo);
        row = rows.size() > 1 ? rows[1] : std::vector<std::string>();
        return row.size() == 2 && row[1] == value;
      };
    };
    p.ShowDebuggerOfTheLoop(engine);
    p.ClickTab(DebugTab::kSystemInfo, "the system-information tab");
    p.Step("nothing blocks the game's input", systemProcess(before, "false"));
    p.Focus(engine.MainWindow(), "the game window again");
    p.Tap('s', XInput::kAlt);
    const auto sheetOpen = [&] { return sheet != 0 && p.Windows().IsVisible(sheet); };
    p.Step("Alt+S opens the settings sheet", sheetOpen);
    p.Step("the open sheet blocks the game's input", systemProcess(whileOpen, "true"));
    if (p.Ok()) p.Focus(sheet, "the sheet");
    p.Tap(XK_Escape);
    p.Step("Escape closes the sheet", [&] { return !sheetOpen(); });
    p.Step("the closed sheet blocks nothing", systemProcess(after, "false"));
    // A sheet that a step left open is cancelled: the run can end.
    p.Always([&] {
      if (sheet != 0 && p.Windows().IsWindow(sheet)) (void)ui::EndDialog(p.Windows(), sheet, 0);
      p.Windows().SetDialogResponder(nullptr);
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  EXPECT_EQ(whileOpen, (std::vector<std::string>{"SystemProcess", "true"}));
  EXPECT_EQ(after, (std::vector<std::string>{"SystemProcess", "false"}));
}

constexpr const char* kLogGlobals = "global int phase, logged\n";

// 200 rows, a stop, then a row every 20 ms for as long as the game runs.
constexpr const char* kLogStart =
    "while (logged < 200) {\n"
    "  logged = logged + 1\n"
    "  LogMessage(\"row %d\", logged)\n"
    "}\n"
    "phase = 1\n"
    "BreakPoint\n"
    "phase = 2\n"
    "while (true) {\n"
    "  logged = logged + 1\n"
    "  LogMessage(\"row %d\", logged)\n"
    "  Sleep(20)\n"
    "}\n";

// Each new row of the message tab is brought into view as it comes, also after the player has
// scrolled up, and the selected row stays selected.
TEST_F(DebuggerInputTest, TheMessageTabShowsEachNewRowAndKeepsItsSelection) {
  WriteGame(kLogGlobals, kLogStart);
  struct View {
    int top = -1;
    int selected = -1;
    std::string selectedText;
    int rows = 0;
    int lastShown = -1;
  };
  View stopped, scrolled, followed;
  const auto look = [](Player& p, View& v) {
    // The rows the view lays out (rows the list has but has not shown yet do not count).
    QTableView* table = p.Table(DebugTab::kMessages);
    v.rows = table->verticalHeader()->count();
    v.top = table->rowAt(0);
    v.lastShown = table->rowAt(table->viewport()->height() - 1);
    if (v.lastShown < 0) v.lastShown = v.rows - 1;
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    v.selected = selected.size() == 1 ? selected[0].row() : -1;
    v.selectedText =
        v.selected < 0 ? "" : p.Shown(DebugTab::kMessages)[static_cast<size_t>(v.selected)][4];
  };
  const std::string failed = Play([&](Player& p, Engine&) {
    p.StopsAgain(0, "the break statement stops the script");
    p.Step("the stopped debugger shows the first rows at their end", [&] {
      if (!p.Table(DebugTab::kMessages)->isVisible()) return false;
      look(p, stopped);
      return stopped.rows == 200 && stopped.lastShown == 199;
    });
    p.FocusDebugger();
    // Six notches of the wheel up, each seen before the next, while no row comes; then a click
    // on a row in view.
    QWidget* viewport = nullptr;
    QPoint centre;
    p.Do([&] {
      viewport = p.Table(DebugTab::kMessages)->viewport();
      centre = viewport->rect().center();
    });
    for (int i = 0; i < 6 && p.Ok(); ++i) {
      View before;
      p.Do([&] { look(p, before); });
      p.ClickAt(viewport, centre, /*button=*/4);
      p.Step("a notch of the wheel scrolls up", [&] {
        look(p, scrolled);
        return scrolled.top < before.top;
      });
    }
    p.ClickAt(viewport, centre);
    p.Step("a click selects a row", [&] {
      look(p, scrolled);
      return scrolled.selected >= 0 && scrolled.lastShown < scrolled.rows - 1;
    });
    // The script runs on and logs a row every 20 ms.
    p.Tap(XK_F5);
    p.Step("the view shows the newest rows", [&] {
      look(p, followed);
      return followed.rows > scrolled.rows + 5 && followed.lastShown == followed.rows - 1;
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  EXPECT_LT(scrolled.lastShown, 199) << "the wheel scrolled the last row out of view";
  EXPECT_GT(followed.top, scrolled.top);
  EXPECT_EQ(followed.selected, scrolled.selected);
  EXPECT_EQ(followed.selectedText, scrolled.selectedText);
  EXPECT_EQ(scrolled.selectedText, "row " + std::to_string(scrolled.selected + 1));
}

constexpr const char* kObjectGlobals =
    "global int phase\nglobal sprite bg\nglobal sound se\nglobal button menu\n";

// A sprite, a sound and a button, then a stop; after it the script reports whether the button
// is still enabled (phase 2) or not (phase 3).
constexpr const char* kObjectStart =
    "Sprite.Load(bg, \"pic.bmp\")\n"
    "Sprite.SetPos(bg, 12, 34)\n"
    "Sound.SoundLoad(se, \"se.wav\")\n"
    "Button.AddButton(menu, bg, 5, 6)\n"
    "phase = 1\n"
    "BreakPoint\n"
    "phase = 3\n"
    "if (bool(Button.IsButtonEnabled(menu, 0))) { phase = 2 }\n"
    "while (true) {\n"
    "  Sleep(5)\n"
    "}\n";

// The rows under a row as the globals tab shows them, "label: value", up to the next row at
// the row's own depth.
std::vector<std::string> RowsUnder(const Rows& rows, const std::vector<int>& depths, size_t row) {
  std::vector<std::string> under;
  for (size_t r = row + 1; r < rows.size() && depths[r] > depths[row]; ++r)
    under.push_back(rows[r][0] + ": " + rows[r][3]);
  return under;
}

// Stopped, the globals tab opens a sprite, a sound and a button row by row with the arrow key
// and lists what each object is; the button's enable, edited in place, reaches the script.
TEST_F(DebuggerInputTest, SpriteSoundAndButtonRowsOpenAndAButtonIsDisabledInPlace) {
  WriteGame(kObjectGlobals, kObjectStart);
  ASSERT_TRUE(kvr::tools::HostFiles::Write(
      (root_ / "pic.bmp").string(),
      kvr::tools::WriteBmpPicture(24, 8, std::vector<uint32_t>(24 * 8, 0xFF3060A0u))));
  ASSERT_TRUE(kvr::tools::HostFiles::Write(
      (root_ / "se.wav").string(),
      kvr::tools::SoundFiles::Wave16(22050, 1, std::vector<int16_t>(11025, 1000))));
  Rows shown;
  std::vector<int> depths;
  std::string edited;
  const std::string failed = Play([&](Player& p, Engine&) {
    p.StopsAgain(0, "the break statement stops the script");
    p.FocusDebuggerOfTheStop();
    p.ClickTab(DebugTab::kGlobals, "the globals tab");
    for (const char* name : {"Sprite", "bg", "Sound", "se", "Button", "menu", "object", "[ 0 ]"})
      p.OpenRow(DebugTab::kGlobals, name);
    int enable = -1;
    p.Step("the enable row", [&] { return (enable = p.RowOf(DebugTab::kGlobals, "enable")) >= 0; });
    if (p.Ok()) p.DoubleClickCell(DebugTab::kGlobals, enable, 3);
    p.Step("a double click opens the editor", [&] {
      return QApplication::focusWidget() != nullptr &&
             QApplication::focusWidget()->inherits("QLineEdit");
    });
    if (p.Ok()) x_.Type("false");
    p.Tap(XK_Return);
    p.Step("Enter stores false", [&] {
      shown = p.Shown(DebugTab::kGlobals);
      depths = p.Depths(DebugTab::kGlobals);
      edited = shown[static_cast<size_t>(enable)][3];
      return edited == "false" && depths.size() == shown.size();
    });
    p.Tap(XK_F5);
    p.Step("the script reads the button disabled", [] { return GlobalInt(0) == 3; });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  const auto under = [&](const std::string& name) {
    for (size_t r = 0; r < shown.size(); ++r) {
      if (shown[r][0] == name) return RowsUnder(shown, depths, r);
    }
    return std::vector<std::string>{"no row " + name};
  };
  // The texture's width is the picture's rounded up to a power of two.
  EXPECT_EQ(under("bg"), (std::vector<std::string>{"name: pic.bmp", "anime: false",
                                                   "total frame: 0", "texture size: { 32 8 }",
                                                   "image size: { 24 8 }", "pos: { 12 34 }"}));
  EXPECT_EQ(under("se"),
            (std::vector<std::string>{"name: se.wav", "sampling rate: 22050", "bit rate: 16",
                                      "channel: 1", "time: 500", "mode: stop"}));
  EXPECT_EQ(under("[ 0 ]"),
            (std::vector<std::string>{"sprite: ok", "enable: false", "fixed: -1", "on sound: false",
                                      "click sound: false", "pos: { 5 6 }"}));
  EXPECT_EQ(edited, "false");
}

// Ctrl+F in the message tab opens the message search, whose labels show their whole texts in the
// font its controls use, each left of its box.
TEST_F(DebuggerInputTest, TheMessageSearchShowsItsLabelsWhole) {
  WriteGame(kLogGlobals, kLogStart);
  struct Label {
    std::string text;
    int width = 0, textWidth = 0, right = 0;
  };
  std::vector<Label> labels;
  int boxesLeft = 0;
  const std::string failed = Play([&](Player& p, Engine&) {
    p.StopsAgain(0, "the break statement stops the script");
    p.Step("the stopped debugger shows the rows", [&] {
      return p.Table(DebugTab::kMessages)->isVisible() &&
             p.Shown(DebugTab::kMessages).size() == 200;
    });
    p.FocusDebugger();
    // The tab is at its end: the last row is in view.
    p.ClickRow(DebugTab::kMessages, 199, "a click selects the last row");
    p.Tap('f', XInput::kControl);
    p.Step("Ctrl+F opens the message search", [&] {
      QWidget* search = p.WidgetOf(p.Debugger().MessageSearch());
      if (search == nullptr || !search->isVisible()) return false;
      labels.clear();
      for (const QLabel* label : search->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        labels.push_back({label->text().toStdString(), label->width(),
                          label->fontMetrics().horizontalAdvance(label->text()),
                          label->geometry().right()});
      }
      boxesLeft = search->width();
      for (const QLineEdit* box : search->findChildren<QLineEdit*>())
        boxesLeft = std::min(boxesLeft, box->geometry().left());
      return labels.size() == 5;
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  std::vector<std::string> texts;
  for (const Label& label : labels) {
    texts.push_back(label.text);
    EXPECT_GE(label.width, label.textWidth) << label.text << " is cut off";
    EXPECT_LT(label.right, boxesLeft) << label.text << " runs under the boxes";
  }
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> expected = {"インデックス", "レベル", "スクリプト", "ライン",
                                       "メッセージ"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
}

}  // namespace

namespace {

constexpr const char* kEditGlobals = "global int phase, turns, calls, value\n";

// Each edit of a cell puts in exactly what was typed, whatever the cell or the edit before it
// held, and reaches the running script; Escape leaves the cell as it was.
TEST_F(DebuggerInputTest, EveryEditPutsInWhatWasTypedAndEscapeLeavesTheValue) {
  WriteGame(kEditGlobals, kLoopStart, kLoopSub);
  std::vector<std::string> typed;  // what each edit left in its cell
  int32_t valueAfterEscape = -1;
  const std::string failed = Play([&](Player& p, Engine& engine) {
    p.ShowDebuggerOfTheLoop(engine);
    p.Command('b', 'n', "register a breakpoint while the script runs");
    p.StopsAgain(0, "the script stops at the breakpoint");
    // Opens the cell's editor with a double click, types, and ends with the key. The keys go to
    // the active window: a window manager leaves the activation where it was at a click.
    const auto edit = [&](DebugTab tab, int row, int column, const std::string& text,
                          unsigned long end, const std::string& name) {
      p.FocusDebugger();
      if (p.Ok()) p.DoubleClickCell(tab, row, column);
      p.Step(name + ": a double click opens the editor", [] {
        return QApplication::focusWidget() != nullptr &&
               QApplication::focusWidget()->inherits("QLineEdit");
      });
      if (p.Ok()) p.X().Type(text);
      p.Tap(end);
      p.Step(name + ": the editor closes", [] {
        return QApplication::focusWidget() == nullptr ||
               !QApplication::focusWidget()->inherits("QLineEdit");
      });
    };
    const auto cell = [&](DebugTab tab, int row, int column, const std::string& wanted) {
      return [&p, tab, row, column, wanted] {
        const Rows shown = p.Shown(tab);
        return static_cast<size_t>(row) < shown.size() &&
               shown[static_cast<size_t>(row)][static_cast<size_t>(column)] == wanted;
      };
    };
    p.ClickTab(DebugTab::kBreakpoints, "the breakpoint tab");
    const std::vector<std::pair<int, std::string>> counts = {{BreakpointList::kStopCount, "3"},
                                                             {BreakpointList::kCurrentCount, "0"},
                                                             {BreakpointList::kStopCount, "7"},
                                                             {BreakpointList::kCurrentCount, "2"}};
    for (const auto& [column, text] : counts) {
      edit(DebugTab::kBreakpoints, 0, column, text, XK_Return, "count " + text);
      p.Step("the count reads " + text, cell(DebugTab::kBreakpoints, 0, column, text));
      if (p.Ok()) typed.push_back(p.Shown(DebugTab::kBreakpoints)[0][static_cast<size_t>(column)]);
    }
    edit(DebugTab::kBreakpoints, 0, BreakpointList::kStopCount, "99", XK_Escape, "escape");
    p.Step("Escape leaves the stop count",
           cell(DebugTab::kBreakpoints, 0, BreakpointList::kStopCount, "7"));

    p.ClickTab(DebugTab::kGlobals, "the globals tab");
    p.OpenRow(DebugTab::kGlobals, "Int");
    int row = -1;
    p.Step("the value row", [&] { return (row = p.RowOf(DebugTab::kGlobals, "value")) >= 0; });
    for (const std::string text : {"5", "170"}) {
      edit(DebugTab::kGlobals, row, 3, text, XK_Return, "value " + text);
      p.Step("the script reads " + text, [&] { return GlobalInt(3) == std::stoi(text); });
      // The stopped script stores the value, then the tab shows it.
      p.Step("the value reads " + text, cell(DebugTab::kGlobals, row, 3, text));
      if (p.Ok()) typed.push_back(p.Shown(DebugTab::kGlobals)[static_cast<size_t>(row)][3]);
    }
    edit(DebugTab::kGlobals, row, 3, "99", XK_Escape, "escape in the value");
    p.Step("Escape leaves the value", cell(DebugTab::kGlobals, row, 3, "170"));
    p.Do([&] { valueAfterEscape = GlobalInt(3); });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  EXPECT_EQ(typed, (std::vector<std::string>{"3", "0", "7", "2", "5", "170"}));
  EXPECT_EQ(valueAfterEscape, 170);
}

// The debugger window and the message search are kept where the player put them: a move and a
// resize through the desktop lay the debugger's views out anew, and the run's end writes the
// places the windows have into the registry.
TEST_F(DebuggerInputTest, TheWindowsAreKeptWhereThePlayerPutThem) {
  WriteGame(kLoopGlobals, kLoopStart, kLoopSub);
  constexpr const char* kKey = "Software\\varnel\\ukvr3.0";
  RegistryKey key;
  (void)key.DeleteKey(RegistryKey::Root::LocalMachine, kKey);
  ui::WindowRect shown{};
  QSize client, strip;
  QPoint searchAt;
  const std::string failed = Play([&](Player& p, Engine& engine) {
    p.ShowDebuggerOfTheLoop(engine);
    unsigned long id = 0;
    p.Do([&] { id = p.WidgetOf(p.Debugger().Window())->window()->winId(); });
    if (p.Ok()) p.X().MoveResize(id, 120, 90, 700, 480);
    p.Step("the debugger window is where the desktop put it", [&] {
      QWidget* window = p.WidgetOf(p.Debugger().Window());
      QWidget* tabs =
          p.WidgetOf(p.Windows().GetDlgItem(p.Debugger().Window(), DebugWindow::kTabId));
      shown = p.Windows().GetWindowRect(p.Debugger().Window());
      client = tabs->parentWidget()->size();  // the client area, under the menu bar
      strip = tabs->size();
      // The rectangle is the framed window as the screen shows it.
      const QRect frame = window->window()->frameGeometry();
      return window->window()->pos() == QPoint(120, 90) && window->window()->width() == 700 &&
             window->window()->height() == 480 && shown.left == 120 && shown.top == 90 &&
             shown.right - shown.left == frame.width() &&
             shown.bottom - shown.top == frame.height() && strip == client;
    });
    p.ClickRow(DebugTab::kMessages, 0, "a click selects a row of the message tab");
    p.Tap('f', XInput::kControl);
    p.Step("Ctrl+F opens the message search", [&] {
      QWidget* search = p.WidgetOf(p.Debugger().MessageSearch());
      return search != nullptr && search->isVisible();
    });
    p.Do([&] { id = p.WidgetOf(p.Debugger().MessageSearch())->window()->winId(); });
    int width = 0, height = 0;
    p.Do([&] {
      QWidget* search = p.WidgetOf(p.Debugger().MessageSearch())->window();
      width = search->width();
      height = search->height();
    });
    if (p.Ok()) p.X().MoveResize(id, 300, 200, width, height);
    p.Step("the message search is where the desktop put it", [&] {
      searchAt = p.WidgetOf(p.Debugger().MessageSearch())->window()->pos();
      const ui::WindowRect rect = p.Windows().GetWindowRect(p.Debugger().MessageSearch());
      return searchAt == QPoint(300, 200) && rect.left == 300 && rect.top == 200;
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  EXPECT_EQ(strip, client) << "the views were not laid out anew";
  const auto kept = [&](const char* name) { return KeptRect(kKey, name); };
  EXPECT_EQ(kept("dwin-rect"),
            (std::array<int32_t, 4>{shown.left, shown.top, shown.right, shown.bottom}));
  const std::array<int32_t, 4> search = kept("mes-rect");
  EXPECT_EQ(search[0], 300);
  EXPECT_EQ(search[1], 200);
}

constexpr const char* kEditorGlobals =
    "global int phase, g1, g2, g3, g4, g5\nglobal sprite s1, s2, s3\n";

// Six ints with values of their own, then a stop; the script then waits for ever.
constexpr const char* kEditorStart =
    "phase = 1\n"
    "g1 = 11\n"
    "g2 = 22\n"
    "g3 = 33\n"
    "g4 = 44\n"
    "g5 = 55\n"
    "BreakPoint\n"
    "while (true) {\n"
    "  Sleep(5)\n"
    "}\n";

// The value editor stays over the value of the row it was opened on while the rows above it
// open, close and open again, and Enter stores into that row's variable alone (not into g2,
// whose row is where g5's was when the editor opened).
TEST_F(DebuggerInputTest, TheValueEditorFollowsItsRowAndStoresIntoItsVariable) {
  WriteGame(kEditorGlobals, kEditorStart);
  std::vector<std::optional<int32_t>> values;  // phase, g1 ... g5 after the edit
  std::vector<int> g5Rows;  // where g5's row was each time the editor was seen over it
  const std::string failed = Play([&](Player& p, Engine&) {
    p.StopsAgain(0, "the break statement stops the script");
    p.FocusDebuggerOfTheStop();
    p.ClickTab(DebugTab::kGlobals, "the globals tab");
    p.OpenRow(DebugTab::kGlobals, "Int");
    int row = -1;
    const auto editorOverG5 = [&](const std::string& name) {
      p.Step(name, [&] {
        row = p.RowOf(DebugTab::kGlobals, "g5");
        return p.EditorOver(DebugTab::kGlobals, row, 3);
      });
      if (p.Ok()) g5Rows.push_back(row);
    };
    p.Step("g5 is listed", [&] { return (row = p.RowOf(DebugTab::kGlobals, "g5")) >= 0; });
    if (p.Ok()) p.DoubleClickCell(DebugTab::kGlobals, row, 3);
    p.Step("a double click opens the editor", [&] { return p.EditorHasFocus(); });
    editorOverG5("the editor lies over g5's value");
    if (p.Ok()) p.X().Type("9");
    // The three sprites above open, close and open again: g5's row moves down, up and down.
    for (const char* change : {"open", "close", "open again"}) {
      const int before = row;
      int sprite = -1;
      p.Do([&] { sprite = p.RowOf(DebugTab::kGlobals, "Sprite"); });
      p.DoubleClickCell(DebugTab::kGlobals, sprite, 0);
      p.Step(std::string("a double click makes the sprites ") + change,
             [&] { return p.RowOf(DebugTab::kGlobals, "g5") != before; });
      editorOverG5(std::string("the editor follows g5 as the sprites ") + change);
    }
    p.ClickEditor();
    p.Tap(XK_Return);
    p.Step("the editor closes", [&] { return !p.Editor()->isVisible(); });
    p.Step("the value typed is stored", [&] {
      values.clear();
      for (int i = 0; i < 6; ++i) values.push_back(xvfbgame::GameRead(i));
      return std::find(values.begin(), values.end(), 9) != values.end();
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  ASSERT_EQ(g5Rows.size(), 4u);
  EXPECT_EQ(g5Rows[1], g5Rows[0] + 3) << "the three sprite rows opened above";
  EXPECT_EQ(g5Rows[2], g5Rows[0]);
  EXPECT_EQ(g5Rows[3], g5Rows[1]);
  EXPECT_EQ(values, (std::vector<std::optional<int32_t>>{1, 11, 22, 33, 44, 9}))
      << "nothing but the edited variable changes";
}

// A breakpoint's cell editor stays with its breakpoint when a row above it is deleted, and Enter
// writes that breakpoint's cell; when its own row is deleted, it closes and nothing is written.
TEST_F(DebuggerInputTest, TheBreakpointEditorFollowsItsBreakpointAndClosesWithIt) {
  WriteGame(kEditorGlobals, kEditorStart);
  Rows afterAbove, afterOwn;
  const std::string failed = Play([&](Player& p, Engine&) {
    p.StopsAgain(0, "the break statement stops the script");
    // Two breakpoints at lines the script never reaches (set as the cell editor sets them).
    for (const auto& [row, line] : {std::pair(0, "100"), std::pair(1, "200")}) {
      p.Model().SetBreakpointCell(row, BreakpointList::kScript, "start.spt");
      p.Model().SetBreakpointCell(row, BreakpointList::kLine, line);
    }
    p.FocusDebuggerOfTheStop();
    p.ClickTab(DebugTab::kBreakpoints, "the breakpoint tab");
    p.Step("both breakpoints are listed",
           [&] { return p.Shown(DebugTab::kBreakpoints).size() == 3; });
    // The second one's stop count is being edited while the first is deleted.
    p.DoubleClickCell(DebugTab::kBreakpoints, 1, BreakpointList::kStopCount);
    p.Step("a double click opens the editor", [&] { return p.EditorHasFocus(); });
    p.Step("the editor lies over the second breakpoint's stop count",
           [&] { return p.EditorOver(DebugTab::kBreakpoints, 1, BreakpointList::kStopCount); });
    if (p.Ok()) p.X().Type("5");
    p.ClickRow(DebugTab::kBreakpoints, 0, "a click selects the first breakpoint");
    p.Tap(XK_Delete);
    p.Step("Delete removes it; the editor moves up with its breakpoint", [&] {
      return p.Shown(DebugTab::kBreakpoints).size() == 2 &&
             p.EditorOver(DebugTab::kBreakpoints, 0, BreakpointList::kStopCount);
    });
    p.ClickEditor();
    p.Tap(XK_Return);
    p.Step("Enter writes the stop count of the breakpoint edited", [&] {
      afterAbove = p.Shown(DebugTab::kBreakpoints);
      return !p.Editor()->isVisible() && afterAbove.size() == 2 && afterAbove[0][2] == "5";
    });
    // Now its own row goes while its current count is being edited.
    p.DoubleClickCell(DebugTab::kBreakpoints, 0, BreakpointList::kCurrentCount);
    p.Step("a double click opens the editor again", [&] { return p.EditorHasFocus(); });
    if (p.Ok()) p.X().Type("7");
    p.ClickRow(DebugTab::kBreakpoints, 0, "a click selects the edited breakpoint");
    p.Tap(XK_Delete);
    p.Step("Delete removes it and closes the editor",
           [&] { return p.Shown(DebugTab::kBreakpoints).size() == 1 && !p.Editor()->isVisible(); });
    p.Tap(XK_Return);
    p.Step("Enter writes nothing", [&] {
      afterOwn = Player::Decoded(p.Model().Rows(DebugTab::kBreakpoints));
      return p.Shown(DebugTab::kBreakpoints) == afterOwn;
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  EXPECT_EQ(afterAbove, (Rows{{"start.spt", "200", "5", ""}, {"追加", "", "", ""}}));
  EXPECT_EQ(afterOwn, (Rows{{"追加", "", "", ""}}));
}

// At the first stop the system-information tab, shown for the first time, reads what the engine
// has: the flags as they are and the processor's own MMX answer, never a made-up value.
TEST_F(DebuggerInputTest, TheSystemInformationTabShowsTrueValuesAtTheFirstStop) {
  WriteGame(kEditorGlobals, kEditorStart);
  Rows shown;
  const std::string failed = Play([&](Player& p, Engine&) {
    p.StopsAgain(0, "the break statement stops the script");
    p.FocusDebuggerOfTheStop();
    p.ClickTab(DebugTab::kSystemInfo, "the system-information tab");
    p.Step("the tab shows its values", [&] {
      shown = p.Shown(DebugTab::kSystemInfo);
      return shown.size() == 11 && !shown[10][1].empty();
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  CpuInfo cpu;
  cpu.SetMeasureMilliseconds(0);
  const bool mmx = cpu.Detect() && cpu.GetRecord().mmx;
  EXPECT_EQ(shown, (Rows{{"SystemLock", "false"},
                         {"SystemProcess", "false"},
                         {"Close", "false"},
                         {"ButtonMessage", ""},
                         {"Menu", "false"},
                         {"Popup", "false"},
                         {"Voice", "無効"},
                         {"BackLog Voice", "無効"},
                         {"BackLog Size", "0"},
                         {"BackLog Limit", "-1"},
                         {"MMX", mmx ? "有効" : "無効"}}));
}

}  // namespace

namespace {

// The name of the one selected row of a tab (its first cell); empty when no row or more than one
// is selected.
std::string SelectedName(Player& p, DebugTab tab) {
  const int row = p.SelectedRow(tab);
  const Rows rows = p.Shown(tab);
  return row < 0 || static_cast<size_t>(row) >= rows.size() ? ""
                                                            : rows[static_cast<size_t>(row)][0];
}

// A click on the debugger window's own surface (the margins around the list, the strip under it,
// a tab's caption) drops an open value edit: the editor
// closes, the tab shown stays, and a later Enter stores nothing.
TEST_F(DebuggerInputTest, AClickOnTheWindowsOwnSurfaceDropsAnOpenValueEdit) {
  WriteGame(kEditorGlobals, kEditorStart);
  // Where each spot lies in the tab control, which takes the window's whole client area.
  struct Spot {
    const char* name;
    std::function<QPoint(const QRect& list, const QTabBar& bar, const QSize& client)> at;
  };
  const std::vector<Spot> spots = {
      {"the left margin", [](const QRect& l, const QTabBar&,
                             const QSize&) { return QPoint(l.left() / 2, l.center().y()); }},
      {"the top margin", [](const QRect& l, const QTabBar&,
                            const QSize&) { return QPoint(l.center().x(), l.top() / 2); }},
      {"the right margin",
       [](const QRect& l, const QTabBar&, const QSize& c) {
         return QPoint((l.right() + c.width()) / 2, l.center().y());
       }},
      {"the strip under the list",
       [](const QRect& l, const QTabBar& bar, const QSize&) {
         return QPoint(l.center().x(), (l.bottom() + bar.geometry().top() + 1) / 2);
       }},
      {"another tab's caption",
       [](const QRect&, const QTabBar& bar, const QSize&) {
         // One the strip shows whole, not under its scroll arrows.
         for (int t = 0; t < bar.count(); ++t) {
           const QRect rect = bar.tabRect(t);
           bool inView = t != bar.currentIndex() && rect.left() >= 0 && rect.right() < bar.width();
           for (const QToolButton* arrow : bar.findChildren<QToolButton*>())
             inView = inView && !(arrow->isVisible() && arrow->geometry().intersects(rect));
           if (inView) return bar.mapToParent(rect.center());
         }
         return QPoint(-1, -1);
       }},
  };
  std::vector<std::string> closedBy;
  std::string shownTab, valueText, selectedAfterEnter;
  std::optional<int32_t> g5, g4;
  const std::string failed = Play([&](Player& p, Engine&) {
    const int row = p.GlobalIntRowAtTheStop("g5");
    QWidget* surface = nullptr;
    p.Do([&] {
      surface = p.WidgetOf(p.Windows().GetDlgItem(p.Debugger().Window(), DebugWindow::kTabId));
    });
    for (const Spot& spot : spots) {
      if (!p.Ok()) break;
      p.DoubleClickCell(DebugTab::kGlobals, row, 3);
      p.Step(std::string("the editor opens before a click on ") + spot.name,
             [&] { return p.EditorOver(DebugTab::kGlobals, row, 3) && p.EditorHasFocus(); });
      if (p.Ok()) p.X().Type("9");
      QPoint at;
      p.Do([&] {
        const QTabBar& bar = *surface->findChild<QTabBar*>();
        // The header and the tree under it lie where the other tabs' lists do.
        const QRect list =
            p.HeaderOf(DebugTab::kGlobals)->geometry() | p.Tree(DebugTab::kGlobals)->geometry();
        at = spot.at(list, bar, surface->size());
      });
      p.ClickAt(surface, at);
      p.Step(std::string("a click on ") + spot.name + " closes the editor",
             [&] { return !p.Editor()->isVisible() && p.Tree(DebugTab::kGlobals)->isVisible(); });
      if (p.Ok()) closedBy.push_back(spot.name);
    }
    // Enter, then Down (which moves the selection off g5 once Enter has been handled).
    p.Tap(XK_Return);
    p.Tap(XK_Down);
    p.Step("Down moves the selection off g5", [&] {
      selectedAfterEnter = SelectedName(p, DebugTab::kGlobals);
      return !selectedAfterEnter.empty() && selectedAfterEnter != "g5";
    });
    // The script reads its values after whatever the window asked of it before.
    if (p.Ok()) {
      g5 = xvfbgame::GameRead(5);
      g4 = xvfbgame::GameRead(4);
    }
    p.Do([&] {
      valueText = p.Shown(DebugTab::kGlobals)[static_cast<size_t>(row)][3];
      shownTab = p.Tree(DebugTab::kGlobals)->isVisible() ? "globals" : "another";
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  EXPECT_EQ(closedBy.size(), spots.size());
  EXPECT_EQ(g5, 55) << "a dropped edit stores nothing";
  EXPECT_EQ(g4, 44);
  EXPECT_EQ(valueText, "55");
  EXPECT_EQ(shownTab, "globals") << "a click on a caption while editing switches no tab";
}

constexpr const char* kTreeGlobals =
    "global int phase, zeta, alpha, mid, arr[3]\nglobal rect area\n";

// Ints declared out of name order, an array and a rectangle, then a stop.
constexpr const char* kTreeStart =
    "phase = 1\n"
    "zeta = 26\n"
    "alpha = 1\n"
    "mid = 13\n"
    "BreakPoint\n"
    "while (true) {\n"
    "  Sleep(5)\n"
    "}\n";

// The value of a cell as the debugger's paint draws it alone: the text in the window's text colour
// on the window's white, 2 pixels in from the cell's left edge, centred in the row's height.
QImage DrawnCell(const std::string& text, QSize size) {
  std::unique_ptr<gdi::Dib> dib = gdi::Dib::Create(size.width(), size.height(), 32);
  gdi::DeviceContext dc(dib.get());
  gdi::LogFont logFont;
  logFont.height = 13;
  logFont.weight = 400;
  logFont.faceName = "Terminal";
  const gdi::Font font{logFont};
  (void)dc.SelectFont(&font);
  (void)dc.FillRect({0, 0, size.width(), size.height()},
                    gdi::Brush{gdi::MakeColorRef(255, 255, 255)});
  (void)dc.SetBkMode(gdi::BackgroundMode::kTransparent);
  (void)dc.SetTextColor(0);
  gdi::GdiRect rect{2, 0, size.width(), size.height()};
  (void)dc.DrawText(os::Utf8ToCp932Lossy(text), rect, gdi::kDtSingleLine | gdi::kDtVCenter);
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    std::memcpy(image.scanLine(y), dib->Row(y), static_cast<size_t>(size.width()) * 4);
  return image;
}

// The globals tab is a tree under a header of the four columns: rows open and close by a click
// on their button, a double click and the keys; a click on a column's caption orders the
// variables; a value is painted in its column and edited in place there, and reaches the script.
TEST_F(DebuggerInputTest, TheVariableTabsAreTreesUnderTheirHeader) {
  WriteGame(kTreeGlobals, kTreeStart);
  struct Seen {
    QRect header, tree;
    std::vector<std::string> captions;
    Rows top, openedByButton, closedByButton;
    std::vector<std::string> keys;  // the selected row and the rows shown after each key
    Rows openedByDoubleClick, closedByDoubleClick;
    std::vector<std::string> byName, byValue;
    bool valueDrawn = false, categoryValueBlank = false, selectedBandLit = false;
    std::optional<int32_t> alpha;
    std::string alphaShown;
  } seen;
  const auto namesUnder = [](Player& p, const std::string& category) {
    const Rows rows = p.Shown(DebugTab::kGlobals);
    const std::vector<int> depths = p.Depths(DebugTab::kGlobals);
    std::vector<std::string> names;
    const int at = p.RowOf(DebugTab::kGlobals, category);
    for (size_t r = static_cast<size_t>(at) + 1; at >= 0 && r < rows.size() && depths[r] > 0; ++r) {
      if (depths[r] == 1) names.push_back(rows[r][0]);
    }
    return names;
  };
  const std::string failed = Play([&](Player& p, Engine&) {
    const DebugTab tab = DebugTab::kGlobals;
    p.StopsAgain(0, "the break statement stops the script");
    p.FocusDebuggerOfTheStop();
    p.ClickTab(tab, "the globals tab");
    p.Step("the header and the tree are shown", [&] {
      QHeaderView* header = p.HeaderOf(tab);
      QTreeView* tree = p.Tree(tab);
      if (header == nullptr || tree == nullptr || !header->isVisible() || !tree->isVisible())
        return false;
      seen.header = header->geometry();
      seen.tree = tree->geometry();
      seen.captions.clear();
      for (int c = 0; c < header->count(); ++c)
        seen.captions.push_back(
            header->model()->headerData(c, Qt::Horizontal).toString().toStdString());
      seen.top = p.Shown(tab);
      return seen.top.size() == 11;
    });
    // A click on the Int row's button opens it; another closes it.
    const auto clickButton = [&](const std::string& name) {
      if (!p.Ok()) return;
      QPoint at;
      p.Do([&] {
        QTreeView* tree = p.Tree(tab);
        const QRect line =
            tree->visualRect(p.TreeRows(tab)[static_cast<size_t>(p.RowOf(tab, name))]);
        at = QPoint(line.left() - tree->indentation() / 2, line.center().y());
      });
      p.ClickAt(p.Tree(tab)->viewport(), at);
    };
    clickButton("Int");
    p.Step("a click on its button opens Int", [&] {
      seen.openedByButton = p.Shown(tab);
      return seen.openedByButton.size() == 16;
    });
    clickButton("Int");
    p.Step("a click on its button closes Int", [&] {
      seen.closedByButton = p.Shown(tab);
      return seen.closedByButton.size() == 11;
    });
    // The keys: Right opens, Left closes, Enter opens, Down and Up move, Left goes up a level.
    p.ClickRow(tab, p.RowOf(tab, "Int"), "a click selects Int");
    const std::vector<std::pair<unsigned long, std::string>> keys = {
        {XK_Right, "Int 16"}, {XK_Left, "Int 11"},   {XK_Return, "Int 16"}, {XK_Down, "phase 16"},
        {XK_Up, "Int 16"},    {XK_Down, "phase 16"}, {XK_Left, "Int 16"}};
    for (const auto& [key, wanted] : keys) {
      p.Tap(key);
      std::string now;
      p.Step("the key leaves " + wanted, [&] {
        now = SelectedName(p, tab) + " " + std::to_string(p.Shown(tab).size());
        return now == wanted;
      });
      seen.keys.push_back(now);
    }
    // A double click on the array's row opens it, another closes it.
    int arr = -1;
    p.Do([&] { arr = p.RowOf(tab, "arr"); });
    p.DoubleClickCell(tab, arr, 1);
    p.Step("a double click opens arr", [&] {
      seen.openedByDoubleClick = p.Shown(tab);
      return seen.openedByDoubleClick.size() == 19;
    });
    p.DoubleClickCell(tab, arr, 1);
    p.Step("a double click closes arr", [&] {
      seen.closedByDoubleClick = p.Shown(tab);
      return seen.closedByDoubleClick.size() == 16;
    });
    // A click on a column's caption orders the variables by it; the value column leaves them.
    const auto clickCaption = [&](int column) {
      if (!p.Ok()) return;
      QPoint at;
      p.Do([&] {
        QHeaderView* header = p.HeaderOf(tab);
        at = QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
      });
      p.ClickAt(p.HeaderOf(tab), at);
    };
    clickCaption(0);
    p.Step("the name's caption orders the ints by name", [&] {
      seen.byName = namesUnder(p, "Int");
      return seen.byName.size() == 5 && seen.byName[0] == "alpha";
    });
    clickCaption(3);
    p.Step("the value's caption leaves the order", [&] {
      seen.byValue = namesUnder(p, "Int");
      return seen.byValue == seen.byName;
    });
    // The value column as the tree shows it: mid's value drawn in its cell, nothing in a
    // category's, the selected row's band lit.
    p.Step("the columns are painted over the rows", [&] {
      QTreeView* tree = p.Tree(tab);
      const QImage shot = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const QRect mid = p.CellRect(tab, p.RowOf(tab, "mid"), 3);
      const QRect category = p.CellRect(tab, p.RowOf(tab, "Bool"), 3);
      const QRect selected = p.CellRect(tab, p.SelectedRow(tab), 1);
      if (mid.isEmpty() || category.isEmpty() || selected.isEmpty()) return false;
      // The value column reaches past the tree's right edge: only what it shows is compared.
      const QRect shown = mid & shot.rect();
      seen.valueDrawn =
          shot.copy(shown) == DrawnCell("13", mid.size()).copy(QRect(QPoint(0, 0), shown.size()));
      seen.categoryValueBlank = true;
      for (int y = category.top() + 1; y < category.bottom(); ++y) {
        for (int x = category.left() + 1; x < std::min(category.right(), shot.width()); ++x)
          seen.categoryValueBlank =
              seen.categoryValueBlank && shot.pixel(x, y) == qRgb(255, 255, 255);
      }
      seen.selectedBandLit = shot.pixel(selected.center()) == qRgb(0, 120, 215);
      return seen.valueDrawn && seen.categoryValueBlank && seen.selectedBandLit;
    });
    // alpha's value, edited in place.
    int alpha = -1;
    p.Do([&] { alpha = p.RowOf(tab, "alpha"); });
    p.DoubleClickCell(tab, alpha, 3);
    p.Step("a double click on alpha's value opens the editor over it",
           [&] { return p.EditorHasFocus() && p.EditorOver(tab, alpha, 3); });
    if (p.Ok()) p.X().Type("25");
    p.Tap(XK_Return);
    p.Step("Enter stores the value", [&] {
      seen.alpha = xvfbgame::GameRead(2);
      seen.alphaShown = p.Shown(tab)[static_cast<size_t>(alpha)][3];
      return seen.alpha == 25 && seen.alphaShown == "25";
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  EXPECT_EQ(seen.captions, (std::vector<std::string>{"変数名", "宣言場所", "ﾀｲﾌﾟ", "値"}));
  EXPECT_EQ(seen.header.bottom() + 1, seen.tree.top()) << "the header lies right over the tree";
  EXPECT_EQ(seen.header.left(), seen.tree.left());
  EXPECT_EQ(seen.header.width(), seen.tree.width());
  // The category rows have their name alone.
  Rows categories;
  for (const char* name : {"Sprite", "Sound", "Button", "Int", "Bool", "Float", "String",
                           "ListString", "Rect", "RectList", "Point"})
    categories.push_back({name, "", "", ""});
  EXPECT_EQ(seen.top, categories);
  // The name, type and value columns of a row (its declaration place left out).
  const auto columns = [](const std::vector<std::string>& row) {
    return std::vector<std::string>{row[0], row[2], row[3]};
  };
  ASSERT_EQ(seen.openedByButton.size(), 16u);
  EXPECT_EQ(columns(seen.openedByButton[4]), (std::vector<std::string>{"phase", "int", "1"}));
  EXPECT_EQ(columns(seen.openedByButton[6]), (std::vector<std::string>{"alpha", "int", "1"}));
  EXPECT_EQ(columns(seen.openedByButton[8]), (std::vector<std::string>{"arr", "int", ""}));
  EXPECT_EQ(seen.closedByButton, seen.top);
  EXPECT_EQ(seen.keys, (std::vector<std::string>{"Int 16", "Int 11", "Int 16", "phase 16", "Int 16",
                                                 "phase 16", "Int 16"}));
  ASSERT_EQ(seen.openedByDoubleClick.size(), 19u);
  EXPECT_EQ(columns(seen.openedByDoubleClick[9]), (std::vector<std::string>{"[ 0 ]", "int", "0"}));
  EXPECT_EQ(seen.closedByDoubleClick, seen.openedByButton);
  EXPECT_EQ(seen.byName, (std::vector<std::string>{"alpha", "arr", "mid", "phase", "zeta"}));
  EXPECT_TRUE(seen.valueDrawn) << "mid's value is drawn in its column";
  EXPECT_TRUE(seen.categoryValueBlank);
  EXPECT_TRUE(seen.selectedBandLit);
  EXPECT_EQ(seen.alpha, 25);
  EXPECT_EQ(seen.alphaShown, "25");
}

constexpr const char* kStepGlobals = "global int phase, g1, g2, g3, g4, turns\n";

// Four ints with values of their own, then a stop in a loop that counts its turns.
constexpr const char* kStepStart =
    "phase = 1\n"
    "g1 = 11\n"
    "g2 = 22\n"
    "g3 = 33\n"
    "g4 = 44\n"
    "BreakPoint\n"
    "while (true) {\n"
    "  turns = turns + 1\n"
    "  Sleep(5)\n"
    "}\n";

// Down and Up move the selection of the globals tab row by row, and the row they chose stays
// selected when the tab is filled anew at the next stop. Home and End do nothing there.
TEST_F(DebuggerInputTest, TheArrowKeysSelectionIsKeptThroughTheNextStop) {
  WriteGame(kStepGlobals, kStepStart);
  std::vector<std::string> selected;  // after each key
  std::string afterStep, turnsAfterStep;
  const std::string failed = Play([&](Player& p, Engine&) {
    const int row = p.GlobalIntRowAtTheStop("g1");
    if (p.Ok()) p.ClickRow(DebugTab::kGlobals, row, "a click selects g1");
    // Each key, then the row it leaves selected. End and Home move nothing: the arrow key after
    // each moves on from where the one before it left the selection.
    const std::vector<std::pair<std::vector<unsigned long>, std::string>> keys = {
        {{XK_Down}, "g2"}, {{XK_Down}, "g3"}, {{XK_End, XK_Down}, "g4"}, {{XK_Home, XK_Up}, "g3"}};
    for (const auto& [taps, wanted] : keys) {
      for (const unsigned long key : taps) p.Tap(key);
      std::string now;
      p.Step("the keys select " + wanted, [&] {
        now = SelectedName(p, DebugTab::kGlobals);
        return now == wanted;
      });
      selected.push_back(now);
    }
    // Steps until the loop has counted a turn (read while the script waits); the tab then
    // shows the rows of a later stop.
    for (int i = 0; i < 8 && p.Ok() && GlobalInt(5) == 0; ++i) {
      const uint64_t parks = p.Parks();
      p.Tap(XK_F6);
      p.StopsAgain(parks, "F6 steps");
    }
    const std::string turns = std::to_string(GlobalInt(5));
    p.Step("the tab shows the turn counted", [&] {
      const int shown = p.RowOf(DebugTab::kGlobals, "turns");
      if (shown < 0) return false;
      turnsAfterStep = p.Shown(DebugTab::kGlobals)[static_cast<size_t>(shown)][3];
      afterStep = SelectedName(p, DebugTab::kGlobals);
      return turnsAfterStep == turns;
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  EXPECT_EQ(selected, (std::vector<std::string>{"g2", "g3", "g4", "g3"}));
  EXPECT_NE(turnsAfterStep, "0");
  EXPECT_EQ(afterStep, "g3") << "the selection of the keys is kept through the stop";
}

// One row of the message tab as its viewport draws it: the colour most of its cells are
// filled with (their edges, where the grid lines run, left out), its dark pixels (text in the
// default colour) and its near-white ones.
struct RowLook {
  uint32_t background = 0;
  int dark = 0;
  int light = 0;
};
RowLook LookAtRow(QTableView& view, const QImage& image, int row) {
  std::map<uint32_t, int> counts;
  RowLook look;
  const QAbstractItemModel& m = *view.model();
  for (int c = 0; c < m.columnCount(); ++c) {
    const QRect cell = view.visualRect(m.index(row, c)).adjusted(2, 2, -2, -2) & image.rect();
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QRgb p = image.pixel(x, y);
        ++counts[p & 0xFFFFFFu];
        if (qRed(p) < 96 && qGreen(p) < 96 && qBlue(p) < 96) ++look.dark;
        if (qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230) ++look.light;
      }
    }
  }
  int most = 0;
  for (const auto& [colour, count] : counts) {
    if (count > most) std::tie(look.background, most) = std::tie(colour, count);
  }
  return look;
}

// How far white text stands out from a background 0xRRGGBB: the ratio of the two relative
// luminances (each plus 0.05) of the sRGB colours, 1 to 21; text reads well from about 4.5 on.
double ContrastWithWhite(uint32_t rgb) {
  const auto linear = [](uint32_t channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double luminance = 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) +
                           0.0722 * linear(rgb & 0xFF);
  return 1.05 / (luminance + 0.05);
}

constexpr const char* kLevelStart =
    "LogMessageLevel(0 - 1, \"level 0\")\n"
    "LogMessageLevel(0, \"level 1\")\n"
    "LogMessageLevel(1, \"level 2\")\n"
    "LogMessageLevel(2, \"level 3\")\n"
    "LogMessageLevel(3, \"level 4\")\n"
    "LogMessageLevel(4, \"level 5\")\n"
    "LogMessageLevel(5, \"level 6\")\n"
    "LogMessageLevel(6, \"level 7\")\n"
    "LogMessageLevel(7, \"level 8\")\n"
    "phase = 1\n"
    "BreakPoint\n"
    "while (true) {\n"
    "  Sleep(5)\n"
    "}\n";

// The message tab colours each row by its shown level: white, light blue, yellow, orange red
// and red for 1 to 5, the last two with white text; above 5 white text on purple; 0 and below
// the list's own colours. The rows above 5 show their white text well (white on the list's own
// white background would not show at all) and stand apart from the red row.
TEST_F(DebuggerInputTest, MessageRowsTakeTheColoursOfTheirLevel) {
  WriteGame("global int phase\n", kLevelStart);
  std::vector<RowLook> rows;
  std::vector<QColor> foregrounds;
  RowLook selected;
  uint32_t base = 0, highlight = 0;
  const std::string failed = Play([&](Player& p, Engine&) {
    p.StopsAgain(0, "the break statement stops the script");
    p.Step("the stopped debugger shows the nine rows", [&] {
      QTableView* view = p.Table(DebugTab::kMessages);
      if (!view->isVisible() || p.Shown(DebugTab::kMessages).size() != 9) return false;
      const QImage image = view->viewport()->grab().toImage();
      rows.clear();
      foregrounds.clear();
      for (int r = 0; r < 9; ++r) {
        rows.push_back(LookAtRow(*view, image, r));
        foregrounds.push_back(
            view->model()->data(view->model()->index(r, 4), Qt::ForegroundRole).value<QColor>());
      }
      base = view->palette().color(QPalette::Base).rgb() & 0xFFFFFFu;
      highlight = view->palette().color(QPalette::Highlight).rgb() & 0xFFFFFFu;
      return true;
    });
    p.FocusDebugger();
    p.ClickRow(DebugTab::kMessages, 8, "a click selects the level-8 row");
    p.Step("the selected row is drawn in the selection's colours", [&] {
      QTableView* view = p.Table(DebugTab::kMessages);
      selected = LookAtRow(*view, view->viewport()->grab().toImage(), 8);
      return ColourNear(selected.background, highlight, 8);
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time";
  ASSERT_EQ(rows.size(), 9u);
  // The level table, 0x00RRGGBB; none: the list's own background.
  const struct {
    std::optional<uint32_t> background;
    bool whiteText;
  } wanted[] = {{std::nullopt, false}, {0xFFFFFF, false}, {0xACE1FA, false},
                {0xFFF568, false},     {0xFF7656, true},  {0xFF0000, true},
                {0x800080, true},      {0x800080, true},  {0x800080, true}};
  for (size_t level = 0; level < rows.size(); ++level) {
    const RowLook& row = rows[level];
    const uint32_t background = wanted[level].background.value_or(base);
    EXPECT_TRUE(ColourNear(row.background, background, 4))
        << "level " << level << ": " << std::hex << row.background << " for " << background;
    if (wanted[level].whiteText) {
      EXPECT_EQ(row.dark, 0) << "level " << level << " shows dark text";
      EXPECT_EQ(foregrounds[level], QColor(Qt::white)) << "level " << level;
      // The white text shows: on a coloured row, never on the list's own (white) background.
      ASSERT_TRUE(wanted[level].background.has_value()) << "level " << level;
      EXPECT_GT(row.light, 20) << "level " << level;
      // Above 5 it reads well, and the row stands apart from the red row of level 5.
      if (level > 5) {
        EXPECT_GE(ContrastWithWhite(row.background), 4.5) << "level " << level;
        EXPECT_FALSE(ColourNear(row.background, rows[5].background, 64)) << "level " << level;
      }
    } else {
      EXPECT_GT(row.dark, 20) << "level " << level << " shows no text in the default colour";
    }
  }
  // Selected, the level-8 row's text stands out from the selection's colour.
  EXPECT_GT(selected.light + selected.dark, 20);
}

// A field of /proc/meminfo in bytes (0 when it is missing).
uint64_t MemInfo(const std::string& field) {
  std::ifstream in("/proc/meminfo");
  std::string name, unit;
  uint64_t kilobytes = 0;
  while (in >> name >> kilobytes) {
    std::getline(in, unit);
    if (name == field + ":") return kilobytes * 1024;
  }
  return 0;
}

// The hardware tab's free-memory row reads what the system can give programs now (the unused
// memory and the caches it would drop for them), not the unused memory alone. Where the two are
// far apart (a page cache of some size), the row is near the first.
TEST_F(DebuggerInputTest, TheFreeMemoryRowReadsWhatTheSystemCanGive) {
  WriteGame(kLoopGlobals, kLoopStart, kLoopSub);
  constexpr int64_t kTolerance = int64_t{256} << 20;
  std::string shown;
  int64_t available = 0, unused = 0;
  const std::string failed = Play([&](Player& p, Engine& engine) {
    p.ShowDebuggerOfTheLoop(engine);
    p.ClickTab(DebugTab::kHardware, "the hardware tab");
    // The row is refreshed every half second while the script runs; the system's figure moves
    // meanwhile, so the two are compared until they agree.
    p.Step("the free-memory row agrees with the system's available memory", [&] {
      const Rows rows = p.Shown(DebugTab::kHardware);
      if (rows.size() < 7 || rows[6][1] != "FreeSystem" || !Number(rows[6][2])) return false;
      shown = rows[6][2];
      available = static_cast<int64_t>(MemInfo("MemAvailable"));
      unused = static_cast<int64_t>(MemInfo("MemFree"));
      return std::abs(std::stoll(shown) - available) <= kTolerance;
    });
  });
  ASSERT_EQ(failed, "") << "this step did not come about within its time; the row read " << shown
                        << ", the system " << available << " available, " << unused << " unused";
  EXPECT_GT(available, 0) << "the kernel gives MemAvailable";
}

}  // namespace
