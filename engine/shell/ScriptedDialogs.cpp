/*
 * Works dialogs from a queue of prepared answers. Parse turns a text into an answer, Add queues
 * it, and Install hooks two responders into the window system, one for dialogs and one for folder
 * browsers. Each takes the front answer; a dialog then gets the messages a player's input would
 * cause and is closed through IDOK, IDCANCEL or a slot button. The mutex guards the queue and the
 * folder set aside for the image-save browser, and is released before messages are sent, because a
 * click can lead back into the folder responder.
 */
#include "engine/shell/ScriptedDialogs.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "engine/shell/ImageSaveDialog.h"
#include "engine/shell/InputDialogWindow.h"
#include "engine/shell/ListChoiceDialog.h"
#include "engine/shell/ModalDialog.h"
#include "engine/shell/SlotDialog.h"
#include "engine/shell/SlotDialogWindow.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/WindowSystem.h"

namespace ui = kvr::ui;

namespace {

// How long the slot dialog's answer waits for the save buttons (the capture of a frame).
constexpr auto kCaptureLimit = std::chrono::seconds(5);
constexpr auto kTickPause = std::chrono::milliseconds(16);

// A missing value and text without leading digits both give 0, so a plain "ok" picks the first
// list entry or slot 0.
int32_t IntOf(const std::vector<std::string>& values, size_t index) {
  return index < values.size()
             ? static_cast<int32_t>(std::strtol(values[index].c_str(), nullptr, 10))
             : 0;
}

// A missing value leaves the control's text as the dialog set it; an empty value, as in "ok:",
// replaces it.
void SetItemText(ui::WindowSystem& system, ui::Hwnd dialog, int32_t id,
                 const std::vector<std::string>& values, size_t index) {
  if (index < values.size()) SetControlText(system, system.GetDlgItem(dialog, id), values[index]);
}

void Click(ui::WindowSystem& system, ui::Hwnd dialog, int32_t id) {
  (void)system.SendMessage(system.GetDlgItem(dialog, id), ui::BM_CLICK, 0, 0);
}

}  // namespace

bool ScriptedDialogs::Parse(std::string_view text, Answer& answer) {
  // Only the first colon separates, so in "ok:C:\out|wallpaper" the drive's colon stays in the
  // value. Without a colon, substr up to npos takes the whole text.
  const size_t colon = text.find(':');
  const std::string_view word = text.substr(0, colon);
  // Reset before the checks: after a false result the answer holds the defaults, which accept, so
  // the result must be tested before the answer is used.
  answer = Answer();
  if (word == "cancel" && colon == std::string_view::npos) {
    answer.accept = false;
    return true;
  }
  if (word != "ok") return false;
  if (colon == std::string_view::npos) return true;
  std::string_view rest = text.substr(colon + 1);
  // "ok:a|b" gives two values, "ok:a|" gives "a" and an empty one. The split comes before the
  // conversion because the second byte of a Shift-JIS character can equal '|'.
  for (;;) {
    const size_t slash = rest.find('|');
    answer.values.push_back(os::Utf8ToCp932Lossy(std::string(rest.substr(0, slash))));
    if (slash == std::string_view::npos) return true;
    rest = rest.substr(slash + 1);
  }
}

void ScriptedDialogs::Add(Answer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::optional<ScriptedDialogs::Answer> ScriptedDialogs::Next() {
  std::lock_guard lock(mutex_);
  if (answers_.empty()) return std::nullopt;
  // Taken and removed under one lock, so two threads cannot get the same answer.
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void ScriptedDialogs::Install(ui::WindowSystem& system) {
  // The responders keep a pointer to this object, which must therefore live as long as `system`
  // may open dialogs.
  system.SetDialogResponder([this, &system](ui::Hwnd dialog, int32_t templateId) {
    Respond(system, dialog, templateId);
  });
  system.SetFolderDialogResponder(
      [this](const ui::FolderDialogRequest&) { return ChooseFolder(); });
}

std::optional<std::string> ScriptedDialogs::ChooseFolder() {
  {
    // The inner block ends the lock before Next, which locks the same non-recursive mutex. The
    // exchange empties the field, so the folder serves one browser and the next one takes from the
    // queue again.
    std::lock_guard lock(mutex_);
    if (browseFolder_) return std::exchange(browseFolder_, std::nullopt);
  }
  const std::optional<Answer> answer = Next();
  if (!answer || !answer->accept || answer->values.empty()) return std::nullopt;
  return answer->values[0];
}

void ScriptedDialogs::Respond(ui::WindowSystem& system, ui::Hwnd dialog, int32_t templateId) {
  const std::optional<Answer> answer = Next();
  if (!answer || !answer->accept) {
    (void)system.SendMessage(dialog, ui::WM_COMMAND, ui::IDCANCEL, 0);
    return;
  }
  const std::vector<std::string>& values = answer->values;
  switch (templateId) {
    case InputDialogWindow::kNameTemplateId:
      SetItemText(system, dialog, InputDialogWindow::kEditId, values, 0);
      SetItemText(system, dialog, InputDialogWindow::kSecondEditId, values, 1);
      break;
    case ListChoiceDialog::kTemplateId:
      (void)system.SendMessage(system.GetDlgItem(dialog, ListChoiceDialog::kListId),
                               ui::CB_SETCURSEL, static_cast<uintptr_t>(IntOf(values, 0)), 0);
      break;
    case ImageSaveDialog::kTemplateId:
      if (!values.empty()) {
        {
          // The folder is stored before the click, or the browser it opens would use up the next
          // queued answer. The lock ends first because ChooseFolder takes it too.
          std::lock_guard lock(mutex_);
          browseFolder_ = values[0];
        }
        Click(system, dialog, ImageSaveDialog::kBrowseId);
      }
      if (values.size() > 1 && values[1] == "wallpaper") {
        Click(system, dialog, ImageSaveDialog::kWallpaperId);
      }
      break;
    case SlotDialogWindow::kTemplateId:
      // ChooseSlot ends the dialog itself, hence the return past the shared IDOK below.
      ChooseSlot(system, dialog, IntOf(values, 0), values.size() > 1 ? &values[1] : nullptr);
      return;
    default:  // the text-input dialogs
      SetItemText(system, dialog, InputDialogWindow::kEditId, values, 0);
      break;
  }
  (void)system.SendMessage(dialog, ui::WM_COMMAND, ui::IDOK, 0);
}

// Turns to the slot's page, types the comment into its field when one is given, and presses its
// button once the buttons are enabled (in save mode, once the script thread has captured a frame;
// the dialog's timer is run here meanwhile). When that does not happen in time the dialog is
// cancelled.
void ScriptedDialogs::ChooseSlot(ui::WindowSystem& system, ui::Hwnd dialog, int32_t slot,
                                 const std::string* comment) {
  if (slot < 0 || slot >= SlotDialog::kPageCount * SlotDialog::kRowCount) {
    (void)system.SendMessage(dialog, ui::WM_COMMAND, ui::IDCANCEL, 0);
    return;
  }
  // If kRowCount were 10, slot 23 would be page 2, row 3, both counted from 0.
  const int32_t page = slot / SlotDialog::kRowCount;
  const int32_t row = slot % SlotDialog::kRowCount;
  const ui::Hwnd tab = system.GetDlgItem(dialog, SlotDialogWindow::kTabId);
  (void)system.SendMessage(tab, ui::TCM_SETCURSEL, static_cast<uintptr_t>(page), 0);
  // TCM_SETCURSEL sends no TCN_SELCHANGE of its own, so the dialog is told by hand. The buttons
  // and comment fields are numbered by row alone, so the page has to be turned before they are
  // used.
  ui::NotifyHeader header{tab, SlotDialogWindow::kTabId, ui::TCN_SELCHANGE};
  (void)system.SendMessage(dialog, ui::WM_NOTIFY, SlotDialogWindow::kTabId,
                           reinterpret_cast<intptr_t>(&header));
  const ui::Hwnd button = system.GetDlgItem(dialog, SlotDialogWindow::kFirstButtonId + row);
  const auto limit = std::chrono::steady_clock::now() + kCaptureLimit;
  while (!system.IsEnabled(button) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(kTickPause);
    (void)system.SendMessage(dialog, ui::WM_TIMER, SlotDialogWindow::kTimerId, 0);
  }
  // Asked again because the loop also ends at the time limit; a button enabled by the last tick
  // still counts.
  if (!system.IsEnabled(button)) {
    (void)system.SendMessage(dialog, ui::WM_COMMAND, ui::IDCANCEL, 0);
    return;
  }
  // Typed once the page shows its slots for good.
  if (comment != nullptr) {
    SetControlText(system, system.GetDlgItem(dialog, SlotDialogWindow::kFirstCommentId + row),
                   *comment);
  }
  (void)system.SendMessage(button, ui::BM_CLICK, 0, 0);
}
