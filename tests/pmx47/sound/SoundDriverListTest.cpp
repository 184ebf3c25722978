// The sound driver list: which playback devices it lists, what its probe finds, which driver it
// chooses, the probe cache file, and the sound device made on a driver of the list.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/audio/MixerDevice.h"
#include "platform/audio/PlaybackDevices.h"
#include "pmx47/sound/DSound.h"
#include "pmx47/sound/SoundDriverList.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"

namespace {

// Playback devices as a test lists them, each opening or not, each playing its own format (none:
// the device does not tell it).
class ListedDevices final : public audio::PlaybackDevices {
 public:
  std::string Driver() override { return "listed"; }
  std::vector<Device> List() override { return devices; }
  bool CanOpen(const std::string& name) override { return opens[name]; }
  std::optional<audio::PlaybackFormat> Format(const std::string& name) override {
    return formats[name];
  }

  std::vector<Device> devices = {{"", "Default"}, {"card-a", "Card A"}, {"card-b", "Card B"}};
  std::map<std::string, bool> opens = {{"", true}, {"card-a", true}, {"card-b", true}};
  std::map<std::string, std::optional<audio::PlaybackFormat>> formats = {
      {"", audio::PlaybackFormat{2, 16}},
      {"card-a", audio::PlaybackFormat{2, 16}},
      {"card-b", audio::PlaybackFormat{2, 16}}};
};

TEST(SoundDriverListTest, ListsTheDevicesThatOpenDefaultFirstAndProbesThem) {
  ListedDevices devices;
  devices.opens["card-a"] = false;
  SoundDriverList list;
  list.Enumerate(devices);
  ASSERT_EQ(list.Drivers().size(), 2u);
  const SoundDeviceInfo& first = list.Drivers()[0];
  EXPECT_TRUE(first.IsDefault());
  EXPECT_EQ(first.description, "Default");
  EXPECT_EQ(first.module, "listed");
  EXPECT_TRUE(first.usable);
  // A 16-bit stereo device takes every primary format, and the mixer mixes every secondary one:
  // all eight format flags.
  EXPECT_EQ(first.capabilityCount, 8);
  EXPECT_EQ(first.caps.flags & audio::DeviceCaps::kFormatFlags, audio::DeviceCaps::kFormatFlags);
  const SoundDeviceInfo& second = list.Drivers()[1];
  EXPECT_EQ(second.description, "Card B");
  EXPECT_EQ(second.guid, SoundDeviceInfo::GuidOf("card-b"));
  EXPECT_FALSE(second.IsDefault());
  EXPECT_NE(second.guid, SoundDeviceInfo::GuidOf("card-a"));
  // Equal counts: the earlier driver is chosen.
  ASSERT_NE(list.Chosen(), nullptr);
  EXPECT_TRUE(list.Chosen()->IsDefault());
}

// Each driver's caps are its own device's: the primary formats follow what the device plays
// (fewer channels or bits it widens, more it does not take), the secondary ones are all mixed in
// software. The driver with the most format flags is chosen; a device that does not tell its
// format is not listed.
TEST(SoundDriverListTest, EachDriverReportsTheFormatsOfItsOwnDevice) {
  using Caps = audio::DeviceCaps;
  constexpr uint32_t kSecondary =
      Caps::kSecondaryMono | Caps::kSecondaryStereo | Caps::kSecondary8Bit | Caps::kSecondary16Bit;
  const struct Row {
    const char* name;
    std::optional<audio::PlaybackFormat> played;
    uint32_t primary;  // its primary format flags; the row's driver is not listed when 0
    int32_t count;
  } rows[] = {
      {"", audio::PlaybackFormat{1, 8}, Caps::kPrimaryMono | Caps::kPrimary8Bit, 6},
      {"mono-16", audio::PlaybackFormat{1, 16},
       Caps::kPrimaryMono | Caps::kPrimary8Bit | Caps::kPrimary16Bit, 7},
      {"surround-float", audio::PlaybackFormat{6, 32}, Caps::kPrimaryFormatFlags, 8},
      {"stereo-8", audio::PlaybackFormat{2, 8},
       Caps::kPrimaryMono | Caps::kPrimaryStereo | Caps::kPrimary8Bit, 7},
      {"silent", std::nullopt, 0, 0},
  };
  ListedDevices devices;
  devices.devices.clear();
  for (const Row& row : rows) {
    devices.devices.push_back({row.name, row.name});
    devices.opens[row.name] = true;
    devices.formats[row.name] = row.played;
  }
  SoundDriverList list;
  list.Enumerate(devices);
  ASSERT_EQ(list.Drivers().size(), std::size(rows) - 1);
  for (size_t i = 0; i < list.Drivers().size(); ++i) {
    const SoundDeviceInfo& driver = list.Drivers()[i];
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(driver.guid, SoundDeviceInfo::GuidOf(rows[i].name));
    EXPECT_EQ(driver.caps.flags & Caps::kFormatFlags, rows[i].primary | kSecondary);
    EXPECT_EQ(driver.capabilityCount, rows[i].count);
    EXPECT_TRUE(driver.usable);
  }
  ASSERT_NE(list.Chosen(), nullptr);
  EXPECT_EQ(list.Chosen()->description, "surround-float");
}

TEST(SoundDriverListTest, AProbeThatFailsLeavesTheDriverListedButUnusable) {
  ListedDevices devices;
  struct Row {
    const char* what;
    std::function<void(audio::MixerDevice&)> refuse;
    bool usable;
  };
  const std::vector<Row> rows = {
      {"exclusive level refused", [](audio::MixerDevice& d) { d.refusedLevels = 1u << 3; }, true},
      {"every level refused",
       [](audio::MixerDevice& d) { d.refusedLevels = (1u << 1) | (1u << 2) | (1u << 3); }, false},
      {"primary buffers refused",
       [](audio::MixerDevice& d) {
         d.refuseBuffer = [](uint32_t flags) { return (flags & audio::kPrimaryBuffer) != 0; };
       },
       false},
      {"the secondary buffer refused",
       [](audio::MixerDevice& d) {
         d.refuseBuffer = [](uint32_t flags) { return (flags & audio::kPrimaryBuffer) == 0; };
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SoundDriverList list;
    list.deviceSetup = row.refuse;
    list.Enumerate(devices);
    ASSERT_EQ(list.Drivers().size(), 3u);
    for (const SoundDeviceInfo& driver : list.Drivers()) EXPECT_EQ(driver.usable, row.usable);
    EXPECT_EQ(list.Chosen() != nullptr, row.usable);
  }
}

TEST(SoundDriverListTest, TheProbeCacheHoldsTheChosenDriverAfterItsTag) {
  TempFolder folder;
  ListedDevices devices;
  devices.opens[""] = false;
  SoundDriverList list;
  list.Enumerate(devices);
  ASSERT_NE(list.Chosen(), nullptr);
  const SoundDeviceInfo chosen = *list.Chosen();
  EXPECT_EQ(chosen.description, "Card A");
  const std::string path = folder / "probe.dat";
  ASSERT_TRUE(SoundDriverList::WriteCache(path, chosen));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kvr::tools::HostFiles::Read(path, &bytes));
  ASSERT_GT(bytes.size(), 16u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "DSPREINFO01_____");
  const std::optional<SoundDeviceInfo> read = SoundDriverList::ReadCache(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, chosen);
  // Damaged caches are refused, never read past their end.
  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> otherTag = bytes;
  otherTag[9] = '2';
  std::vector<uint8_t> longName = bytes;
  longName[16 + 16 + 96 + 3] = 0x7F;  // the description's length
  for (const Damage& damage : std::vector<Damage>{
           {"another tag", otherTag},
           {"cut in its record", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)},
           {"only the tag", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16)},
           {"a name longer than the file", longName},
           {"empty", {}}}) {
    SCOPED_TRACE(damage.what);
    ASSERT_TRUE(kvr::tools::HostFiles::Write(path, damage.bytes));
    EXPECT_FALSE(SoundDriverList::ReadCache(path).has_value());
  }
  EXPECT_FALSE(SoundDriverList::ReadCache(folder / "missing.dat").has_value());
}

// The sound device made on a driver of the list plays on that driver's device; a driver whose
// device is gone, or that does not open, leaves code 2 and the device plays on the default one.
TEST(SoundDriverListTest, TheSoundDeviceIsMadeOnADriverOfTheList) {
  ListedDevices devices;
  SoundDriverList list;
  list.Enumerate(devices);
  ASSERT_EQ(list.Drivers().size(), 3u);
  DSound dsound;
  dsound.playbackDevices = &devices;
  ASSERT_TRUE(dsound.Create(0, DSound::kCreateSoftware, &list.Drivers()[2]));
  EXPECT_EQ(dsound.OutputDeviceName(), "card-b");
  EXPECT_EQ(dsound.error.GetCode(), 0);
  ASSERT_TRUE(dsound.Create(0, DSound::kCreateSoftware, &list.Drivers()[0]));
  EXPECT_EQ(dsound.OutputDeviceName(), "");
  EXPECT_EQ(dsound.error.GetCode(), 0);
  devices.opens["card-b"] = false;
  SoundDeviceInfo gone = list.Drivers()[1];
  gone.guid = SoundDeviceInfo::GuidOf("unplugged");
  for (const SoundDeviceInfo* driver :
       {&list.Drivers()[2], static_cast<const SoundDeviceInfo*>(&gone)}) {
    SCOPED_TRACE(driver->description);
    ASSERT_TRUE(dsound.Create(0, DSound::kCreateSoftware, driver));
    EXPECT_EQ(dsound.error.GetCode(), ErrorCode::kCreateFailed);
    EXPECT_EQ(dsound.OutputDeviceName(), "");
    EXPECT_TRUE(dsound.IsCreated());
  }
  ASSERT_TRUE(dsound.Create(0, DSound::kCreateSoftware));
  EXPECT_EQ(dsound.error.GetCode(), 0);
}

}  // namespace
