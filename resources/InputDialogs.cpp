// The text-input dialogs in three widths and the name-entry dialog. Their captions, labels and
// button texts are set by the dialogs when they open; "Button1" and "Button2" stand until then.
#include "platform/ui/ControlTypes.h"
#include "resources/Resources.h"

namespace ui = kvr::ui;

namespace {

// Describes four dialogs that ask for text, as constant data. The item arrays hold the controls,
// kTemplates gives each array its dialog number, title and outer size, and InputDialogTemplates
// returns a view of that static table. The three single-field layouts differ in geometry only.
constexpr uint32_t kDialogStyle =
    ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::DS_MODALFRAME;
// ES_AUTOHSCROLL lets the text scroll sideways; without it, typing would stop at the edge of the
// box.
constexpr uint32_t kEditStyle = ui::WS_TABSTOP | ui::WS_BORDER | ui::ES_AUTOHSCROLL;
constexpr uint32_t kButtonStyle = ui::WS_TABSTOP;
constexpr int32_t kEditId = 1001;
constexpr int32_t kSecondEditId = 1076;
constexpr int32_t kLabelId = 1003;
constexpr int32_t kNoId = -1;
constexpr const char* kFont = "ＭＳ Ｐゴシック";

// The ids match those in kMiddle and kWide, so code that finds controls by id can work with all
// three. The width leaves an even margin: the field spans 3 to 103 in a dialog 106 wide.
constexpr ui::DialogItemTemplate kNarrow[] = {
    {ui::kStaticClass, "", kLabelId, 4, 3, 98, 10},
    {ui::kEditClass, "", kEditId, 3, 16, 100, 12, kEditStyle},
    {ui::kButtonClass, "Button1", ui::IDOK, 3, 33, 50, 14, kButtonStyle | ui::BS_DEFPUSHBUTTON},
    {ui::kButtonClass, "Button2", ui::IDCANCEL, 55, 33, 50, 14, kButtonStyle},
};
constexpr ui::DialogItemTemplate kMiddle[] = {
    {ui::kStaticClass, "", kLabelId, 4, 3, 145, 10},
    {ui::kEditClass, "", kEditId, 3, 16, 147, 12, kEditStyle},
    {ui::kButtonClass, "Button1", ui::IDOK, 46, 33, 50, 14, kButtonStyle | ui::BS_DEFPUSHBUTTON},
    {ui::kButtonClass, "Button2", ui::IDCANCEL, 100, 33, 50, 14, kButtonStyle},
};
constexpr ui::DialogItemTemplate kWide[] = {
    {ui::kStaticClass, "", kLabelId, 4, 3, 198, 10},
    {ui::kEditClass, "", kEditId, 3, 16, 200, 12, kEditStyle},
    {ui::kButtonClass, "Button1", ui::IDOK, 99, 34, 50, 14, kButtonStyle | ui::BS_DEFPUSHBUTTON},
    {ui::kButtonClass, "Button2", ui::IDCANCEL, 153, 34, 50, 14, kButtonStyle},
};
// Two fields need two ids: kEditId takes the family name (姓) and kSecondEditId the given name (名).
// Only the first label can be looked up by an id of its own.
constexpr ui::DialogItemTemplate kNameEntry[] = {
    {ui::kStaticClass, "姓", kLabelId, 3, 6, 10, 8},
    {ui::kEditClass, "", kEditId, 14, 4, 58, 12, kEditStyle},
    {ui::kStaticClass, "名", kNoId, 76, 6, 10, 8},
    {ui::kEditClass, "", kSecondEditId, 87, 3, 59, 12, kEditStyle},
    {ui::kButtonClass, "OK", ui::IDOK, 87, 22, 50, 14, kButtonStyle | ui::BS_DEFPUSHBUTTON},
};

constexpr ui::DialogTemplate kTemplates[] = {
    {123, "", 0, 0, 106, 51, kDialogStyle, kFont, 9, kNarrow},
    {122, "", 0, 0, 153, 51, kDialogStyle, kFont, 9, kMiddle},
    {106, "", 0, 0, 206, 51, kDialogStyle, kFont, 9, kWide},
    {121, "名前を入力してください", 0, 0, 149, 39, kDialogStyle, kFont, 9, kNameEntry},
};

}  // namespace

std::span<const ui::DialogTemplate> InputDialogTemplates() {
  return kTemplates;
}
