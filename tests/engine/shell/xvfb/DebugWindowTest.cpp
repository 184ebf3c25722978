// The debugger window of a game in debug mode, in real windows on the X display (Xvfb in CI):
// Alt+2 in the game shows it, F8 stops the script and F6 steps it by keys typed into its lists,
// each tab is photographed, and an Int variable edited in its row is the value the script reads
// when it runs on. Every wait is bounded and a step that times out says which.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "engine/debugger/DebugWindow.h"
#include "engine/debugger/DebuggerModel.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/controls/ListModel.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/AssembleFile.h"

// The leak suppressions of the desktop's libraries are in DemoWindowTest.cpp.

namespace ui = kvr::ui;
namespace fs = std::filesystem;
using xvfbgame::Eventually;
using xvfbgame::GlobalInt;

namespace {

constexpr const char* kGlobals = "global int counter, ready, result\n";

// The script logs two rows, then waits for `counter` to change from 10 and reports it plus one.
void WriteGame(const fs::path& root) {
  xvfbgame::WriteStartupFiles(root, "Debugger test");
  AssembleFile(root / "global.dat", std::string(".globaldata\n.debugmode 1\n") + kGlobals);
  AssembleFile(root / "start.spt", std::string(".debugmode 1\n") + kGlobals +
                                       "LogMessageLevel(2, \"yellow row\")\n"
                                       "LogMessage(\"plain row\")\n"
                                       "counter = 10\n"
                                       "ready = 1\n"
                                       "while (counter == 10) {\n  Sleep(5)\n}\n"
                                       "result = counter + 1\n"
                                       "ready = 2\n"
                                       "while (true) {\n  Sleep(5)\n}\n");
}

void OnWindowThread(ui::WindowSystem& windows, const std::function<void()>& work) {
  (void)windows.RunOnWindowThread([&] {
    work();
    return intptr_t{1};
  });
}

int32_t RowCount(ui::WindowSystem& windows, ui::Hwnd list) {
  return static_cast<int32_t>(windows.SendMessage(list, ui::LVM_GETITEMCOUNT, 0, 0));
}

std::string CellText(ui::WindowSystem& windows, ui::Hwnd list, int32_t row, int32_t column) {
  const auto* model = windows.State<ui::ListModel>(list);
  return model != nullptr ? model->Cell(static_cast<size_t>(row), static_cast<size_t>(column))
                          : std::string();
}

// The item of a variable tab's tree, among those shown, whose name reads `name`; 0 when none.
ui::TreeHandle FindItem(ui::WindowSystem& windows, const DebugWindow& debugger, DebugTab tab,
                        const std::string& name) {
  const ui::Hwnd tree = debugger.View(tab);
  auto item =
      static_cast<ui::TreeHandle>(windows.SendMessage(tree, ui::TVM_GETNEXTITEM, ui::TVGN_ROOT, 0));
  for (; item != 0;
       item = static_cast<ui::TreeHandle>(windows.SendMessage(
           tree, ui::TVM_GETNEXTITEM, ui::TVGN_NEXTVISIBLE, static_cast<intptr_t>(item)))) {
    if (debugger.VariableCells(tab, item)[0] == name) return item;
  }
  return 0;
}

// A double click on an item of a tree, as the display hands it to the window.
void DoubleClickItem(ui::WindowSystem& windows, ui::Hwnd tree, ui::TreeHandle item) {
  ui::TreeItemRect line{item, {}};
  if (windows.SendMessage(tree, ui::TVM_GETITEMRECT, 0, reinterpret_cast<intptr_t>(&line)) == 0)
    return;
  (void)windows.SendMessage(
      tree, ui::WM_LBUTTONDBLCLK, 0,
      ui::MakeLParam(line.rect.left + 1, (line.rect.top + line.rect.bottom) / 2));
}

// Pixels within a few levels of the colour (0xRRGGBB).
int PixelsNear(const QImage& image, uint32_t rgb) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - static_cast<int>(rgb >> 16)) < 6 &&
          std::abs(qGreen(p) - static_cast<int>((rgb >> 8) & 0xFF)) < 6 &&
          std::abs(qBlue(p) - static_cast<int>(rgb & 0xFF)) < 6)
        ++count;
    }
  }
  return count;
}

class DebugWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    root_ =
        fs::temp_directory_path() / ("kvr-debug-game-" + std::to_string(std::random_device()()));
    fs::create_directories(root_);
    WriteGame(root_);
  }
  // KVR_KEEP_SHOTS keeps the game folder with the pictures for a look.
  void TearDown() override {
    if (std::getenv("KVR_KEEP_SHOTS") != nullptr) {
      std::fprintf(stderr, "screenshots in %s\n", root_.c_str());
    } else {
      fs::remove_all(root_);
    }
  }

  QImage Shot(QtDesktop& desktop, ui::Hwnd window) {
    const fs::path file = root_ / ("shot-" + std::to_string(shots_++) + ".png");
    QImage image;
    OnWindowThread(desktop.windows, [&] {
      if (desktop.host.SaveScreenshot(window, file.string()))
        image = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    });
    return image;
  }

  fs::path root_;
  int shots_ = 0;
};

// What the player thread saw, checked on the test's thread once the engine has ended.
struct Seen {
  std::string failedStep;  // the first step that did not come about
  int yellowOnMessages = 0;
  int yellowOnGlobals = 0;
  std::vector<std::pair<int32_t, int32_t>> rowCounts;  // per tab: the list's, the model's
  std::vector<QSize> shotSizes;
  std::string hardwareFirstCell, hardwareModelCell;
  std::string editorText;
  bool editorHiddenAfterEnter = false;
  std::string counterRowValue;
  bool hiddenByClose = false;
  int32_t resultAtBreakpoint = -1;
  int32_t result = 0;
};

TEST_F(DebugWindowTest, AltTwoShowsItKeysStepBreakpointsStopAndAnEditedIntReachesTheScript) {
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  Seen seen;
  {
    Engine::Settings settings;
    settings.gameFolder = root_.string();
    settings.lockFolder = root_.string();
    settings.presenter = &desktop.presenter;
    settings.timeLimitMs = 90000;
    Engine engine(windows, settings);
    std::thread player([&] {
      const auto step = [&](const char* name, const std::function<bool()>& test) {
        if (!seen.failedStep.empty()) return false;
        if (Eventually(windows, test)) return true;
        seen.failedStep = name;
        return false;
      };
      // The engine installs the debugger during its start-up.
      step("the script is ready", [] { return GlobalInt(1) == 1; });
      auto* model = dynamic_cast<DebuggerModel*>(Runtime().debugger);
      DebugWindow* debugger = engine.Debugger();
      if (seen.failedStep.empty() && (model == nullptr || debugger == nullptr))
        seen.failedStep = "debug mode";
      if (!seen.failedStep.empty()) {
        Runtime().runningFlag = false;
        return;
      }
      const ui::Hwnd dialog = debugger->Window();
      const ui::Hwnd messages = debugger->View(DebugTab::kMessages);
      const ui::Hwnd globals = debugger->View(DebugTab::kGlobals);
      const auto key = [&](ui::Hwnd target, Qt::Key k, Qt::KeyboardModifiers mods) {
        OnWindowThread(windows, [&] { QTest::keyClick(desktop.host.Widget(target), k, mods); });
      };
      // Replaces the editor's text by typing, then Enter.
      const auto type = [&](ui::Hwnd editor, const char* text) {
        OnWindowThread(windows, [&] {
          QWidget* widget = desktop.host.Widget(editor);
          QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClicks(widget, text);
          QTest::keyClick(widget, Qt::Key_Return);
        });
      };
      // Alt+2 in the game window.
      if (seen.failedStep.empty()) key(engine.MainWindow(), Qt::Key_2, Qt::AltModifier);
      step("Alt+2 shows the window",
           [&] { return windows.IsVisible(dialog) && RowCount(windows, messages) == 2; });
      if (seen.failedStep.empty()) {
        seen.yellowOnMessages = PixelsNear(Shot(desktop, dialog), 0xFFF568);
      }
      // F8 breaks into the loop; F6 steps one statement on.
      if (seen.failedStep.empty()) key(messages, Qt::Key_F8, Qt::NoModifier);
      step("F8 stops the script", [&] { return model->Stepper().IsParked(); });
      const uint64_t stops = model->Stepper().ParkCount();
      if (seen.failedStep.empty()) key(messages, Qt::Key_F6, Qt::NoModifier);
      step("F6 steps", [&] {
        return model->Stepper().IsParked() && model->Stepper().ParkCount() == stops + 1;
      });
      // A picture of each tab.
      for (int32_t t = 0; t < kDebugTabCount && seen.failedStep.empty(); ++t) {
        const auto tab = static_cast<DebugTab>(t);
        OnWindowThread(windows, [&] { debugger->SelectTab(tab); });
        const QImage shot = Shot(desktop, dialog);
        seen.shotSizes.push_back(shot.size());
        if (tab == DebugTab::kGlobals) seen.yellowOnGlobals = PixelsNear(shot, 0xFFF568);
        if (tab == DebugTab::kGlobals || tab == DebugTab::kLocals) continue;
        OnWindowThread(windows, [&] {
          // Up to date now: rows keep coming (the game window's exposures are system messages).
          debugger->Refresh();
          seen.rowCounts.emplace_back(RowCount(windows, debugger->View(tab)),
                                      static_cast<int32_t>(model->Rows(tab).size()));
          if (tab == DebugTab::kHardware && !model->Rows(tab).empty()) {
            seen.hardwareFirstCell = CellText(windows, debugger->View(tab), 0, 0);
            seen.hardwareModelCell = model->Rows(tab)[0][0];
          }
        });
      }
      // The globals: open "Int", then edit "counter" in its row.
      OnWindowThread(windows, [&] { debugger->SelectTab(DebugTab::kGlobals); });
      step("the Int category opens", [&] {
        const ui::TreeHandle item = FindItem(windows, *debugger, DebugTab::kGlobals, "Int");
        if (item == 0) return false;
        if (FindItem(windows, *debugger, DebugTab::kGlobals, "counter") != 0) return true;
        DoubleClickItem(windows, globals, item);
        return FindItem(windows, *debugger, DebugTab::kGlobals, "counter") != 0;
      });
      step("the editor opens on counter", [&] {
        DoubleClickItem(windows, globals,
                        FindItem(windows, *debugger, DebugTab::kGlobals, "counter"));
        return windows.IsVisible(debugger->Editor());
      });
      if (seen.failedStep.empty()) {
        OnWindowThread(windows,
                       [&] { seen.editorText = windows.GetWindowText(debugger->Editor()); });
        type(debugger->Editor(), "100");
      }
      step("Enter stores the value", [&] {
        seen.editorHiddenAfterEnter = !windows.IsVisible(debugger->Editor());
        const ui::TreeHandle item = FindItem(windows, *debugger, DebugTab::kGlobals, "counter");
        seen.counterRowValue =
            item == 0 ? "" : debugger->VariableCells(DebugTab::kGlobals, item)[3];
        return seen.editorHiddenAfterEnter && seen.counterRowValue == "100";
      });
      // A breakpoint on the line after the loop, typed into the add row's cells.
      const ui::Hwnd breaks = debugger->View(DebugTab::kBreakpoints);
      OnWindowThread(windows, [&] { debugger->SelectTab(DebugTab::kBreakpoints); });
      const auto editCell = [&](const char* name, int32_t row, int32_t column, const char* text) {
        step(name, [&] {
          windows.State<ui::ListModel>(breaks)->ClickFromWidget(row, column, ui::NM_DBLCLK);
          return windows.IsVisible(debugger->Editor());
        });
        if (seen.failedStep.empty()) type(debugger->Editor(), text);
      };
      editCell("the add row opens the editor", 0, 0, "start.spt");
      step("a breakpoint row is added above the add row", [&] {
        return RowCount(windows, breaks) == 2 && CellText(windows, breaks, 0, 0) == "start.spt";
      });
      editCell("the line cell opens the editor", 0, 1, "10");
      step("the line is stored", [&] { return CellText(windows, breaks, 0, 1) == "10"; });
      // Closing the window lets the script run: the loop ends, and the script stops at the
      // breakpoint before it reads the edited value, which shows the window again.
      if (seen.failedStep.empty()) {
        OnWindowThread(windows, [&] {
          windows.SendMessage(dialog, ui::WM_CLOSE, 0, 0);
          seen.hiddenByClose = !windows.IsVisible(dialog);
        });
      }
      step("the script stops at the breakpoint and the window shows itself", [&] {
        if (!model->Stepper().IsParked() || model->Stepper().ParkCount() != stops + 2 ||
            !windows.IsVisible(dialog))
          return false;
        // The rows of this stop come last, its running script last of all.
        const std::vector<DebugRow> rows = model->Rows(DebugTab::kCallStack);
        return !rows.empty() && rows.back()[0] == "start.spt" && rows.back()[1] == "10";
      });
      seen.resultAtBreakpoint = GlobalInt(2);
      if (seen.failedStep.empty()) key(breaks, Qt::Key_F5, Qt::NoModifier);
      step("F5 runs the script on", [] { return GlobalInt(1) == 2; });
      seen.result = GlobalInt(2);
      Runtime().runningFlag = false;
    });
    EXPECT_EQ(engine.Run(), 0);
    player.join();
  }
  ASSERT_EQ(seen.failedStep, "") << "this step did not come about within its time";
  // Level 2 is shown as 3 on the yellow of the level table; the other tabs hide the messages.
  EXPECT_GT(seen.yellowOnMessages, 500);
  EXPECT_EQ(seen.yellowOnGlobals, 0);
  ASSERT_EQ(seen.shotSizes.size(), static_cast<size_t>(kDebugTabCount));
  for (const QSize& size : seen.shotSizes) EXPECT_EQ(size, seen.shotSizes[0]);
  EXPECT_GE(seen.shotSizes[0].width(), 600);
  for (const auto& [shown, rows] : seen.rowCounts) EXPECT_EQ(shown, rows);
  EXPECT_FALSE(seen.hardwareFirstCell.empty());
  EXPECT_EQ(seen.hardwareFirstCell, seen.hardwareModelCell);
  EXPECT_EQ(seen.editorText, "10");
  EXPECT_TRUE(seen.editorHiddenAfterEnter);
  EXPECT_EQ(seen.counterRowValue, "100");
  EXPECT_TRUE(seen.hiddenByClose);
  EXPECT_EQ(seen.resultAtBreakpoint, 0);
  EXPECT_EQ(seen.result, 101);
}

// The window over a model without a script: rows of level 4 on orange red, the message search
// dialog from Ctrl+F, and Delete on the breakpoint list's add row.
TEST_F(DebugWindowTest, LevelColoursTheMessageSearchAndTheAddRow) {
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  DebuggerModel model;
  model.AddMessage("a.spt", "first", 0, 0);
  model.AddMessage("b.spt", "second", 1, 3);  // shown as level 4
  model.AddMessage("a.spt", "third", 2, 0);
  model.AddMessage("c.spt", "fourth", 3, 7);  // shown as level 8
  DebugWindow window(windows, model);
  ASSERT_TRUE(window.Create(0));
  window.Show();
  const ui::Hwnd messages = window.View(DebugTab::kMessages);
  ASSERT_TRUE(Eventually(windows, [&] {
    QApplication::processEvents();
    return windows.IsVisible(window.Window()) && RowCount(windows, messages) == 4;
  })) << "the window did not show its rows";
  const QImage shot = Shot(desktop, window.Window());
  EXPECT_GT(PixelsNear(shot, 0xFF7656), 500);  // the level table's orange red

  // The tab strip, the variable tabs (their headers too) and the editor show the fixed-pitch
  // face that the drawing functions give "Terminal", 13 pixels high; the other lists keep the
  // desktop's font.
  const auto showsTerminal = [&](QWidget* widget) {
    if (widget == nullptr) return std::string("no widget");
    // The face is fixed-pitch in the Japanese way (half and full widths), which Qt does not call
    // fixed pitch: its half-width characters are measured instead.
    const QFontMetrics metrics(widget->font());
    const bool fixed =
        metrics.horizontalAdvance(QChar('i')) == metrics.horizontalAdvance(QChar('W'));
    return QFontInfo(widget->font()).family().toStdString() + " " +
           std::to_string(widget->font().pixelSize()) + (fixed ? " fixed" : " proportional");
  };
  const ui::Hwnd tabStrip = windows.GetDlgItem(window.Window(), DebugWindow::kTabId);
  QWidget* globals = desktop.host.Widget(window.View(DebugTab::kGlobals));
  for (QWidget* widget :
       {globals, desktop.host.Widget(tabStrip), desktop.host.Widget(window.View(DebugTab::kLocals)),
        desktop.host.Widget(window.Editor()),
        globals != nullptr ? static_cast<QWidget*>(globals->findChild<QHeaderView*>()) : nullptr})
    EXPECT_EQ(showsTerminal(widget), "IPAGothic 13 fixed");
  EXPECT_FALSE(desktop.host.Widget(messages)->testAttribute(Qt::WA_SetFont));

  QTest::keyClick(desktop.host.Widget(messages), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(windows.IsVisible(window.MessageSearch()));
  // Script "a.spt", downward: from no selection the first row, then the third.
  windows.SetWindowText(windows.GetDlgItem(window.MessageSearch(), 1003), "a.spt");
  const auto selected = [&] {
    for (int32_t r = 0; r < RowCount(windows, messages); ++r) {
      if (windows.SendMessage(messages, ui::LVM_GETITEMSTATE, static_cast<uintptr_t>(r),
                              ui::LVIS_SELECTED) != 0)
        return r;
    }
    return -1;
  };
  const auto search = [&] {
    windows.SendMessage(window.MessageSearch(), ui::WM_COMMAND, ui::IDOK, 0);
    return selected();
  };
  EXPECT_EQ(search(), 0);
  EXPECT_EQ(search(), 2);
  EXPECT_EQ(search(), 2);  // nothing after it: the selection stays
  // Escape in the search dialog leaves it open; its close button hides it.
  QTest::keyClick(desktop.host.Widget(windows.GetDlgItem(window.MessageSearch(), 1003)),
                  Qt::Key_Escape);
  EXPECT_TRUE(windows.IsVisible(window.MessageSearch()));
  windows.SendMessage(window.MessageSearch(), ui::WM_CLOSE, 0, 0);
  EXPECT_FALSE(windows.IsVisible(window.MessageSearch()));

  // Delete on the add row changes nothing.
  window.SelectTab(DebugTab::kBreakpoints);
  const ui::Hwnd breaks = window.View(DebugTab::kBreakpoints);
  ASSERT_EQ(RowCount(windows, breaks), 1);
  ui::ListItemRecord state;
  state.state = state.stateMask = ui::LVIS_SELECTED;
  windows.SendMessage(breaks, ui::LVM_SETITEMSTATE, 0, reinterpret_cast<intptr_t>(&state));
  QTest::keyClick(desktop.host.Widget(breaks), Qt::Key_Delete);
  window.Refresh();
  EXPECT_EQ(RowCount(windows, breaks), 1);
  EXPECT_EQ(CellText(windows, breaks, 0, 0), model.Rows(DebugTab::kBreakpoints)[0][0]);
  // Closing the window hides it.
  windows.SendMessage(window.Window(), ui::WM_CLOSE, 0, 0);
  EXPECT_FALSE(windows.IsVisible(window.Window()));
}

}  // namespace
