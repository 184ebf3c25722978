/*
 * Plays a user in the settings sheet on a window system without a display, and checks which
 * settings change while it is open, which wait for OK and what Cancel leaves behind. A test sets
 * starting values, hands its moves to Play() and compares the values afterwards. The sheet works
 * on the fixture's members through the pointers in values_, but the volume levels, the sound
 * switches, the CD music and the mixer are shared by the whole process. Whatever a test changes
 * there must be put back by the fixture or by the test itself, or it leaks into later tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/KeyAssignPage.h"
#include "engine/media/CdMusic.h"
#include "engine/media/SoundCommand.h"
#include "engine/media/StreamSoundCommand.h"
#include "engine/shell/SettingsSheet.h"
#include "engine/text/FontObject.h"
#include "engine/text/SkipMap.h"
#include "engine/text/TextSetting.h"
#include "platform/audio/SystemMixer.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/sound/Mixer.h"
#include "pmx47/sound/VolumeLevels.h"
#include "pmx47/window/InputQueues.h"
#include "resources/Resources.h"
#include "tests/engine/shell/SettingsPlayer.h"

namespace ui = kvr::ui;

namespace {

// The sheet's texts are in code page 932 while these sources are in UTF-8, so expected texts are
// converted before they are compared.
std::string Sjis(const char* utf8) {
  return os::Utf8ToCp932Lossy(utf8);
}

class SettingsSheetTest : public ::testing::Test {
 protected:
  // The window system is made current and the resources are installed before the first window is
  // created. The destructor undoes this in reverse: the owner window is destroyed while its system
  // is still the current one.
  SettingsSheetTest() : system_(host_) {
    ui::WindowSystem::SetCurrent(&system_);
    InstallResources();
    ui::WindowCreate create;
    create.className = ui::kStaticClass;
    create.width = 640;
    create.height = 480;
    owner_ = system_.CreateWindow(create);
    text_.UseSkipMap(&skip_);
    // With every flag on, the sheet holds all its pages, and Page(0) to Page(3) are the screen,
    // volume, text and button pages. Clearing a page's flag would shift the indices after it.
    values_.flags.assign(18, true);
    // The mode is asked for through a call, so a test can change windowed_ between two plays.
    values_.isWindowed = [this] { return windowed_; };
    // From here on values_ holds the addresses of fixture members, which lets a test read a result
    // directly from the member, even while the sheet is open.
    values_.displayChangeRequest = &displayChange_;
    values_.effectQualityPriority = &quality_;
    values_.cursorBitmapShown = &bitmapCursor_;
    values_.cursorAutoMove = &autoMove_;
    values_.text = &text_;
    values_.keys = &keys_;
    TheVolumeLevels().SetStartupValues();
  }
  ~SettingsSheetTest() override {
    // The levels and both sound switches outlive the fixture. Tests leave music or effects muted,
    // so they are switched on again here.
    TheVolumeLevels().SetStartupValues();
    TheStreamSoundCommand().Reset();
    SoundCommand::SetSoundEnabled(true);
    system_.DestroyWindow(owner_);
    ui::WindowSystem::SetCurrent(nullptr);
  }

  // Opens the sheet with the player's moves; answers the sheet's result.
  intptr_t Play(const std::function<void(const SettingsPlayer&)>& moves) {
    // Each play opens a new sheet, so a second play in the same test shows what the first one left
    // behind.
    SettingsSheet sheet(system_, values_);
    // The responder runs inside Run(), once the dialog exists. It refers to locals of this call,
    // so it is removed again before Play returns.
    system_.SetDialogResponder([&](ui::Hwnd dialog, int32_t) {
      SettingsPlayer player{system_, dialog};
      moves(player);
    });
    // The result is 1 after OK, 0 after Cancel and -1 when there was no page to show.
    const intptr_t result = sheet.Run(owner_, &input_);
    system_.SetDialogResponder(nullptr);
    return result;
  }

  // Members are constructed in the order of declaration, and system_ is built on host_, so host_
  // has to stay first.
  ui::NullWindowHost host_;
  ui::WindowSystem system_;
  ui::Hwnd owner_ = 0;
  SettingsValues values_;
  bool windowed_ = true;
  std::atomic<bool> displayChange_{false};
  std::atomic<bool> quality_{false};
  std::atomic<bool> bitmapCursor_{true};
  std::atomic<bool> autoMove_{false};
  InputQueues input_;
  TextSetting text_;
  SkipMap skip_;
  KeyAssignPage keys_;
};

// ---- The sheet ------------------------------------------------------------------------------

TEST_F(SettingsSheetTest, TheFlagsChooseThePagesInTheirOrder) {
  // Each case gives the flags that are on and the template ids expected from them. The second
  // lists 16 before 13 and still expects 107 before 102: the page order is fixed. The flags of the
  // third bring no page at all.
  const struct {
    std::vector<size_t> on;
    std::vector<int32_t> pages;
  } cases[] = {
      {{5, 12, 13, 14, 15, 16}, {104, 105, 107, 108, 131, 102}},
      {{16, 13}, {107, 102}},
      {{0, 1, 2, 3, 4, 6, 17}, {}},
  };
  for (const auto& c : cases) {
    values_.flags.assign(18, false);
    for (size_t flag : c.on) values_.flags[flag] = true;
    EXPECT_EQ(SettingsSheet(system_, values_).PageTemplates(), c.pages);
  }
  // Without a page there is no sheet, and the input stays as it was.
  bool shown = false;
  // The flags still hold the last case, which has no pages, so Run answers -1 and the player is
  // never called.
  EXPECT_EQ(Play([&](const SettingsPlayer&) { shown = true; }), -1);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(input_.InputBlocked());
}

TEST_F(SettingsSheetTest, TheSheetBlocksInputWhileItIsOpenAndShowsItsCaptionAndTabs) {
  // Caption, tabs and the blocked input are recorded during the play, because the sheet is gone
  // once Run returns.
  std::string caption;
  std::vector<std::string> tabs;
  bool blocked = false;
  EXPECT_EQ(Play([&](const SettingsPlayer& p) {
              caption = system_.GetWindowText(p.sheet);
              blocked = input_.InputBlocked();
              tabs = p.Tabs();
              p.Ok();
            }),
            1);
  EXPECT_EQ(caption, Sjis("設定"));
  EXPECT_TRUE(blocked);
  EXPECT_FALSE(input_.InputBlocked());
  EXPECT_EQ(tabs, (std::vector<std::string>{Sjis("画面"), Sjis("音量設定"), Sjis("テキスト"),
                                            Sjis("ボタン割り当て"), Sjis("ゲームバージョン"),
                                            Sjis("バージョン")}));
  // The owner must be usable again once the sheet has closed.
  EXPECT_TRUE(system_.IsEnabled(owner_));
}

// ---- Screen page ----------------------------------------------------------------------------

TEST_F(SettingsSheetTest, TheScreenPageShowsTheValuesAndAppliesTheColourAtOnceAndTheRestOnClose) {
  // The arguments are alpha, red, green and blue, and Packed() holds them in that order from the
  // high byte down: 200, 10, 20, 30 gives 0xC80A141E.
  text_.windowColor.Set(200, 10, 20, 30);
  quality_ = true;
  bool windowChecked = false, qualityChecked = false, bitmapChecked = false;
  int32_t alpha = 0, blue = 0;
  uint32_t colourWhileOpen = 0;
  EXPECT_EQ(Play([&](const SettingsPlayer& p) {
              const ui::Hwnd page = p.Page(0);
              windowChecked = p.Checked(page, ScreenPage::kWindowId);
              qualityChecked = p.Checked(page, ScreenPage::kQualityId);
              bitmapChecked = p.Checked(page, ScreenPage::kBitmapOnId);
              alpha = p.Position(page, ScreenPage::kAlphaId);
              blue = p.Position(page, ScreenPage::kBlueId);
              p.Drag(page, ScreenPage::kRedId, 255);
              colourWhileOpen = text_.windowColor.Packed();
              p.Click(page, ScreenPage::kSpeedId);
              p.Click(page, ScreenPage::kBitmapOffId);
              p.Click(page, ScreenPage::kAutoMoveOnId);
              // Nothing else changes before the sheet closes.
              EXPECT_TRUE(quality_);
              // Both cursor buttons and the speed button have been clicked by now, yet their
              // values must wait for OK.
              EXPECT_TRUE(bitmapCursor_);
              p.Ok();
            }),
            1);
  EXPECT_TRUE(windowChecked);
  EXPECT_TRUE(qualityChecked);
  EXPECT_TRUE(bitmapChecked);
  EXPECT_EQ(alpha, 200);
  EXPECT_EQ(blue, 30);
  // Only the red byte has changed, from 0x0A to 0xFF; alpha 0xC8, green 0x14 and blue 0x1E stay as
  // they were set.
  EXPECT_EQ(colourWhileOpen, 0xC8FF141Eu);
  EXPECT_FALSE(quality_);
  EXPECT_FALSE(bitmapCursor_);
  EXPECT_TRUE(autoMove_);
  // No mode button was clicked, so closing with OK must not ask for a display change.
  EXPECT_FALSE(displayChange_);
}

// The mode choice raises the request only when it differs from the device's mode, and closing
// the page never clears a request that a script raised.
TEST_F(SettingsSheetTest, TheScreenModeChoiceRaisesTheRequestAndNeverClearsOne) {
  // In the first case the device is windowed and full screen is clicked, so the request is raised.
  // In the third the device is already full screen and the same click raises nothing. In the fifth
  // the click matches the device's mode, but the pending request survives.
  const struct {
    bool windowed;
    bool pendingBefore;
    bool modeFlag;
    int32_t click;  // 0: none
    bool requested;
  } cases[] = {
      {true, false, true, ScreenPage::kFullScreenId, true},
      {false, false, true, ScreenPage::kWindowId, true},
      {false, false, true, ScreenPage::kFullScreenId, false},
      {true, true, true, 0, true},
      {true, true, true, ScreenPage::kWindowId, true},
      // The choice is disabled: the page cannot ask for a change.
      {true, false, false, ScreenPage::kFullScreenId, false},
  };
  for (const auto& c : cases) {
    windowed_ = c.windowed;
    displayChange_ = c.pendingBefore;
    // Flag 6 decides whether the mode can be chosen at all.
    values_.flags[6] = c.modeFlag;
    bool enabled = false;
    (void)Play([&](const SettingsPlayer& p) {
      const ui::Hwnd page = p.Page(0);
      enabled = p.Enabled(page, ScreenPage::kFullScreenId);
      // A user cannot click a disabled button, so the player leaves it alone too.
      if (c.click != 0 && enabled) p.Click(page, c.click);
      p.Ok();
    });
    EXPECT_EQ(enabled, c.modeFlag);
    EXPECT_EQ(displayChange_.load(), c.requested)
        << "windowed " << c.windowed << " pending " << c.pendingBefore << " click " << c.click;
  }
}

TEST_F(SettingsSheetTest, TheScreenFlagsDisableTheirControlsAndCloseChangesNothingUntouched) {
  values_.flags[7] = false;   // effect
  values_.flags[8] = false;   // both cursor choices
  values_.flags[11] = false;  // colour
  // The cursor bitmap is shown by default, and the two lines below set the other values to true as
  // well, so a page that wrote back cleared buttons would be noticed.
  quality_ = true;
  autoMove_ = true;
  std::vector<bool> enabled;
  (void)Play([&](const SettingsPlayer& p) {
    const ui::Hwnd page = p.Page(0);
    for (int32_t id : {ScreenPage::kQualityId, ScreenPage::kBitmapOnId, ScreenPage::kAutoMoveOffId,
                       ScreenPage::kAlphaId, ScreenPage::kGreenId, ScreenPage::kWindowId}) {
      enabled.push_back(p.Enabled(page, id));
    }
    p.Cancel();
  });
  // The results follow the order of the ids above. Only the window button stays enabled, because
  // flag 6 is still on.
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, false, true}));
  EXPECT_TRUE(quality_);
  EXPECT_TRUE(bitmapCursor_);
  EXPECT_TRUE(autoMove_);
  EXPECT_FALSE(displayChange_);
}

// Cancel puts back what the pages changed at once (the colour, the levels, the mixer lines and
// the switches) and applies none of what they kept for OK. The player sees the sheet as it was
// opened and the game reads its values as they were.
TEST_F(SettingsSheetTest, CancelPutsBackWhatThePagesChangedAndAppliesNothingElse) {
  audio::TheSystemMixer().Reset();
  // The mixer is opened here so that the master slider and its mute box act on a line that can be
  // read back. It stays open until the last check on it.
  ASSERT_TRUE(TheMixerControls().Open(0));
  MixerControls& mixer = TheMixerControls();
  // The line starts at 90 and unmuted. The master level itself is not set here, yet it has to read
  // 90 after Cancel, like the line.
  ASSERT_TRUE(mixer.masterVolume.SetVolume(90));
  ASSERT_TRUE(mixer.masterMute.SetMute(false));
  text_.windowColor.Set(200, 10, 20, 30);
  text_.speedSelection = 2;
  skip_.skipRead = true;
  keys_.keyIndex[0] = 3;
  VolumeLevels& levels = TheVolumeLevels();
  levels.bgm = 100;
  levels.se = 90;
  quality_ = true;
  // Proves that the changes made at once had really happened before Cancel. Without it, the checks
  // below would also pass for a sheet that ignored every move.
  bool changedWhileOpen = false;
  EXPECT_EQ(Play([&](const SettingsPlayer& p) {
              const ui::Hwnd screen = p.Page(0);
              p.Drag(screen, ScreenPage::kRedId, 255);
              p.Click(screen, ScreenPage::kSpeedId);
              const ui::Hwnd volume = p.Page(1);
              p.Drag(volume, VolumePage::kBgmId, 40);
              p.Drag(volume, VolumePage::kMasterId, 20);
              p.Click(volume, VolumePage::kMasterMuteId);
              p.Click(volume, VolumePage::kBgmMuteId);
              p.Click(volume, VolumePage::kSeMuteId);
              p.Click(volume, VolumePage::kVoiceMuteId);
              const ui::Hwnd text = p.Page(2);
              // The speed buttons have consecutive ids, so the first id plus 4 is the button of
              // speed 4.
              p.Click(text, TextPage::kFirstSpeedId + 4);
              p.Click(text, TextPage::kSkipReadId);
              const ui::Hwnd buttons = p.Page(3);
              p.SelectRow(buttons, 0);
              p.Choose(buttons, ButtonPage::kKeyBoxId, 20);
              changedWhileOpen = text_.windowColor.Packed() == 0xC8FF141Eu && levels.bgm == 40 &&
                                 levels.master == 20 && mixer.masterMute.GetMute() == true &&
                                 !TheStreamSoundCommand().IsBgmEnabled() &&
                                 !SoundCommand::IsSoundEnabled() && !text_.IsVoiceEnabled();
              p.Cancel();
            }),
            0);
  EXPECT_TRUE(changedWhileOpen);
  EXPECT_EQ(text_.windowColor.Packed(), 0xC80A141Eu);
  EXPECT_EQ(levels.bgm.load(), 100);
  EXPECT_EQ(levels.se.load(), 90);
  EXPECT_EQ(levels.master.load(), 90);
  EXPECT_EQ(mixer.masterVolume.GetVolume(), 90);
  EXPECT_EQ(mixer.masterMute.GetMute(), false);
  EXPECT_TRUE(TheStreamSoundCommand().IsBgmEnabled());
  EXPECT_TRUE(SoundCommand::IsSoundEnabled());
  EXPECT_TRUE(text_.IsVoiceEnabled());
  // From here on the values are those that wait for OK: quality, speed, the skip option and the
  // key of row 0. Cancel must drop the player's choices for them.
  EXPECT_TRUE(quality_);
  EXPECT_EQ(text_.speedSelection, 2);
  EXPECT_TRUE(skip_.skipRead);
  EXPECT_EQ(keys_.keyIndex[0].load(), 3);
  // The open mixer is shared by the process and the fixture does not close it, so the test does.
  TheMixerControls().Close();
  audio::TheSystemMixer().Reset();
}

// Without a player the sheet is cancelled at once: the page that was shown applies nothing.
TEST_F(SettingsSheetTest, ASheetCancelledAtOnceChangesNothing) {
  quality_ = true;
  // The player makes no move and leaves the sheet open, which counts as Cancel and gives 0.
  EXPECT_EQ(Play([](const SettingsPlayer&) {}), 0);
  EXPECT_TRUE(quality_);
  EXPECT_FALSE(displayChange_);
}

// ---- Volume page ----------------------------------------------------------------------------

TEST_F(SettingsSheetTest, TheVolumeSlidersAndSwitchesApplyWhileTheSheetIsOpen) {
  VolumeLevels& levels = TheVolumeLevels();
  levels.bgm = 100;
  levels.se = 90;
  int32_t bgmShown = 0, seShown = 0;
  int32_t bgmWhileOpen = 0;
  bool bgmOnWhileOpen = true, soundOnWhileOpen = true;
  (void)Play([&](const SettingsPlayer& p) {
    const ui::Hwnd page = p.Page(1);
    bgmShown = p.Position(page, VolumePage::kBgmId);
    seShown = p.Position(page, VolumePage::kSeId);
    p.Drag(page, VolumePage::kBgmId, 40);
    // Read before OK, so this shows that a drag reaches the level at once.
    bgmWhileOpen = levels.bgm;
    p.Click(page, VolumePage::kBgmMuteId);
    p.Click(page, VolumePage::kSeMuteId);
    bgmOnWhileOpen = TheStreamSoundCommand().IsBgmEnabled();
    soundOnWhileOpen = SoundCommand::IsSoundEnabled();
    p.Ok();
  });
  EXPECT_EQ(bgmShown, 100);
  EXPECT_EQ(seShown, 90);
  EXPECT_EQ(bgmWhileOpen, 40);
  // Muting the effects leaves their level at 90; the switch and the level are separate.
  EXPECT_EQ(levels.se.load(), 90);
  EXPECT_FALSE(bgmOnWhileOpen);
  EXPECT_FALSE(soundOnWhileOpen);
  // Unchecking the box turns music back on.
  (void)Play([&](const SettingsPlayer& p) {
    const ui::Hwnd page = p.Page(1);
    // The first play left the music muted, so the box opens checked, and one click clears it.
    EXPECT_TRUE(p.Checked(page, VolumePage::kBgmMuteId));
    p.Click(page, VolumePage::kBgmMuteId);
    p.Ok();
  });
  EXPECT_TRUE(TheStreamSoundCommand().IsBgmEnabled());
}

TEST_F(SettingsSheetTest, WithTheMixerOffItsRowsAreDisabledAndStillShowTheStoredLevels) {
  values_.mixerOff = true;
  // Two different levels show that each slider reads its own stored value, even though the row is
  // disabled.
  TheVolumeLevels().master = 70;
  TheVolumeLevels().cd = 33;
  std::vector<bool> enabled;
  int32_t master = 0, cd = 0;
  (void)Play([&](const SettingsPlayer& p) {
    const ui::Hwnd page = p.Page(1);
    for (int32_t id :
         {VolumePage::kMasterId, VolumePage::kWaveId, VolumePage::kCdId, VolumePage::kMasterMuteId,
          VolumePage::kCdMuteId, VolumePage::kBgmId, VolumePage::kVoiceMuteId}) {
      enabled.push_back(p.Enabled(page, id));
    }
    master = p.Position(page, VolumePage::kMasterId);
    cd = p.Position(page, VolumePage::kCdId);
    p.Ok();
  });
  // The master, wave and CD rows depend on the mixer; the music slider and the voice box do not.
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, false, true, true}));
  EXPECT_EQ(master, 70);
  EXPECT_EQ(cd, 33);
}

// A running fade of the music or of the CD owns its level: its slider is disabled.
TEST_F(SettingsSheetTest, AMusicOrCdFadeDisablesItsSlider) {
  // The last case, with no fade, shows that both sliders are enabled again in a later sheet.
  const struct {
    bool musicFading;
    bool cdFading;
  } cases[] = {{true, false}, {false, true}, {false, false}};
  for (const auto& c : cases) {
    // A timer other than 0 stands for a running fade.
    TheStreamSoundCommand().Current().fadeTimer = c.musicFading ? 1 : 0;
    TheCdMusic().fadeTimer = c.cdFading ? 1 : 0;
    bool bgm = false, cd = false, se = false;
    (void)Play([&](const SettingsPlayer& p) {
      const ui::Hwnd page = p.Page(1);
      bgm = p.Enabled(page, VolumePage::kBgmId);
      cd = p.Enabled(page, VolumePage::kCdId);
      se = p.Enabled(page, VolumePage::kSeId);
      p.Ok();
    });
    // The timers are cleared before the checks. The fixture's destructor does not touch the CD
    // music, so a fade left there would reach later tests.
    TheStreamSoundCommand().Current().fadeTimer = 0;
    TheCdMusic().fadeTimer = 0;
    EXPECT_EQ(bgm, !c.musicFading);
    EXPECT_EQ(cd, !c.cdFading);
    EXPECT_TRUE(se);
  }
}

// ---- Text page ------------------------------------------------------------------------------

TEST_F(SettingsSheetTest, TheTextPageAppliesSpeedAndSkipOptionsOnClose) {
  text_.speedSelection = 2;
  skip_.skipRead = true;
  bool normalChecked = false, skipReadChecked = false;
  (void)Play([&](const SettingsPlayer& p) {
    const ui::Hwnd page = p.Page(2);
    // A speed's button id is the first id plus the speed, so this is the button of speed 2.
    normalChecked = p.Checked(page, TextPage::kFirstSpeedId + 2);
    skipReadChecked = p.Checked(page, TextPage::kSkipReadId);
    p.Click(page, TextPage::kFirstSpeedId + 4);
    p.Click(page, TextPage::kSkipReadId);
    p.Click(page, TextPage::kAutoSkipId);
    // The clicks so far have changed only the page's buttons; the setting follows on OK.
    EXPECT_EQ(text_.speedSelection, 2);
    p.Ok();
  });
  EXPECT_TRUE(normalChecked);
  EXPECT_TRUE(skipReadChecked);
  EXPECT_EQ(text_.speedSelection, 4);
  EXPECT_TRUE(text_.layout.reveal);
  // Applying a speed also updates the text layout: its delay per character is the table's entry
  // for speed 4.
  EXPECT_EQ(text_.layout.characterDelay, static_cast<uint32_t>(text_.speedTable[4]));
  EXPECT_TRUE(skip_.autoSkip);
  EXPECT_FALSE(skip_.skipRead);
  EXPECT_FALSE(skip_.skipToChoice);
}

TEST_F(SettingsSheetTest, ASpeedOutsideTheSixChecksNoneAndIsKept) {
  text_.speedSelection = 9;
  int32_t checked = 0;
  (void)Play([&](const SettingsPlayer& p) {
    const ui::Hwnd page = p.Page(2);
    // Each checked button adds 1, so a total of 0 means that none of the six is checked.
    for (int32_t s = 0; s < 6; ++s) checked += p.Checked(page, TextPage::kFirstSpeedId + s);
    p.Ok();
  });
  EXPECT_EQ(checked, 0);
  // With no button checked there is nothing to apply, so OK must leave the 9 alone instead of
  // replacing it with one of the six.
  EXPECT_EQ(text_.speedSelection, 9);
}

// The font box lists the names while a font slot is set; the choice is the box's selection on
// close, -1 without one (no font, or a choice the list does not hold).
TEST_F(SettingsSheetTest, TheFontChoiceFollowsTheBoxAndIsNoneWithoutASelection) {
  FontObject font;
  // In the last case two names are listed but the choice is 5, so the box opens without a
  // selection and OK turns the choice into -1. In the third the names exist but no font is set:
  // the box stays empty and disabled, and the choice 1 also becomes -1.
  const struct {
    bool withFont;
    std::vector<std::string> names;
    int32_t choiceBefore;
    int32_t choose;  // -1: none
    bool enabled;
    int32_t count;
    int32_t shown;
    int32_t choiceAfter;
  } cases[] = {
      {true, {"a", "b", "c"}, 1, 2, true, 3, 1, 2}, {true, {"a", "b", "c"}, 1, -1, true, 3, 1, 1},
      {false, {"a", "b"}, 1, -1, false, 0, -1, -1}, {false, {}, 0, -1, false, 0, -1, -1},
      {true, {"a", "b"}, 5, -1, true, 2, -1, -1},
  };
  for (const auto& c : cases) {
    // Slot 0 alone switches between the cases with and without a font.
    text_.fontTable.Set(0, c.withFont ? &font : nullptr);
    text_.fontNames = c.names;
    text_.fontChoice = c.choiceBefore;
    bool enabled = false;
    // A box without a selection answers -1, so shown starts at -2 to tell that answer from a play
    // that never ran.
    int32_t count = -1, shown = -2;
    (void)Play([&](const SettingsPlayer& p) {
      const ui::Hwnd page = p.Page(2);
      enabled = p.Enabled(page, TextPage::kFontId);
      count = p.Count(page, TextPage::kFontId);
      shown = p.Selection(page, TextPage::kFontId);
      if (c.choose >= 0) p.Choose(page, TextPage::kFontId, c.choose);
      p.Ok();
    });
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(text_.fontChoice, c.choiceAfter)
        << "names " << c.names.size() << " before " << c.choiceBefore;
  }
  // The table belongs to the fixture and outlives the local font, so its pointer is taken out
  // before the font is gone.
  text_.fontTable.Set(0, nullptr);
}

TEST_F(SettingsSheetTest, APageThatIsNeverShownChangesNothing) {
  text_.fontChoice = 7;  // no such name: the text page would make it -1
  text_.speedSelection = 9;
  skip_.autoSkip = true;
  (void)Play([](const SettingsPlayer& p) { p.Ok(); });
  // This is the telling check: a text page that was shown would keep a speed of 9 as well, but not
  // a font choice that the list lacks.
  EXPECT_EQ(text_.fontChoice, 7);
  EXPECT_EQ(text_.speedSelection, 9);
  EXPECT_TRUE(skip_.autoSkip);
}

// ---- Button page ----------------------------------------------------------------------------

TEST_F(SettingsSheetTest, TheButtonPageRoundTripsKeyAndJoystickAssignments) {
  // These are positions in the lists of names, not key codes. 200 and 99 lie beyond the lists of
  // 84 keys and 15 joystick entries.
  keys_.keyIndex[0] = 3;        // Enter
  keys_.joystickIndex[0] = 5;   // A
  keys_.keyIndex[3] = 10;       // Space
  keys_.keyIndex[5] = 200;      // no name
  keys_.joystickIndex[5] = 99;  // no name
  std::vector<std::string> firstRow, fifthRow;
  int32_t keyShownForRow3 = -1;
  (void)Play([&](const SettingsPlayer& p) {
    const ui::Hwnd page = p.Page(3);
    EXPECT_EQ(p.Count(page, ButtonPage::kKeyBoxId), 84);
    EXPECT_EQ(p.Count(page, ButtonPage::kJoystickBoxId), 15);
    // Column 0 holds the row's function, column 1 its key and column 2 its joystick button. Rows
    // count from 0, so fifthRow is read from row 5, the one with the nameless indices.
    firstRow = {p.Cell(page, 0, 0), p.Cell(page, 0, 1), p.Cell(page, 0, 2)};
    fifthRow = {p.Cell(page, 5, 1), p.Cell(page, 5, 2)};
    // Row 3: the boxes follow the row; the player gives it Insert and the joystick's Start.
    p.SelectRow(page, 3);
    keyShownForRow3 = p.Selection(page, ButtonPage::kKeyBoxId);
    p.Choose(page, ButtonPage::kKeyBoxId, 20);
    p.Choose(page, ButtonPage::kJoystickBoxId, 14);
    // Row 0 loses its key; row 1 shares row 3's key.
    p.SelectRow(page, 0);
    p.Choose(page, ButtonPage::kKeyBoxId, 0);
    p.SelectRow(page, 1);
    p.Choose(page, ButtonPage::kKeyBoxId, 20);
    // Row 3 was given Insert above, but the assignment still holds Space until OK.
    EXPECT_EQ(keys_.keyIndex[3].load(), 10);
    p.Ok();
  });
  EXPECT_EQ(firstRow, (std::vector<std::string>{Sjis("テキストを次へ進める"), "Enter", "A"}));
  // An index outside the list leaves its cell empty, unlike entry 0, which has a text of its own
  // for no key.
  EXPECT_EQ(fifthRow, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(keyShownForRow3, 10);
  // List entry 20 is Insert, whose virtual-key code is 45. Row 1 reads the same code below, since
  // two rows may share a key.
  EXPECT_EQ(keys_.GetKeyCode(3), 45);
  EXPECT_EQ(keys_.GetJoystickCode(3), 8);
  EXPECT_EQ(keys_.GetKeyCode(1), 45);
  // Entry 0 means no key and reads as code 0.
  EXPECT_EQ(keys_.GetKeyCode(0), 0);
  EXPECT_EQ(keys_.GetJoystickCode(0), 0);  // still A: button 1
  // Indices without a name are kept.
  EXPECT_EQ(keys_.keyIndex[5].load(), 200);
  EXPECT_EQ(keys_.joystickIndex[5].load(), 99);
}

TEST_F(SettingsSheetTest, ACodeWithoutANameShowsNoneAndAnUnassignedJoystickReadsAsCode10) {
  // No entry of the key list has this code, so the row falls back to having no key, and the code
  // is not kept.
  keys_.SetKeyCode(2, 0xBA);
  std::string shown;
  (void)Play([&](const SettingsPlayer& p) {
    shown = p.Cell(p.Page(3), 2, ButtonPage::kKeyColumn);
    p.Ok();
  });
  EXPECT_EQ(shown, Sjis("なし"));
  EXPECT_EQ(keys_.GetKeyCode(2), 0);
  // Row 2 was never given a joystick button. It cannot read as 0 for that, because 0 is the code
  // of a real button, A.
  EXPECT_EQ(keys_.GetJoystickCode(2), 10);
}

}  // namespace
