#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/shell/RunningValues.h"
#include "platform/ui/UiTypes.h"

namespace kvr::ui {
class WindowSystem;
struct NotifyHeader;
}  // namespace kvr::ui

// What the sheet shows and what its pages changed: the sheet's own, shared by its pages.
struct SettingsEdit {
  SettingsSnapshot shown;
  SettingsChoices choices;
  SettingsUndo undo;
};

// One page of the settings sheet: a dialog procedure over a page object that keeps the last
// message it was given and reaches its controls by id. A page shows what the sheet read when it
// opened; what it changes at once goes to the script thread through the door (and is put back
// when the sheet is cancelled), what it keeps until the sheet closes is recorded for OK. A page
// that the player never selects is never initialised and changes nothing. Window thread.
class SettingsPage {
 public:
  struct LastMessage {
    kvr::ui::Hwnd window = 0;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
  };

  SettingsPage(kvr::ui::WindowSystem& system, const SettingsValues& values, SettingsEdit& edit)
      : system_(system), values_(values), shown_(edit.shown), edit_(edit) {}
  virtual ~SettingsPage() = default;
  SettingsPage(const SettingsPage&) = delete;
  SettingsPage& operator=(const SettingsPage&) = delete;

  // The page's dialog procedure; the page object comes with WM_INITDIALOG.
  static intptr_t Procedure(kvr::ui::Hwnd page, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);

  const LastMessage& Last() const { return last_; }
  bool Initialised() const { return initialised_; }

 protected:
  virtual void Init() = 0;
  // A slider of the page moved (WM_HSCROLL).
  virtual void Scroll() {}
  virtual void Command(int32_t /*id*/, uint32_t /*code*/) {}
  virtual void Notify(const kvr::ui::NotifyHeader& /*header*/) {}
  // The sheet is closing: the page records what it kept until then.
  virtual void Destroy() {}

  kvr::ui::Hwnd Item(int32_t id) const;
  bool IsChecked(int32_t id) const;
  void Check(int32_t id, bool on);
  // Two radio buttons for a yes/no value, enabled or not.
  void SetChoice(int32_t yesId, int32_t noId, bool yes, bool enabled);
  void Enable(int32_t id, bool on);
  void SetUpSlider(int32_t id, int32_t max, int32_t tickStep, int32_t position);
  int32_t SliderPosition(int32_t id) const;

  kvr::ui::WindowSystem& system_;
  const SettingsValues& values_;
  const SettingsSnapshot& shown_;
  SettingsEdit& edit_;
  kvr::ui::Hwnd page_ = 0;

 private:
  intptr_t Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam);

  LastMessage last_;
  bool initialised_ = false;
};

// Dialog 104 "画面": screen mode, effect quality, the message window's colour and the mouse
// cursor's options. The colour follows the sliders at once; the rest is applied when the sheet
// closes with OK.
class ScreenPage final : public SettingsPage {
 public:
  static constexpr int32_t kTemplateId = 104;
  static constexpr int32_t kWindowId = 1098, kFullScreenId = 1099;
  static constexpr int32_t kQualityId = 1100, kSpeedId = 1101;
  static constexpr int32_t kAlphaId = 1005, kRedId = 1004, kGreenId = 1006, kBlueId = 1007;
  static constexpr int32_t kBitmapOnId = 1094, kBitmapOffId = 1095;
  static constexpr int32_t kAutoMoveOnId = 1096, kAutoMoveOffId = 1097;

  using SettingsPage::SettingsPage;

 private:
  void Init() override;
  void Scroll() override;
  void Destroy() override;
};

// Dialog 105 "音量設定": the six volume levels with their mutes. The levels and switches change
// at once; closing the sheet with OK changes nothing more.
class VolumePage final : public SettingsPage {
 public:
  static constexpr int32_t kTemplateId = 105;
  static constexpr int32_t kMasterId = 1005, kWaveId = 1008, kBgmId = 1009, kCdId = 1010,
                           kSeId = 1011, kVoiceId = 1012;
  static constexpr int32_t kMasterMuteId = 1013, kWaveMuteId = 1014, kCdMuteId = 1015,
                           kBgmMuteId = 1016, kSeMuteId = 1017, kVoiceMuteId = 1018;

  using SettingsPage::SettingsPage;

 private:
  void Init() override;
  void Scroll() override;
  void Command(int32_t id, uint32_t code) override;
  // Turns a switch of the script thread, keeping its first state for Cancel.
  void Turn(SoundSwitch which, std::optional<bool>& before, bool shown, bool on);

  // The level sliders in the order of the stored levels: Master, Wave, Cd, Bgm, Se, Voice.
  static constexpr std::array<int32_t, 6> kLevelIds = {kMasterId, kWaveId, kCdId,
                                                       kBgmId,    kSeId,   kVoiceId};
  // The levels as the page showed them.
  std::array<int32_t, 6> shownLevels_{};
};

// Sets the six levels (Master, Wave, Cd, Bgm, Se, Voice) and, unless the mixer is off, the
// system mixer's master, wave and CD volumes from them. The levels are shared with the script
// thread and the mixer serves any thread.
void SetVolumeLevels(const std::array<int32_t, 6>& pageOrder, bool mixerOff);

// Dialog 107 "テキスト": text speed, message font and skip options, applied when the sheet
// closes with OK.
class TextPage final : public SettingsPage {
 public:
  static constexpr int32_t kTemplateId = 107;
  static constexpr int32_t kFirstSpeedId = 1094;
  static constexpr int32_t kAutoSkipId = 1013, kSkipReadId = 1014, kSkipToChoiceId = 1015;
  static constexpr int32_t kFontId = 1016;

  using SettingsPage::SettingsPage;

 private:
  void Init() override;
  void Destroy() override;
};
