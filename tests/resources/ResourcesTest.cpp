/*
 * Checks the dialog templates twice: first as plain data, for layout and ids, then as real windows
 * built on a window system without a display. The second check looks templates up by number,
 * creates each dialog and measures or reads its controls.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/os/CodePage.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "resources/Resources.h"

namespace ui = kvr::ui;

namespace {

// Every control of every template lies inside its dialog and has an id of its own.
TEST(ResourcesTest, TemplatesHoldTheirControlsInsideWithDistinctIds) {
  for (const ui::DialogTemplate& dialog : InputDialogTemplates()) {
    std::set<int32_t> ids;
    for (const ui::DialogItemTemplate& item : dialog.items) {
      EXPECT_LE(item.x + item.width, dialog.width) << dialog.id << " item " << item.id;
      EXPECT_LE(item.y + item.height, dialog.height) << dialog.id << " item " << item.id;
      // Items with id -1 may repeat within a dialog, so they skip the uniqueness check, but only
      // after their bounds were tested.
      if (item.id == -1) continue;
      EXPECT_TRUE(ids.insert(item.id).second) << dialog.id << " item " << item.id;
    }
  }
}

// The input dialogs as their dialog procedures find them: the text-input dialog in three widths
// and the name entry with its two fields.
TEST(ResourcesTest, TheInputDialogsAreBuiltFromTheirTemplates) {
  ui::NullWindowHost host;
  ui::WindowSystem system(host);
  ui::WindowSystem::SetCurrent(&system);
  InstallResources();
  struct Case {
    int32_t id;
    int32_t editId;
    int32_t editPixels;
  };
  // Each row is dialog, edit field and the field's expected width in pixels: dialog 122 must have
  // field 1001 exactly 220 wide.
  const Case cases[] = {{123, 1001, 150}, {122, 1001, 220}, {106, 1001, 300}, {121, 1076, 88}};
  for (const Case& c : cases) {
    const ui::DialogTemplate* dialog = ui::FindDialogTemplate(c.id);
    // Stops the test here, as the next line dereferences the pointer.
    ASSERT_NE(dialog, nullptr) << c.id;
    const ui::Hwnd window = ui::CreateDialogWindow(system, *dialog, 0, nullptr, 0, false);
    const ui::Hwnd edit = system.GetDlgItem(window, c.editId);
    ASSERT_NE(edit, 0u) << c.id;
    const ui::WindowRect rect = system.GetWindowRect(edit);
    EXPECT_EQ(rect.right - rect.left, c.editPixels) << c.id;
    EXPECT_NE(system.GetDlgItem(window, ui::IDOK), 0u);
    system.DestroyWindow(window);
  }
  const ui::Hwnd names =
      ui::CreateDialogWindow(system, *ui::FindDialogTemplate(121), 0, nullptr, 0, false);
  // Window text is held in code page 932, so the UTF-8 literals are converted before comparing.
  EXPECT_EQ(system.GetWindowText(names), os::Utf8ToCp932Lossy("名前を入力してください"));
  EXPECT_EQ(system.GetWindowText(system.GetDlgItem(names, 1003)), os::Utf8ToCp932Lossy("姓"));
  // The system is a local object, so the current pointer must not outlive it.
  ui::WindowSystem::SetCurrent(nullptr);
}

}  // namespace
