#include "engine/shell/SettingsSheet.h"

#include <string>
#include <utility>

#include "platform/os/CodePage.h"
#include "pmx47/window/PropertySheet.h"

namespace ui = kvr::ui;

namespace {

// The settings flag of each page, in the sheet's order.
struct PageChoice {
  size_t flag;
  int32_t templateId;
};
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

intptr_t SettingsSheet::Run(ui::Hwnd owner, std::atomic<bool>* inputBlocked) {
  const std::string caption = os::Utf8ToCp932Lossy("設定");
  PropertySheet sheet;
  (void)sheet.hwnd.Set(owner);
  (void)sheet.caption.Set(caption.c_str());
  for (int32_t templateId : PageTemplates()) {
    SettingsPage* object = PageObject(templateId);
    PropertySheetPage page(templateId,
                           object != nullptr ? &SettingsPage::Procedure : &VersionProcedure);
    page.record.param = reinterpret_cast<intptr_t>(object);
    sheet.AddPage(page);
  }
  if (sheet.PageCount() == 0) return -1;
  if (inputBlocked != nullptr) *inputBlocked = true;
  const intptr_t result = sheet.Show();
  if (inputBlocked != nullptr) *inputBlocked = false;
  return result;
}

std::atomic<bool>& CursorAutoMove() {
  static std::atomic<bool> value{false};
  return value;
}
