/*
 * Runs the pages of the settings sheet. One shared dialog procedure finds the page object behind a
 * window and turns messages into calls such as Init, Scroll and Destroy. Init fills the controls,
 * mostly from the snapshot read before the sheet opened. A change that takes effect at once first
 * leaves the earlier value in the undo record and is then posted to the script thread, except that
 * volume levels and mixer lines are set directly from here. The other settings are read from the
 * controls into the choices when the page is destroyed.
 */
#include "engine/shell/SettingsPages.h"

#include <string>

#include "engine/script/ScriptDoor.h"
#include "engine/text/TextSetting.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/sound/Mixer.h"
#include "pmx47/sound/VolumeLevels.h"

namespace ui = kvr::ui;

// ---- The page object ------------------------------------------------------------------------

intptr_t SettingsPage::Procedure(ui::Hwnd page, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  if (system == nullptr) return 0;
  // WM_INITDIALOG brings the object as lParam; for later messages the window system gives it back
  // by page handle. The cast is unchecked, so the stored value must have been made from a
  // SettingsPage pointer, not from one to a derived class.
  auto* self = reinterpret_cast<SettingsPage*>(
      message == ui::WM_INITDIALOG ? lParam : ui::DialogParam(*system, page));
  if (self == nullptr) return 0;
  self->last_ = {page, message, wParam, lParam};
  // Set before Dispatch, because Init reaches its controls through Item, which needs page_.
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
      // The page is not told which slider moved, so each Scroll reads all of its sliders again.
      Scroll();
      return 1;
    case ui::WM_COMMAND:
      // The low word of wParam is the control's id, the high word its notification code.
      Command(static_cast<int32_t>(ui::LowWord(wParam)), ui::HighWord(wParam));
      return 1;
    case ui::WM_NOTIFY:
      if (lParam == 0) return 0;
      Notify(*reinterpret_cast<const ui::NotifyHeader*>(lParam));
      return 1;
    case ui::WM_DESTROY:
      // WM_DESTROY reaches a window before its children are destroyed, so Destroy can still read
      // the controls.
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

// Both radios are set explicitly, since BM_SETCHECK on one does not clear the other.
void SettingsPage::SetChoice(int32_t yesId, int32_t noId, bool yes, bool enabled) {
  Check(yesId, yes);
  Check(noId, !yes);
  Enable(yesId, enabled);
  Enable(noId, enabled);
}

void SettingsPage::Enable(int32_t id, bool on) {
  (void)system_.EnableWindow(Item(id), on);
}

// Ticks stand at the multiples of tickStep below max: 255 with step 15 gives 17 ticks, 0 to 240.
// tickStep must be positive or the loop does not end. The position comes last because it is
// limited to the range in force.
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
  // These index values_.Flag and decide only whether a control is enabled; its current value is
  // shown either way.
  kScreenModeFlag = 6,
  kEffectFlag = 7,
  kCursorFlag = 8,
  kBitmapCursorFlag = 9,
  kAutoMoveFlag = 10,
  kColourFlag = 11,
};

// A missing setting reads as false, so its pair of radios shows the "no" side.
bool Load(const std::atomic<bool>* value) {
  return value != nullptr && value->load();
}

}  // namespace

void ScreenPage::Init() {
  SetChoice(kWindowId, kFullScreenId, values_.IsWindowed(), values_.Flag(kScreenModeFlag));
  // The ids follow the packed order from the top byte down: 0x80FF4020 puts alpha at 128, red at
  // 255, green at 64 and blue at 32.
  const uint32_t colour = shown_.windowColor;
  const int32_t ids[] = {kAlphaId, kRedId, kGreenId, kBlueId};
  for (size_t i = 0; i < std::size(ids); ++i) {
    SetUpSlider(ids[i], 255, 15, static_cast<int32_t>(colour >> (24 - 8 * i) & 0xFF));
    Enable(ids[i], values_.Flag(kColourFlag));
  }
  SetChoice(kQualityId, kSpeedId, Load(values_.effectQualityPriority), values_.Flag(kEffectFlag));
  // The cursor flag gates both options: each needs it and its own flag to be enabled.
  const bool cursor = values_.Flag(kCursorFlag);
  SetChoice(kBitmapOnId, kBitmapOffId, Load(values_.cursorBitmapShown),
            cursor && values_.Flag(kBitmapCursorFlag));
  SetChoice(kAutoMoveOnId, kAutoMoveOffId, Load(values_.cursorAutoMove),
            cursor && values_.Flag(kAutoMoveFlag));
}

void ScreenPage::Scroll() {
  if (values_.text == nullptr) return;
  const ArgbColor colour(SliderPosition(kAlphaId), SliderPosition(kRedId), SliderPosition(kGreenId),
                         SliderPosition(kBlueId));
  // A filled undo entry also marks the colour as touched; an untouched one stays empty and Cancel
  // leaves it alone.
  if (!edit_.undo.windowColor) edit_.undo.windowColor = shown_.windowColor;
  // The request holds copies, because it runs later on the script thread, perhaps when the page is
  // gone.
  values_.Door().Post([text = values_.text, packed = colour.Packed()] {
    runningvalues::SetWindowColor(text, packed);
  });
}

// Only a choice that differs from the device's mode raises the request: closing the page never
// clears one that a script raised meanwhile.
void ScreenPage::Destroy() {
  // The mode is read again here, not taken from Init. If the device is windowed and "full screen"
  // is checked, a change is requested; if the checked radio matches the mode, none is.
  const bool windowed = values_.IsWindowed();
  SettingsChoices& chosen = edit_.choices;
  chosen.displayChange =
      (windowed && IsChecked(kFullScreenId)) || (!windowed && IsChecked(kWindowId));
  chosen.effectQuality = IsChecked(kQualityId);
  chosen.cursorBitmap = IsChecked(kBitmapOnId);
  chosen.cursorAutoMove = IsChecked(kAutoMoveOnId);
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

// As with the mute boxes, a line that does not answer leaves the stored level unchanged.
void ReadLevel(std::atomic<int32_t>& stored, const MixerControl& volume) {
  if (const auto level = volume.GetVolume()) stored = *level;
}

// The six levels in the page's order: Master, Wave, Cd, Bgm, Se, Voice.
std::array<std::atomic<int32_t>*, 6> PageLevels(VolumeLevels& levels) {
  // This order must match kLevelIds and the arrays given to SetVolumeLevels, since level, slider
  // and undo value are paired by index alone.
  return {&levels.master, &levels.wave, &levels.cd, &levels.bgm, &levels.se, &levels.voice};
}

}  // namespace

void VolumePage::Init() {
  VolumeLevels& levels = TheVolumeLevels();
  MixerControls& mixer = TheMixerControls();
  // Without the mixer its three lines are disabled and the stored levels shown as they are.
  // Otherwise the mixer's levels are read into the stored ones first, so that the sliders below
  // show them.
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
  const auto stored = PageLevels(levels);
  for (size_t i = 0; i < kLevelIds.size(); ++i) {
    shownLevels_[i] = stored[i]->load();
    SetUpSlider(kLevelIds[i], kMaxLevel, 8, shownLevels_[i]);
  }
  // The boxes mean mute and the snapshot means enabled, hence the negation.
  Check(kBgmMuteId, !shown_.bgmEnabled);
  Check(kSeMuteId, !shown_.soundEnabled);
  Check(kVoiceMuteId, !shown_.voiceEnabled);
  if (shown_.musicFading) Enable(kBgmId, false);
  if (shown_.cdFading) Enable(kCdId, false);
}

void SetVolumeLevels(const std::array<int32_t, 6>& pageOrder, bool mixerOff) {
  VolumeLevels& levels = TheVolumeLevels();
  const auto stored = PageLevels(levels);
  for (size_t i = 0; i < stored.size(); ++i) *stored[i] = pageOrder[i];
  // The stored levels are set even with the mixer off; only the system's lines are left alone.
  if (mixerOff) return;
  MixerControls& mixer = TheMixerControls();
  (void)mixer.masterVolume.SetVolume(levels.master);
  (void)mixer.waveVolume.SetVolume(levels.wave);
  (void)mixer.cdVolume.SetVolume(levels.cd);
}

// The sounds that take the levels are the script thread's.
void VolumePage::Scroll() {
  // The levels come from Init because the slider has already moved when this message arrives. All
  // six are kept, whichever moved.
  if (!edit_.undo.levels) edit_.undo.levels = shownLevels_;
  std::array<int32_t, 6> positions{};
  for (size_t i = 0; i < kLevelIds.size(); ++i) positions[i] = SliderPosition(kLevelIds[i]);
  SetVolumeLevels(positions, values_.mixerOff);
  // Posted after the levels are stored, so the script thread finds the new ones.
  values_.Door().Post(&runningvalues::ApplyVolumes);
}

void VolumePage::Command(int32_t id, uint32_t code) {
  if (code != ui::BN_CLICKED) return;
  // The box has already toggled when BN_CLICKED arrives, so this is the new state.
  const bool checked = IsChecked(id);
  MixerControls& mixer = TheMixerControls();
  SettingsUndo& undo = edit_.undo;
  switch (id) {
    case kMasterMuteId:
    case kWaveMuteId:
    case kCdMuteId: {
      if (values_.mixerOff) return;
      std::optional<bool>& before = id == kMasterMuteId ? undo.masterMute
                                    : id == kWaveMuteId ? undo.waveMute
                                                        : undo.cdMute;
      // The snapshot is not used for mixer mutes, so the earlier state is derived from the first
      // click: a box now checked was unmuted before, which stores false. Later clicks keep that
      // value.
      if (!before) before = !checked;
      (void)(id == kMasterMuteId ? mixer.masterMute
             : id == kWaveMuteId ? mixer.waveMute
                                 : mixer.cdMute)
          .SetMute(checked);
      return;
    }
    case kBgmMuteId:
      return Turn(SoundSwitch::kMusic, undo.musicEnabled, shown_.bgmEnabled, !checked);
    case kSeMuteId:
      return Turn(SoundSwitch::kSoundEffects, undo.soundEffectsEnabled, shown_.soundEnabled,
                  !checked);
    case kVoiceMuteId:
      return Turn(SoundSwitch::kVoices, undo.voicesEnabled, shown_.voiceEnabled, !checked);
    default:
      return;
  }
}

// `before` refers to an entry of the undo record. Only the first turn fills it, so Cancel returns
// to the state shown at opening however often the box is clicked.
void VolumePage::Turn(SoundSwitch which, std::optional<bool>& before, bool shown, bool on) {
  if (!before) before = shown;
  values_.Door().Post(
      [text = values_.text, which, on] { runningvalues::SetSwitch(text, which, on); });
}

// ---- Text page ------------------------------------------------------------------------------

void TextPage::Init() {
  if (values_.text == nullptr) return;
  // A selection outside the six speeds checks none.
  for (int32_t s = 0; s < TextSetting::kSpeedCount; ++s) {
    Check(kFirstSpeedId + s, s == shown_.speedSelection);
  }
  const ui::Hwnd fonts = Item(kFontId);
  // The names go in before the selection, because CB_SETCURSEL can only select an entry that
  // exists.
  if (shown_.hasFont) {
    for (const std::string& name : shown_.fontNames) {
      (void)system_.SendMessage(fonts, ui::CB_ADDSTRING, 0,
                                reinterpret_cast<intptr_t>(name.c_str()));
    }
    (void)system_.SendMessage(fonts, ui::CB_SETCURSEL, static_cast<uintptr_t>(shown_.fontChoice),
                              0);
  } else {
    Enable(kFontId, false);
  }
  if (shown_.hasSkipMap) {
    Check(kAutoSkipId, shown_.autoSkip);
    Check(kSkipReadId, shown_.skipRead);
    Check(kSkipToChoiceId, shown_.skipToChoice);
  }
}

// A speed is chosen only when one of its radios is checked.
void TextPage::Destroy() {
  if (values_.text == nullptr) return;
  SettingsChoices& chosen = edit_.choices;
  // Tells a page that was shown from one never opened, whose fields below still hold their
  // defaults.
  chosen.textPageShown = true;
  for (int32_t s = 0; s < TextSetting::kSpeedCount; ++s) {
    if (IsChecked(kFirstSpeedId + s)) {
      chosen.speed = s;
      break;
    }
  }
  chosen.autoSkip = IsChecked(kAutoSkipId);
  chosen.skipRead = IsChecked(kSkipReadId);
  chosen.skipToChoice = IsChecked(kSkipToChoiceId);
  // CB_GETCURSEL answers -1 when nothing is selected, so fontSelection can be negative.
  chosen.fontSelection =
      static_cast<int32_t>(system_.SendMessage(Item(kFontId), ui::CB_GETCURSEL, 0, 0));
}
