// The voice channels: finding numbered and named voices, loading them, the missing buffer.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/text/VoiceSetting.h"
#include "platform/os/CodePage.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/sound/DSound.h"
#include "pmx47/sound/Sound.h"
#include "pmx47/sound/VolumeLevels.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tools/HostFiles.h"
#include "tools/PackWriter.h"
#include "tools/SoundFiles.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own small voice tree: plain files for characters 0 and 1, an archive for
// character 2, and `sources` describing where they are. The files differ in which extension
// exists, and the lookup tests depend on exactly that.
class VoiceSettingTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    const std::string root = folder.string();
    const std::vector<uint8_t> wave =
        kvr::tools::SoundFiles::Wave16(22050, 1, std::vector<int16_t>(2205, 1000));
    // The file name is the voice number padded to `numberDigits`, so number 12 with four digits
    // becomes 0012.
    Write("voices/c0/0012.wav", wave);
    // Only found by name: never loaded.
    Write("voices/c1/0012.ogg", wave);
    Write("voices/named.wav", wave);
    kvr::tools::PackWriter pack;
    // The archive holds number 12 only as .ogg, so a lookup that starts with .wav has to fall back
    // inside the archive too.
    ASSERT_TRUE(pack.Add("0012.ogg", wave));
    ASSERT_TRUE(pack.Add("inside.wav", wave));
    ASSERT_TRUE(pack.Write(root + "/voices/c2.pak"));
    system.dataFolders.programFolder = root;
    sources.system = &system;
    sources.voiceFolder = root + "/voices";
    // Characters 0 and 1 have plain files, character 2 an archive.
    sources.prefixes = {root + "/voices/c0", root + "/voices/c1", ""};
    // Both lists are indexed by character and must stay in step. With three entries, character 3
    // is the first one out of range.
    sources.archives = {"", "", root + "/voices/c2.pak"};
    sources.numberDigits = 4;
  }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories((folder / name).parent_path());
    ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / name).string(), bytes));
  }
  std::string At(const std::string& name) const { return (folder / name).string(); }

  VoiceSetting Channel() {
    VoiceSetting channel;
    channel.Attach(&sound, life);
    return channel;
  }

  GameSystem system;
  VoiceSources sources;
  Sound sound;
  // Stands for the lifetime of `sound`. A channel does not keep it alive: once the last owner
  // resets it, the channel reports no attached sound.
  std::shared_ptr<char> life = std::make_shared<char>();
};

// One channel serves all the cases, so their order matters: the extension found by one case is the
// first one tried by the next.
TEST_F(VoiceSettingTest, NumberedVoicesTryTheOtherExtensionAndRememberIt) {
  VoiceSetting channel = Channel();
  struct Case {
    int32_t character;
    int32_t number;
    bool found;
    std::string path;
    std::string archive;
    const char* extensionAfter;
  };
  const Case cases[] = {
      {0, 12, true, At("voices/c0/0012.wav"), "", ".wav"},
      // Only the .ogg file: found, and .ogg is tried first from now on.
      {1, 12, true, At("voices/c1/0012.ogg"), "", ".ogg"},
      {0, 12, true, At("voices/c0/0012.wav"), "", ".wav"},
      // An archive holds its character's files by name; the .wav entry is missing.
      {2, 12, true, "0012.ogg", At("voices/c2.pak"), ".ogg"},
      // A character the lists do not hold, and a line without a number, have no voice.
      {3, 12, false, "", "", ".ogg"},
      {-1, 12, false, "", "", ".ogg"},
      {0, -1, false, "", "", ".ogg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.character) + ":" + std::to_string(c.number));
    channel.CopyInfo(VoiceInfo{"", "", c.number, c.character, 0, 0});
    EXPECT_EQ(channel.Resolve(sources), c.found);
    // Failed cases give no path, and what the channel then holds in its path is not checked.
    if (!c.path.empty()) {
      EXPECT_EQ(channel.path, c.path);
      EXPECT_EQ(channel.archivePath, c.archive);
    }
    EXPECT_EQ(channel.extension, c.extensionAfter);
  }
  // A voice that is not found is an ordinary result and leaves no row in the debugger.
  EXPECT_TRUE(debugger.rows.empty());
}

TEST_F(VoiceSettingTest, NamedVoicesArePlainFilesOrArchiveEntries) {
  VoiceSetting channel = Channel();
  // Number and character are both -1, so only the names can find the voice. The archive name is
  // taken relative to `voiceFolder`, while the entry name stays as given.
  channel.CopyInfo(VoiceInfo{"inside.wav", "c2.pak", -1, -1, 0, 0});
  EXPECT_TRUE(channel.Resolve(sources));
  EXPECT_EQ(channel.path, "inside.wav");
  EXPECT_EQ(channel.archivePath, At("voices/c2.pak"));
  // A plain voice right after an archived one keeps nothing of the archive.
  channel.CopyInfo(VoiceInfo{"named.wav", "", -1, -1, 0, 0});
  EXPECT_TRUE(channel.Resolve(sources));
  EXPECT_EQ(channel.path, At("voices/named.wav"));
  EXPECT_EQ(channel.archivePath, "");
  channel.CopyInfo(VoiceInfo{"missing.wav", "", -1, -1, 0, 0});
  EXPECT_FALSE(channel.Resolve(sources));
}

TEST_F(VoiceSettingTest, NumberDigitsAreBoundedAndPartsCountOn) {
  VoiceSetting channel = Channel();
  // A width of 1000 is cut to ten digits, so 7 becomes 0000000007. No such file exists, but the
  // failed lookup still leaves the name it built in `path`.
  sources.numberDigits = 1000;
  channel.CopyInfo(VoiceInfo{"", "", 7, 0, 0, 0});
  EXPECT_FALSE(channel.Resolve(sources));
  EXPECT_EQ(channel.path, At("voices/c0/0000000007.ogg"));
  sources.numberDigits = 4;
  channel.CopyInfo(VoiceInfo{"", "", 11, 0, 0, 0});
  // Counting on from 11 after the info was copied gives 12, and the next lookup builds 0012 from
  // it, which exists.
  ++channel.fileNumber;
  EXPECT_TRUE(channel.Resolve(sources));
}

TEST_F(VoiceSettingTest, WithoutASoundNothingLoadsAndTheDebuggerIsToldOnce) {
  VoiceSetting channel;
  // Character 0 has a file for number 12, so the missing sound is the only reason for both calls
  // to fail.
  channel.CopyInfo(VoiceInfo{"", "", 12, 0, 0, 0});
  EXPECT_FALSE(channel.Resolve(sources));
  EXPECT_FALSE(channel.Load(sources));
  ASSERT_EQ(debugger.rows.size(), 1u);
  EXPECT_EQ(debugger.rows[0].name, ".\\TextSetting");
  EXPECT_EQ(debugger.rows[0].line, 115);
  EXPECT_EQ(debugger.rows[0].text,
            os::Utf8ToCp932Lossy("ボイスバッファがアタッチされていません。"));
  // A sound that was attached and then destroyed is no sound.
  auto gone = std::make_shared<char>();
  VoiceSetting dropped;
  dropped.Attach(&sound, gone);
  gone.reset();
  EXPECT_EQ(dropped.AttachedSound(), nullptr);
}

TEST_F(VoiceSettingTest, LoadedVoicesPlayAtTheVoiceLevelAndStopWhenTurnedOff) {
  DSound dsound;
  ASSERT_TRUE(dsound.Create(0, DSound::kCreateSoftware));
  DeviceLoaders loaders;
  loaders.sounds = &dsound;
  system.SetDeviceLoaders(loaders);
  // Set before the load, because the sound is expected to have this volume right after loading,
  // with no further mixer call.
  TheVolumeLevels().voice = 100;
  VoiceSetting channel = Channel();
  channel.CopyInfo(VoiceInfo{"", "", 12, 0, 0, 0});
  ASSERT_TRUE(channel.Load(sources));
  EXPECT_TRUE(sound.HasBuffer());
  EXPECT_EQ(sound.GetVolume(), 100);
  ASSERT_TRUE(sound.Play(false));
  EXPECT_TRUE(sound.IsPlaying());
  channel.SetEnabled(false);
  EXPECT_FALSE(sound.IsPlaying());
  EXPECT_FALSE(channel.IsEnabled());
  // The levels are shared beyond this test, so the voice level is set back to 127. The sound then
  // lets go of its buffer before the device that made it is released.
  TheVolumeLevels().voice = 127;
  sound.Release();
  dsound.Release();
}

}  // namespace
