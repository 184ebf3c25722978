// The settings sheet on the window thread while the script thread runs a game that loads and
// unloads scripts with Sound locals, streams music, attaches voices and adds font names: every
// change the sheet makes and every value it shows crosses the door, so that neither thread
// touches what the other is changing (checked under ThreadSanitizer and AddressSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/commands/KeyAssignPage.h"
#include "engine/media/SoundCommand.h"
#include "engine/script/ScriptDoor.h"
#include "engine/shell/SettingsSheet.h"
#include "engine/text/FontObject.h"
#include "engine/text/SkipMap.h"
#include "engine/text/TextCommand.h"
#include "engine/text/TextSetting.h"
#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/sound/VolumeLevels.h"
#include "resources/Resources.h"
#include "tests/engine/media/MediaTestFixture.h"
#include "tests/engine/shell/SettingsPlayer.h"
#include "tests/support/WaitUntil.h"

namespace ui = kvr::ui;

namespace {

constexpr auto kGenerous = std::chrono::seconds(60);

// Each pass of the game calls a script that is loaded for the call and unloaded after it, whose
// Sound locals are loaded and played (and, for the voice, attached to the line voice).
constexpr const char* kChurn = R"(
.flags unloadaftercall
sound effect, voice
Sound.SoundLoad(effect, "se.wav")
Sound.SoundPlay(effect, false)
Sound.SoundLoad(voice, "se.wav")
Text.AttachLineVoice(voice)
Sound.SoundPlay(voice, false)
return
)";

constexpr const char* kGame = R"(
Sound.SoundLoad(s[0], "se.wav")
Sound.SoundPlay(s[0], true)
while (true) {
  call("churn.spt")()
  Stream.StreamOpen("bgm.wav")
  Text.AddFontName("IPAGothic")
  v[1] += 1
}
return 0
)";

class SettingsDoorTest : public MediaCommandTest {
 protected:
  void SetUp() override {
    MediaCommandTest::SetUp();
    WriteWave("se.wav", 2205);
    WriteWave("bgm.wav", 4410);
    InstallTextCommand();
    TextSetting& text = TheTextSetting();
    text.ResetForRun();
    text.UseSkipMap(&skip_);
    // A font slot is set: the text page lists the names.
    text.fontTable.Set(0, &font_);
    ui::WindowSystem::SetCurrent(&system_);
    InstallResources();
    ui::WindowCreate create;
    create.className = ui::kStaticClass;
    owner_ = system_.CreateWindow(create);
    values_.flags.assign(18, true);
    values_.text = &text;
    values_.keys = &keys_;
    values_.mixerOff = true;
    kvr::tools::AsmOptions options;
    options.fileName = "churn.kvs";
    kvr::tools::AsmError error;
    const auto churn = kvr::tools::ScriptAssembler::Assemble(kChurn, options, &error);
    ASSERT_TRUE(churn) << error.Format();
    source.files["churn.spt"] = kvr::tools::ScriptImageFile::Script(churn->script, false);
  }
  void TearDown() override {
    system_.DestroyWindow(owner_);
    ui::WindowSystem::SetCurrent(nullptr);
    SoundCommand::SetSoundEnabled(true);
    TextSetting& text = TheTextSetting();
    text.fontTable.Set(0, nullptr);
    text.UseSkipMap(nullptr);
    text.ResetForRun();
    MediaCommandTest::TearDown();
  }

  // Runs the game on a thread of its own (the script thread) while `play` opens the sheet here
  // as often as it likes; then stops the game.
  void WhileTheGameRuns(const std::function<void()>& play) {
    ScriptDoor& door = Runtime().door;
    std::atomic<bool> serving{false};
    std::thread script([&] {
      // As the engine's script thread: the door is this thread's from its start.
      const ScriptDoor::Serving hold(door);
      serving = true;
      (void)Run(kGame);
    });
    // The game has made a pass: its scripts and sounds come and go from now on.
    const bool running = WaitUntil([&] {
      return serving && door.Ask<int32_t>([this] { return V(1); }, kGenerous).value_or(0) > 0;
    });
    EXPECT_TRUE(running);
    if (running) play();
    Runtime().runningFlag = false;
    script.join();
  }

  // Opens the sheet with the player's moves and closes it with OK.
  intptr_t Open(const std::function<void(const SettingsPlayer&)>& moves) {
    SettingsSheet sheet(system_, values_);
    system_.SetDialogResponder([&](ui::Hwnd dialog, int32_t) {
      SettingsPlayer player{system_, dialog};
      moves(player);
      player.Ok();
    });
    const intptr_t result = sheet.Run(owner_, nullptr);
    system_.SetDialogResponder(nullptr);
    return result;
  }

  ui::NullWindowHost host_;
  ui::WindowSystem system_{host_};
  ui::Hwnd owner_ = 0;
  SettingsValues values_;
  SkipMap skip_;
  KeyAssignPage keys_;
  FontObject font_;
};

// The volume sliders re-apply every sound's level and the mutes stop every sound or restart the
// music, while the game's scripts and their sounds come and go.
TEST_F(SettingsDoorTest, VolumeSlidersAndMutesWhileScriptsWithSoundsComeAndGo) {
  constexpr int kMoves = 1000;
  WhileTheGameRuns([&] {
    EXPECT_EQ(Open([](const SettingsPlayer& p) {
                const ui::Hwnd page = p.Page(1);
                for (int i = 0; i < kMoves; ++i) {
                  p.Drag(page, VolumePage::kSeId, i % 128);
                  p.Drag(page, VolumePage::kBgmId, (i * 7) % 128);
                  if (i % 10 == 0) p.Click(page, VolumePage::kSeMuteId);
                  if (i % 25 == 0) p.Click(page, VolumePage::kBgmMuteId);
                }
              }),
              1);
  });
  const VolumeLevels& levels = TheVolumeLevels();
  EXPECT_EQ(levels.se.load(), (kMoves - 1) % 128);
  EXPECT_EQ(levels.bgm.load(), ((kMoves - 1) * 7) % 128);
  // Each click turns a switch over.
  EXPECT_EQ(SoundCommand::IsSoundEnabled(), (kMoves + 9) / 10 % 2 == 0);
  EXPECT_EQ(TheStreamSoundCommand().IsBgmEnabled(), (kMoves + 24) / 25 % 2 == 0);
  // The last level reached the game's own sound: applying it again changes nothing.
  const int32_t applied = Global(0).GetVolume();
  Global(0).ApplyVolume();
  EXPECT_EQ(Global(0).GetVolume(), applied);
  EXPECT_GT(V(1), 0);
}

// The text page lists the font names while the game adds more, and the voice switch stops the
// voice that the game attached from a script that is about to go.
TEST_F(SettingsDoorTest, FontNamesAndTheVoiceSwitchWhileTheGameAddsNamesAndAttachesVoices) {
  constexpr int kOpenings = 20;
  int shownNames = 0;
  int growing = 0;
  WhileTheGameRuns([&] {
    for (int i = 0; i < kOpenings; ++i) {
      EXPECT_EQ(Open([&](const SettingsPlayer& p) {
                  const int32_t names = p.Count(p.Page(2), TextPage::kFontId);
                  growing += names > shownNames ? 1 : 0;
                  shownNames = names;
                  const ui::Hwnd volume = p.Page(1);
                  p.Click(volume, VolumePage::kVoiceMuteId);
                  p.Click(volume, VolumePage::kVoiceMuteId);
                  p.Click(volume, VolumePage::kVoiceMuteId);
                }),
                1);
    }
  });
  EXPECT_GT(shownNames, 0);
  EXPECT_LE(static_cast<size_t>(shownNames), TheTextSetting().fontNames.size());
  EXPECT_GT(growing, 0);
  // An odd number of clicks on each opening: the voices are off, then on, then off ...
  EXPECT_EQ(TheTextSetting().IsVoiceEnabled(), kOpenings % 2 == 0);
}

}  // namespace
