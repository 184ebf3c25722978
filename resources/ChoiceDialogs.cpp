// The image-save dialog and the list-choice dialog. The list's caption and items are set when
// the dialog opens.
#include "platform/ui/ControlTypes.h"
#include "resources/Resources.h"

namespace ui = kvr::ui;

namespace {

// Describes two dialogs as constant data, with no behaviour of their own. Each item row gives a
// control's class, text, id, place, size and optional style, and kTemplates joins the rows to a
// numbered dialog. The returned span views that static table, so it stays valid for the whole run.
constexpr uint32_t kDialogStyle =
    ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::DS_MODALFRAME;
// Names no button kind, so that a row can add BS_AUTOCHECKBOX or BS_DEFPUSHBUTTON to it.
constexpr uint32_t kButtonStyle = ui::WS_TABSTOP;
constexpr uint32_t kListStyle = ui::WS_TABSTOP | ui::CBS_DROPDOWNLIST | ui::WS_VSCROLL;
constexpr int32_t kNoId = -1;
constexpr const char* kFont = "ＭＳ Ｐゴシック";

// The path field is read-only: it shows a path but takes no typing.
constexpr ui::DialogItemTemplate kImageSave[] = {
    {ui::kStaticClass, "保存パス", kNoId, 7, 7, 40, 8},
    {ui::kEditClass, "", 1001, 7, 17, 160, 12,
     ui::WS_TABSTOP | ui::WS_BORDER | ui::ES_AUTOHSCROLL | ui::ES_READONLY},
    {ui::kButtonClass, "参照", 1088, 172, 16, 40, 14, kButtonStyle},
    {ui::kButtonClass, "壁紙", kNoId, 7, 36, 205, 56, ui::BS_GROUPBOX},
    {ui::kButtonClass, "設定する", 1013, 14, 48, 60, 10, kButtonStyle | ui::BS_AUTOCHECKBOX},
    {ui::kStaticClass, "位置", kNoId, 84, 49, 22, 8},
    {ui::kComboBoxClass, "", 1017, 108, 47, 98, 60, kListStyle},
    // This system has no desktop picture that a program may set: the dialog says so.
    {ui::kStaticClass, "このシステムでは壁紙を設定できません（画像は保存されます）", 1089, 14, 66,
     194, 20},
    {ui::kButtonClass, "OK", ui::IDOK, 108, 98, 50, 14, kButtonStyle | ui::BS_DEFPUSHBUTTON},
    {ui::kButtonClass, "キャンセル", ui::IDCANCEL, 162, 98, 50, 14, kButtonStyle},
};

// There is no IDCANCEL button here, so OK is the only button offered.
constexpr ui::DialogItemTemplate kListChoice[] = {
    {ui::kComboBoxClass, "", 1016, 7, 7, 146, 100, kListStyle},
    {ui::kButtonClass, "OK", ui::IDOK, 103, 26, 50, 14, kButtonStyle | ui::BS_DEFPUSHBUTTON},
};

constexpr ui::DialogTemplate kTemplates[] = {
    {129, "画像保存", 0, 0, 219, 119, kDialogStyle, kFont, 9, kImageSave},
    {130, "", 0, 0, 160, 47, kDialogStyle, kFont, 9, kListChoice},
};

}  // namespace

std::span<const ui::DialogTemplate> ChoiceDialogTemplates() {
  return kTemplates;
}
