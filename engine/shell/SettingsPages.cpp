#include "engine/shell/SettingsPages.h"

#include <string>

#include "engine/media/CdMusic.h"
#include "engine/media/SoundCommand.h"
#include "engine/media/StreamSoundCommand.h"
#include "engine/text/SkipMap.h"
#include "engine/text/TextSetting.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/sound/Mixer.h"
#include "pmx47/sound/VolumeLevels.h"

namespace ui = kvr::ui;

// ---- The page object ------------------------------------------------------------------------

intptr_t SettingsPage::Procedure(ui::Hwnd page, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  if (system == nullptr) return 0;
  auto* self = reinterpret_cast<SettingsPage*>(
      message == ui::WM_INITDIALOG ? lParam : ui::DialogParam(*system, page));
  if (self == nullptr) return 0;
  self->last_ = {page, message, wParam, lParam};
  if (message == ui::WM_INITDIALOG) self->page_ = page;
  return self->Dispatch(message, wParam, lParam);
}

intptr_t SettingsPage::Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case ui::WM_INITDIALOG:
      initialised_ = true;
      Init();
      return 1;
    case ui::WM_HSCROLL:
      Scroll();
      return 1;
    case ui::WM_COMMAND:
      Command(static_cast<int32_t>(ui::LowWord(wParam)), ui::HighWord(wParam));
      return 1;
    case ui::WM_NOTIFY:
      if (lParam == 0) return 0;
      Notify(*reinterpret_cast<const ui::NotifyHeader*>(lParam));
      return 1;
    case ui::WM_DESTROY:
      Destroy();
      return 1;
    default:
      return 0;
  }
}

ui::Hwnd SettingsPage::Item(int32_t id) const {
  return system_.GetDlgItem(page_, id);
}

bool SettingsPage::IsChecked(int32_t id) const {
  return system_.SendMessage(Item(id), ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED;
}

void SettingsPage::Check(int32_t id, bool on) {
  (void)system_.SendMessage(Item(id), ui::BM_SETCHECK, on ? ui::BST_CHECKED : ui::BST_UNCHECKED, 0);
}

void SettingsPage::SetChoice(int32_t yesId, int32_t noId, bool yes, bool enabled) {
  Check(yesId, yes);
  Check(noId, !yes);
  Enable(yesId, enabled);
  Enable(noId, enabled);
}

void SettingsPage::Enable(int32_t id, bool on) {
  (void)system_.EnableWindow(Item(id), on);
}

void SettingsPage::SetUpSlider(int32_t id, int32_t max, int32_t tickStep, int32_t position) {
  const ui::Hwnd slider = Item(id);
  (void)system_.SendMessage(slider, ui::TBM_SETRANGEMIN, 0, 0);
  (void)system_.SendMessage(slider, ui::TBM_SETRANGEMAX, 0, max);
  (void)system_.SendMessage(slider, ui::TBM_CLEARTICS, 0, 0);
  for (int32_t at = 0; at < max; at += tickStep) {
    (void)system_.SendMessage(slider, ui::TBM_SETTIC, 0, at);
  }
  (void)system_.SendMessage(slider, ui::TBM_SETPOS, 1, position);
}

int32_t SettingsPage::SliderPosition(int32_t id) const {
  return static_cast<int32_t>(system_.SendMessage(Item(id), ui::TBM_GETPOS, 0, 0));
}

// ---- Screen page ----------------------------------------------------------------------------

namespace {

// Settings flags of the screen page's controls.
enum ScreenFlag : size_t {
  kScreenModeFlag = 6,
  kEffectFlag = 7,
  kCursorFlag = 8,
  kBitmapCursorFlag = 9,
  kAutoMoveFlag = 10,
  kColourFlag = 11,
};

bool Load(const std::atomic<bool>* value) {
  return value != nullptr && value->load();
}

void Store(std::atomic<bool>* value, bool on) {
  if (value != nullptr) *value = on;
}

}  // namespace

void ScreenPage::Init() {
  SetChoice(kWindowId, kFullScreenId, values_.IsWindowed(), values_.Flag(kScreenModeFlag));
  const uint32_t colour = values_.text != nullptr ? values_.text->windowColor.Packed() : 0;
  const int32_t ids[] = {kAlphaId, kRedId, kGreenId, kBlueId};
  for (size_t i = 0; i < std::size(ids); ++i) {
    SetUpSlider(ids[i], 255, 15, static_cast<int32_t>(colour >> (24 - 8 * i) & 0xFF));
    Enable(ids[i], values_.Flag(kColourFlag));
  }
  SetChoice(kQualityId, kSpeedId, Load(values_.effectQualityPriority), values_.Flag(kEffectFlag));
  const bool cursor = values_.Flag(kCursorFlag);
  SetChoice(kBitmapOnId, kBitmapOffId, Load(values_.cursorBitmapShown),
            cursor && values_.Flag(kBitmapCursorFlag));
  SetChoice(kAutoMoveOnId, kAutoMoveOffId, Load(values_.cursorAutoMove),
            cursor && values_.Flag(kAutoMoveFlag));
}

void ScreenPage::Scroll() {
  if (values_.text == nullptr) return;
  values_.text->windowColor.Set(SliderPosition(kAlphaId), SliderPosition(kRedId),
                                SliderPosition(kGreenId), SliderPosition(kBlueId));
}

// Only a choice that differs from the device's mode raises the request: closing the page never
// clears one that a script raised meanwhile.
void ScreenPage::Destroy() {
  const bool windowed = values_.IsWindowed();
  if ((windowed && IsChecked(kFullScreenId)) || (!windowed && IsChecked(kWindowId))) {
    Store(values_.displayChangeRequest, true);
  }
  Store(values_.effectQualityPriority, IsChecked(kQualityId));
  Store(values_.cursorBitmapShown, IsChecked(kBitmapOnId));
  Store(values_.cursorAutoMove, IsChecked(kAutoMoveOnId));
}

// ---- Volume page ----------------------------------------------------------------------------

namespace {

constexpr int32_t kMaxLevel = 127;

// The mute box of a mixer line shows the line's mute; a line that does not answer leaves it.
void ShowMute(ui::WindowSystem& system, ui::Hwnd box, const MixerControl& mute) {
  if (const auto on = mute.GetMute()) {
    (void)system.SendMessage(box, ui::BM_SETCHECK, *on ? ui::BST_CHECKED : ui::BST_UNCHECKED, 0);
  }
}

void ReadLevel(std::atomic<int32_t>& stored, const MixerControl& volume) {
  if (const auto level = volume.GetVolume()) stored = *level;
}

}  // namespace

void VolumePage::Init() {
  VolumeLevels& levels = TheVolumeLevels();
  MixerControls& mixer = TheMixerControls();
  if (values_.mixerOff) {
    for (int32_t id : {kMasterId, kWaveId, kCdId, kMasterMuteId, kWaveMuteId, kCdMuteId}) {
      Enable(id, false);
    }
  } else {
    ShowMute(system_, Item(kMasterMuteId), mixer.masterMute);
    ShowMute(system_, Item(kWaveMuteId), mixer.waveMute);
    ShowMute(system_, Item(kCdMuteId), mixer.cdMute);
    ReadLevel(levels.master, mixer.masterVolume);
    ReadLevel(levels.wave, mixer.waveVolume);
    ReadLevel(levels.cd, mixer.cdVolume);
  }
  SetUpSlider(kMasterId, kMaxLevel, 8, levels.master);
  SetUpSlider(kWaveId, kMaxLevel, 8, levels.wave);
  SetUpSlider(kBgmId, kMaxLevel, 8, levels.bgm);
  SetUpSlider(kCdId, kMaxLevel, 8, levels.cd);
  SetUpSlider(kSeId, kMaxLevel, 8, levels.se);
  SetUpSlider(kVoiceId, kMaxLevel, 8, levels.voice);
  Check(kBgmMuteId, !TheStreamSoundCommand().IsBgmEnabled());
  Check(kSeMuteId, !SoundCommand::IsSoundEnabled());
  Check(kVoiceMuteId, values_.text != nullptr && !values_.text->IsVoiceEnabled());
  // A running fade owns its level until it ends.
  if (TheStreamSoundCommand().Current().IsFading()) Enable(kBgmId, false);
  if (TheCdMusic().IsFading()) Enable(kCdId, false);
}

void VolumePage::Scroll() {
  VolumeLevels& levels = TheVolumeLevels();
  levels.master = SliderPosition(kMasterId);
  levels.wave = SliderPosition(kWaveId);
  levels.bgm = SliderPosition(kBgmId);
  levels.cd = SliderPosition(kCdId);
  levels.se = SliderPosition(kSeId);
  levels.voice = SliderPosition(kVoiceId);
  if (!values_.mixerOff) {
    MixerControls& mixer = TheMixerControls();
    (void)mixer.masterVolume.SetVolume(levels.master);
    (void)mixer.waveVolume.SetVolume(levels.wave);
    (void)mixer.cdVolume.SetVolume(levels.cd);
  }
  TheStreamSoundCommand().Current().ApplyVolume(levels.bgm);
  SoundCommand::ApplySoundVolumeToAll();
}

void VolumePage::Command(int32_t id, uint32_t code) {
  if (code != ui::BN_CLICKED) return;
  const bool checked = IsChecked(id);
  MixerControls& mixer = TheMixerControls();
  switch (id) {
    case kMasterMuteId:
    case kWaveMuteId:
    case kCdMuteId:
      if (values_.mixerOff) return;
      (void)(id == kMasterMuteId ? mixer.masterMute
             : id == kWaveMuteId ? mixer.waveMute
                                 : mixer.cdMute)
          .SetMute(checked);
      return;
    case kBgmMuteId:
      TheStreamSoundCommand().SetBgmEnabled(!checked);
      return;
    case kSeMuteId:
      SoundCommand::SetSoundEnabled(!checked);
      return;
    case kVoiceMuteId:
      if (values_.text != nullptr) values_.text->SetVoiceEnabled(!checked);
      return;
    default:
      return;
  }
}

// ---- Text page ------------------------------------------------------------------------------

namespace {

bool HasAnyFont(const TextSetting& text) {
  for (int32_t slot = 0; slot < FontTable::Count(); ++slot) {
    if (text.fontTable.Get(slot) != nullptr) return true;
  }
  return false;
}

}  // namespace

void TextPage::Init() {
  if (values_.text == nullptr) return;
  const TextSetting& text = *values_.text;
  // A selection outside the six speeds checks none.
  for (int32_t s = 0; s < TextSetting::kSpeedCount; ++s) {
    Check(kFirstSpeedId + s, s == text.speedSelection);
  }
  const ui::Hwnd fonts = Item(kFontId);
  if (HasAnyFont(text)) {
    for (const std::string& name : text.fontNames) {
      (void)system_.SendMessage(fonts, ui::CB_ADDSTRING, 0,
                                reinterpret_cast<intptr_t>(name.c_str()));
    }
    (void)system_.SendMessage(fonts, ui::CB_SETCURSEL, static_cast<uintptr_t>(text.fontChoice), 0);
  } else {
    Enable(kFontId, false);
  }
  if (const SkipMap* skip = text.skipMap) {
    Check(kAutoSkipId, skip->autoSkip);
    Check(kSkipReadId, skip->skipRead);
    Check(kSkipToChoiceId, skip->skipToChoice);
  }
}

// With no font selected (an empty list, or a choice the list did not hold) the choice stays a
// valid index of the names: the one before when it was, else the first.
void TextPage::Destroy() {
  if (values_.text == nullptr) return;
  TextSetting& text = *values_.text;
  for (int32_t s = 0; s < TextSetting::kSpeedCount; ++s) {
    if (!IsChecked(kFirstSpeedId + s)) continue;
    text.speedSelection = s;
    text.ApplyTextSpeed();
    break;
  }
  if (SkipMap* skip = text.skipMap) {
    skip->autoSkip = IsChecked(kAutoSkipId);
    skip->skipRead = IsChecked(kSkipReadId);
    skip->skipToChoice = IsChecked(kSkipToChoiceId);
  }
  const auto selected =
      static_cast<int32_t>(system_.SendMessage(Item(kFontId), ui::CB_GETCURSEL, 0, 0));
  const auto names = static_cast<int32_t>(text.fontNames.size());
  if (selected >= 0) {
    text.fontChoice = selected;
  } else if (text.fontChoice < 0 || text.fontChoice >= names) {
    text.fontChoice = 0;
  }
}
