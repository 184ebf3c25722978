// The pages of the settings sheet "設定": screen, volume, text, button assignment and the two
// version pages. The control ids are the ones the page procedures look for.
#include "platform/ui/ControlTypes.h"
#include "resources/Resources.h"

namespace ui = kvr::ui;

namespace {

// Describes the settings pages as constant data: the item arrays list the controls, and kTemplates
// gives each array its page number, title and size. SettingsTemplates returns a view of that
// static table. Control ids are unique within a page only, apart from kNoId: 1016 is a mute box in
// kVolume but a combo box in kText and kButtons. An id therefore means something only together
// with its page, and the order of rows matters wherever radio buttons are grouped.
constexpr uint32_t kPageStyle = ui::WS_CHILD | ui::WS_CAPTION | ui::DS_MODALFRAME;
constexpr uint32_t kGroup = ui::BS_GROUPBOX;
// WS_GROUP starts a new radio group, which runs on through the following rows until the next
// WS_GROUP. Choosing one button clears the others of its group, so the first button of each set
// needs this style and the rest take kRadio.
constexpr uint32_t kFirstRadio = ui::BS_AUTORADIOBUTTON | ui::WS_GROUP | ui::WS_TABSTOP;
constexpr uint32_t kRadio = ui::BS_AUTORADIOBUTTON;
constexpr uint32_t kCheck = ui::BS_AUTOCHECKBOX | ui::WS_TABSTOP;
constexpr uint32_t kSlider = ui::WS_TABSTOP;
constexpr uint32_t kCombo = ui::CBS_DROPDOWNLIST | ui::WS_TABSTOP;
// Shared by captions and frames that code need not find; an item that must be read or changed
// needs an id of its own.
constexpr int32_t kNoId = -1;
constexpr const char* kFont = "ＭＳ Ｐゴシック";

// Four radio pairs share this page, and each begins with kFirstRadio; were 1100 a plain kRadio,
// choosing an effect setting would clear the screen mode. The slider ids do not follow the rows:
// transparency is 1005, red 1004, green 1006 and blue 1007.
constexpr ui::DialogItemTemplate kScreen[] = {
    {ui::kButtonClass, "画面モード", kNoId, 7, 7, 100, 40, kGroup},
    {ui::kButtonClass, "ウインドウ", 1098, 15, 19, 80, 10, kFirstRadio},
    {ui::kButtonClass, "フルスクリーン", 1099, 15, 32, 80, 10, kRadio},
    {ui::kButtonClass, "エフェクト", kNoId, 115, 7, 100, 40, kGroup},
    {ui::kButtonClass, "画質重視", 1100, 123, 19, 80, 10, kFirstRadio},
    {ui::kButtonClass, "速度重視", 1101, 123, 32, 80, 10, kRadio},
    {ui::kButtonClass, "メッセージウインドウの色", kNoId, 7, 52, 208, 74, kGroup},
    {ui::kStaticClass, "透明度", kNoId, 15, 65, 40, 10},
    {ui::kTrackbarClass, "", 1005, 58, 63, 150, 14, kSlider},
    {ui::kStaticClass, "赤", kNoId, 15, 80, 40, 10},
    {ui::kTrackbarClass, "", 1004, 58, 78, 150, 14, kSlider},
    {ui::kStaticClass, "緑", kNoId, 15, 95, 40, 10},
    {ui::kTrackbarClass, "", 1006, 58, 93, 150, 14, kSlider},
    {ui::kStaticClass, "青", kNoId, 15, 110, 40, 10},
    {ui::kTrackbarClass, "", 1007, 58, 108, 150, 14, kSlider},
    {ui::kButtonClass, "マウスカーソル", kNoId, 7, 131, 208, 44, kGroup},
    {ui::kStaticClass, "ビットマップ表示", kNoId, 15, 144, 70, 10},
    {ui::kButtonClass, "する", 1094, 95, 143, 50, 10, kFirstRadio},
    {ui::kButtonClass, "しない", 1095, 150, 143, 50, 10, kRadio},
    {ui::kStaticClass, "自動移動", kNoId, 15, 158, 70, 10},
    {ui::kButtonClass, "する", 1096, 95, 157, 50, 10, kFirstRadio},
    {ui::kButtonClass, "しない", 1097, 150, 157, 50, 10, kRadio},
};

// Mute ids run down the rows from 1013 to 1018, but slider ids do not: WaveBgm has slider 1009 and
// mute 1016, while CD above it has slider 1010 and mute 1015. Pair them by row, not by a fixed
// offset. The notes at the foot tell the player how the mixer and the mutes behave, so they must
// change along with that behaviour.
constexpr ui::DialogItemTemplate kVolume[] = {
    {ui::kButtonClass, "WindowsMixer", kNoId, 7, 7, 300, 58, kGroup},
    {ui::kStaticClass, "Master", kNoId, 15, 20, 60, 10},
    {ui::kTrackbarClass, "", 1005, 75, 18, 160, 14, kSlider},
    {ui::kButtonClass, "ミュート", 1013, 240, 19, 50, 10, kCheck},
    {ui::kStaticClass, "Master Wave", kNoId, 15, 34, 60, 10},
    {ui::kTrackbarClass, "", 1008, 75, 32, 160, 14, kSlider},
    {ui::kButtonClass, "ミュート", 1014, 240, 33, 50, 10, kCheck},
    {ui::kStaticClass, "CD", kNoId, 15, 48, 60, 10},
    {ui::kTrackbarClass, "", 1010, 75, 46, 160, 14, kSlider},
    {ui::kButtonClass, "ミュート", 1015, 240, 47, 50, 10, kCheck},
    {ui::kButtonClass, "GameSound", kNoId, 7, 70, 300, 58, kGroup},
    {ui::kStaticClass, "WaveBgm", kNoId, 15, 83, 60, 10},
    {ui::kTrackbarClass, "", 1009, 75, 81, 160, 14, kSlider},
    {ui::kButtonClass, "ミュート", 1016, 240, 82, 50, 10, kCheck},
    {ui::kStaticClass, "SE", kNoId, 15, 97, 60, 10},
    {ui::kTrackbarClass, "", 1011, 75, 95, 160, 14, kSlider},
    {ui::kButtonClass, "ミュート", 1017, 240, 96, 50, 10, kCheck},
    {ui::kStaticClass, "Voice", kNoId, 15, 111, 60, 10},
    {ui::kTrackbarClass, "", 1012, 75, 109, 160, 14, kSlider},
    {ui::kButtonClass, "ミュート", 1018, 240, 110, 50, 10, kCheck},
    {ui::kStaticClass,
     "WindowsMixer の設定はシステムのミキサーを変えるため、ゲームの終了後も残ります。"
     "環境によっては働かないことがあります。",
     kNoId, 7, 134, 300, 20},
    {ui::kStaticClass, "GameSound のミュートは、鳴っている音も止めます。", kNoId, 7, 158, 300, 10},
};

// The speeds form one radio group with consecutive ids from slowest to no wait, so id minus 1094
// is the rank: 普通 is 1096, rank 2. A WS_GROUP on a row between them would split the choice in two.
constexpr ui::DialogItemTemplate kText[] = {
    {ui::kButtonClass, "表示スピード", kNoId, 7, 7, 100, 92, kGroup},
    {ui::kButtonClass, "遅い", 1094, 15, 19, 80, 10, kFirstRadio},
    {ui::kButtonClass, "少し遅い", 1095, 15, 32, 80, 10, kRadio},
    {ui::kButtonClass, "普通", 1096, 15, 45, 80, 10, kRadio},
    {ui::kButtonClass, "少し速い", 1097, 15, 58, 80, 10, kRadio},
    {ui::kButtonClass, "速い", 1098, 15, 71, 80, 10, kRadio},
    {ui::kButtonClass, "ノーウェイト", 1099, 15, 84, 80, 10, kRadio},
    {ui::kButtonClass, "スキップ", kNoId, 115, 7, 140, 53, kGroup},
    {ui::kButtonClass, "オートスキップ", 1013, 123, 19, 130, 10, kCheck},
    {ui::kButtonClass, "既読スキップをする", 1014, 123, 32, 130, 10, kCheck},
    {ui::kButtonClass, "選択肢までスキップする", 1015, 123, 45, 130, 10, kCheck},
    {ui::kStaticClass, "フォント名", kNoId, 7, 108, 60, 10},
    {ui::kComboBoxClass, "", 1016, 7, 120, 150, 12, kCombo},
    {ui::kStaticClass, "※次のテキストから反映されます", kNoId, 7, 138, 208, 10},
};

// LVS_SHOWSELALWAYS keeps the selected row marked when the focus moves to a combo box below;
// without it the player could not see which row is being assigned.
constexpr ui::DialogItemTemplate kButtons[] = {
    {ui::kListViewClass, "", 1093, 7, 7, 300, 120,
     ui::LVS_REPORT | ui::LVS_SINGLESEL | ui::LVS_SHOWSELALWAYS | ui::WS_BORDER | ui::WS_TABSTOP},
    {ui::kStaticClass, "キーボード", kNoId, 7, 136, 70, 10},
    {ui::kComboBoxClass, "", 1016, 80, 134, 100, 12, kCombo},
    {ui::kStaticClass, "ジョイスティック", kNoId, 7, 154, 70, 10},
    {ui::kComboBoxClass, "", 1017, 80, 152, 100, 12, kCombo},
};

// These lines have ids, so their texts can be replaced at run time; those given here show until
// then.
constexpr ui::DialogItemTemplate kGameVersion[] = {
    {ui::kStaticClass, "Title", 1103, 20, 20, 180, 10},
    {ui::kStaticClass, "Copyright (C)", 1102, 20, 40, 180, 10},
    {ui::kStaticClass, "Version 1.0.0.0", 1104, 20, 60, 180, 10},
};

// With kNoId throughout, these lines cannot be told apart by id, so a change of wording belongs
// here.
constexpr ui::DialogItemTemplate kEngineVersion[] = {
    {ui::kStaticClass, "KVR Version3.0", kNoId, 20, 20, 180, 10},
    {ui::kStaticClass, "Copyright (C) KVR", kNoId, 20, 40, 180, 10},
    {ui::kStaticClass, "Version 1.0.0.0", kNoId, 20, 60, 180, 10},
};

// Every page has the same size, 340 by 180, so controls must end within it: the lowest frame of
// kScreen ends at 131 + 44 = 175.
constexpr ui::DialogTemplate kTemplates[] = {
    {104, "画面", 0, 0, 340, 180, kPageStyle, kFont, 9, kScreen},
    {105, "音量設定", 0, 0, 340, 180, kPageStyle, kFont, 9, kVolume},
    {107, "テキスト", 0, 0, 340, 180, kPageStyle, kFont, 9, kText},
    {108, "ボタン割り当て", 0, 0, 340, 180, kPageStyle, kFont, 9, kButtons},
    {131, "ゲームバージョン", 0, 0, 340, 180, kPageStyle, kFont, 9, kGameVersion},
    {102, "バージョン", 0, 0, 340, 180, kPageStyle, kFont, 9, kEngineVersion},
};

}  // namespace

std::span<const ui::DialogTemplate> SettingsTemplates() {
  return kTemplates;
}
