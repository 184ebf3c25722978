/*
 * Runs the settings sheet as one modal exchange between the window thread and the script thread.
 * Run asks the script thread for a snapshot, starts a fresh edit record and shows the property
 * sheet; its result decides whether the recorded choices are posted or the changes already made
 * are undone. Both waits are bounded by kAnswerLimit and serve sends meanwhile. The page objects
 * belong to the sheet object and share its values and edit record by reference.
 */
#include "engine/shell/SettingsSheet.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "engine/script/ScriptDoor.h"
#include "platform/os/CodePage.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/sound/Mixer.h"
#include "pmx47/window/InputQueues.h"
#include "pmx47/window/PropertySheet.h"

namespace ui = kvr::ui;

namespace {

// The settings flag of each page, in the sheet's order.
struct PageChoice {
  size_t flag;
  int32_t templateId;
};
// The row order is the page order: with only flags 5 and 13 set, PageTemplates gives 104 and 107.
constexpr PageChoice kPages[] = {
    {5, ScreenPage::kTemplateId},
    {12, VolumePage::kTemplateId},
    {13, TextPage::kTemplateId},
    {14, ButtonPage::kTemplateId},
    {15, SettingsSheet::kGameVersionTemplateId},
    {16, SettingsSheet::kEngineVersionTemplateId},
};

}  // namespace

SettingsSheet::SettingsSheet(ui::WindowSystem& system, SettingsValues values)
    : system_(system), values_(std::move(values)) {}

std::vector<int32_t> SettingsSheet::PageTemplates() const {
  std::vector<int32_t> templates;
  for (const PageChoice& page : kPages) {
    if (values_.Flag(page.flag)) templates.push_back(page.templateId);
  }
  return templates;
}

SettingsPage* SettingsSheet::PageObject(int32_t templateId) {
  switch (templateId) {
    case ScreenPage::kTemplateId:
      return &screen_;
    case VolumePage::kTemplateId:
      return &volume_;
    case TextPage::kTemplateId:
      return &text_;
    case ButtonPage::kTemplateId:
      return &buttons_;
    default:
      return nullptr;
  }
}

intptr_t SettingsSheet::Run(ui::Hwnd owner, InputQueues* input) {
  if (PageTemplates().empty()) return -1;
  // Sends of the script thread are served meanwhile: it may be waiting for this thread.
  std::optional<SettingsSnapshot> shown = values_.Door().Ask<SettingsSnapshot>(
      [values = values_] { return runningvalues::Read(values); }, kAnswerLimit,
      [this] { system_.ServeSends(); });
  if (!shown) {
    std::fprintf(stderr,
                 "kvr: the settings cannot be shown: the script thread did not answer within "
                 "%lld ms\n",
                 static_cast<long long>(kAnswerLimit.count()));
    return -1;
  }
  // Assigned in place because the pages hold references to edit_ and its snapshot. The empty
  // choices and undo keep an earlier run's changes out of this one.
  edit_ = SettingsEdit{std::move(*shown), {}, {}};
  const intptr_t result = Show(owner, input);
  // Only 1 applies the choices; a cancel or a failed sheet puts back whatever was touched.
  if (result == 1) {
    ApplyChoices();
  } else {
    PutBack();
  }
  return result;
}

intptr_t SettingsSheet::Show(ui::Hwnd owner, InputQueues* input) {
  // A named local, so the pointer given to the sheet stays valid until Show returns.
  const std::string caption = os::Utf8ToCp932Lossy("設定");
  PropertySheet sheet;
  (void)sheet.hwnd.Set(owner);
  (void)sheet.caption.Set(caption.c_str());
  for (int32_t templateId : PageTemplates()) {
    SettingsPage* object = PageObject(templateId);
    PropertySheetPage page(templateId,
                           object != nullptr ? &SettingsPage::Procedure : &VersionProcedure);
    // Procedure receives this value as lParam of WM_INITDIALOG.
    page.record.param = reinterpret_cast<intptr_t>(object);
    sheet.AddPage(page);
  }
  // Lives until the modal Show below has returned, then ends the block.
  std::optional<InputQueues::ModalBlock> block;
  if (input != nullptr) block.emplace(*input);
  return sheet.Show();
}

void SettingsSheet::ApplyChoices() {
  // Values and choices are copied, since the wait may run out before the script thread gets to the
  // request.
  Finish(values_.Door().Post([values = values_, choices = edit_.choices] {
    runningvalues::ApplyChoices(values, choices);
  }));
}

// The script learns that the sheet has closed from the menu command that follows: the values are
// its by then.
void SettingsSheet::Finish(const ScriptDoor::TicketPtr& ticket) {
  // A timeout does not withdraw the request; the message appears only if it is still waiting.
  if (!values_.Door().Wait(*ticket, kAnswerLimit, [this] { system_.ServeSends(); }) &&
      ticket->GetStatus() == ScriptDoor::Status::kWaiting) {
    std::fprintf(stderr, "kvr: the script thread takes the settings later than %lld ms\n",
                 static_cast<long long>(kAnswerLimit.count()));
  }
}

void SettingsSheet::PutBack() {
  const SettingsUndo& undo = edit_.undo;
  // The levels are restored before the request is posted, so the script thread finds the old ones.
  // Empty entries were never touched and are skipped.
  if (undo.levels) SetVolumeLevels(*undo.levels, values_.mixerOff);
  MixerControls& mixer = TheMixerControls();
  if (undo.masterMute) (void)mixer.masterMute.SetMute(*undo.masterMute);
  if (undo.waveMute) (void)mixer.waveMute.SetMute(*undo.waveMute);
  if (undo.cdMute) (void)mixer.cdMute.SetMute(*undo.cdMute);
  Finish(values_.Door().Post([text = values_.text, undo] { runningvalues::PutBack(text, undo); }));
}

std::atomic<bool>& CursorAutoMove() {
  static std::atomic<bool> value{false};
  return value;
}
