// The system-information and hardware tabs from fixed records, and the debug-folder pruning with
// injected creation times.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "engine/debugger/DebugFolderPruner.h"
#include "engine/debugger/DebuggerModel.h"
#include "engine/debugger/HardwareTab.h"
#include "engine/debugger/SystemInfoTab.h"
#include "engine/script/ScriptRuntime.h"
#include "platform/os/Clock.h"
#include "platform/os/CodePage.h"
#include "platform/video/RecordingDevice.h"
#include "platform/video/VideoTypes.h"
#include "tests/support/TempFolder.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The rows as the window shows them: the cells hold Shift-JIS.
Rows Decoded(const Rows& rows) {
  Rows out = rows;
  for (auto& row : out)
    for (std::string& cell : row) cell = os::Cp932ToUtf8Lossy(cell);
  return out;
}

TEST(HardwareTabTest, RowsFromAFixedCapabilityRecord) {
  HardwareRecord record;
  record.driver = "Mesa llvmpipe";
  record.deviceType = 1;
  record.fields = {{"TextureCaps", {{"Pow2", true}, {"SquareOnly", false}}, {}},
                   {"Textures", {}, {{"MaxTextureWidth", 8192}}}};
  record.modes = {{1024, 768, 60}};
  record.formats = {{"A8R8G8B8", true, true}, {"DXT1", false, true}};
  record.memory = {std::nullopt, 8ull << 30, 3ull << 30};  // above 2 GiB: no wrap
  const Rows expected = {
      {"Driver", "Mesa llvmpipe", ""},
      {"Memory", "", ""},
      {"", "TotalVideo", "取得できません"},
      {"", "FreeVideo", "取得できません"},
      {"", "FreeTexture", ""},
      {"", "TotalSystem", "8589934592"},
      {"", "FreeSystem", "3221225472"},
      {"DeviceType", "Hal", ""},
      {"TextureCaps", "", ""},
      {"", "Pow2", "true"},
      {"", "SquareOnly", "false"},
      {"Textures", "", ""},
      {"MaxTextureWidth", "8192", ""},
      {"DisplayMode", "", ""},
      {"", "1024x768", "60"},
      {"AdapterFormat", "", ""},
      {"", "A8R8G8B8", "RT = true  T = true"},
      {"", "DXT1", "RT = false T = true"},
  };
  EXPECT_EQ(Decoded(HardwareTab::FillHardwareTab(record)), expected);
  for (int32_t t : {0, 5}) EXPECT_EQ(HardwareTab::DeviceTypeText(t), "") << t;
  EXPECT_EQ(HardwareTab::DeviceTypeText(4), "NullRef");

  // Memory rows change in place.
  DebuggerModel model;
  model.SetHardware(record);
  const uint64_t before = model.Version(DebugTab::kHardware);
  model.ShowMemory(record.memory);
  EXPECT_EQ(model.Version(DebugTab::kHardware), before) << "unchanged figures are not drawn again";
  model.ShowMemory({uint64_t{1} << 20, 1, 2});
  const auto rows = model.Rows(DebugTab::kHardware);
  EXPECT_EQ(rows[4][2], "1048576");
  EXPECT_EQ(rows[6][2], "2");
  EXPECT_GT(HardwareTab::SystemMemory().totalSystem, 0u);
}

// The memory rows come from the source at most every 500 ms, whichever tab is shown; the
// other tabs' versions do not move with them.
TEST(HardwareTabTest, MemoryRowsRefreshAtMostEveryHalfSecondOnAnyTab) {
  os::ManualClock clock{2'000'000'000};
  os::SetCurrentClock(&clock);
  DebuggerModel model;
  HardwareRecord::Memory memory{std::nullopt, 100, 50};
  model.memorySource = [&memory] { return memory; };
  model.SetHardware({});
  const auto freeSystem = [&model] { return model.Rows(DebugTab::kHardware)[6][2]; };
  model.SelectTab(DebugTab::kRoute);
  const uint64_t messages = model.Version(DebugTab::kMessages);
  model.RefreshMemoryInfo();
  EXPECT_EQ(freeSystem(), "50");
  memory.freeSystem = 40;
  clock.AdvanceMilliseconds(499);
  model.RefreshMemoryInfo();
  EXPECT_EQ(freeSystem(), "50") << "within 500 ms";
  clock.AdvanceMilliseconds(1);
  model.RefreshMemoryInfo();
  EXPECT_EQ(freeSystem(), "40");
  EXPECT_EQ(model.Version(DebugTab::kMessages), messages);
  os::SetCurrentClock(nullptr);
}

// A device that names itself and takes the 32-bit formats as render targets and the 16-bit
// ones as textures only.
class NamedDevice : public video::RecordingDevice {
 public:
  NamedDevice() : RecordingDevice(16, 16) {}
  std::string Description() const override { return "Test renderer, 3.3 (Core Profile)"; }
  bool CheckDeviceFormat(video::Format format, uint32_t use) const override {
    const int bytes = video::BytesPerPixel(format);
    return bytes == 4 || (bytes == 2 && (use & video::usage::kRenderTarget) == 0);
  }
};

TEST(HardwareTabTest, TheDeviceRecordGivesItsDriverFlagsModesAndFormats) {
  video::DeviceCaps caps;
  caps.deviceType = video::DeviceType::kRef;
  caps.devCaps = video::devcaps::kHwTransformAndLight;
  caps.textureCaps = video::texcaps::kPow2;
  caps.maxTextureWidth = 4096;
  const NamedDevice device;
  const Rows rows =
      HardwareTab::FillHardwareTab(HardwareTab::RecordOf(&device, caps, {{1024, 768, 60}}));
  const auto has = [&](std::vector<std::string> row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  };
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Driver", "Test renderer, 3.3 (Core Profile)", ""}));
  EXPECT_TRUE(has({"DeviceType", "Ref", ""}));
  EXPECT_TRUE(has({"", "HwTransFormAndLight", "true"}));
  EXPECT_TRUE(has({"", "Pow2", "true"}));
  EXPECT_TRUE(has({"", "SquareOnly", "false"}));
  EXPECT_TRUE(has({"MaxTextureWidth", "4096", ""}));
  // The display mode, then all 28 formats in the tab's order, as the device answers for them.
  const auto modes =
      std::find(rows.begin(), rows.end(), std::vector<std::string>{"DisplayMode", "", ""});
  ASSERT_NE(modes, rows.end());
  EXPECT_EQ(modes[1], (std::vector<std::string>{"", "1024x768", "60"}));
  EXPECT_EQ(modes[2], (std::vector<std::string>{"AdapterFormat", "", ""}));
  ASSERT_EQ(rows.end() - (modes + 3), 28);
  const std::map<std::string, std::string> expected = {{"R8G8B8", "RT = false T = false"},
                                                       {"A8R8G8B8", "RT = true  T = true"},
                                                       {"R5G6B5", "RT = false T = true"},
                                                       {"A8", "RT = false T = false"},
                                                       {"DXT5", "RT = false T = false"}};
  for (size_t i = 0; i < 28; ++i) {
    const std::vector<std::string>& row = modes[3 + static_cast<std::ptrdiff_t>(i)];
    EXPECT_EQ(row[1], HardwareTab::kTextureFormats[i].name);
    if (const auto it = expected.find(row[1]); it != expected.end()) {
      EXPECT_EQ(row[2], it->second) << row[1];
    }
  }

  // Without a device: the headings only.
  const Rows bare = HardwareTab::FillHardwareTab(HardwareTab::RecordOf(nullptr, caps, {{1, 1, 1}}));
  EXPECT_EQ(bare[0], (std::vector<std::string>{"Driver", "", ""}));
  EXPECT_EQ(bare[bare.size() - 2], (std::vector<std::string>{"DisplayMode", "", ""}));
  EXPECT_EQ(bare.back(), (std::vector<std::string>{"AdapterFormat", "", ""}));
}

TEST(SystemInfoTabTest, RowsRefreshOnlyOnTheirTabAtMostEveryHalfSecond) {
  os::ManualClock clock{1'000'000'000};
  os::SetCurrentClock(&clock);
  DebuggerModel model;
  SystemInfoValues values;
  values.backlogSize = 12;
  model.systemInfoSource = [&values] { return values; };
  const Rows initial = model.Rows(DebugTab::kSystemInfo);
  ASSERT_EQ(initial.size(), 11u);
  EXPECT_EQ(initial[9], (std::vector<std::string>{"BackLog Limit", "-1"}));

  model.RefreshSystemInfo(false);
  EXPECT_EQ(model.Rows(DebugTab::kSystemInfo), initial) << "another tab is shown";
  model.SelectTab(DebugTab::kSystemInfo);
  clock.AdvanceMilliseconds(500);
  model.RefreshSystemInfo(false);
  EXPECT_EQ(model.Rows(DebugTab::kSystemInfo)[8][1], "12");
  values.backlogSize = 13;
  clock.AdvanceMilliseconds(499);
  model.RefreshSystemInfo(false);
  EXPECT_EQ(model.Rows(DebugTab::kSystemInfo)[8][1], "12") << "within 500 ms";
  clock.AdvanceMilliseconds(1);
  model.RefreshSystemInfo(false);
  EXPECT_EQ(model.Rows(DebugTab::kSystemInfo)[8][1], "13");

  values = {true, false, true, false, true, true, false, 0, 50, true};
  model.RefreshSystemInfo(true);
  const Rows expected = {{"SystemLock", "true"}, {"SystemProcess", "false"},
                         {"Close", "true"},      {"ButtonMessage", ""},
                         {"Menu", "false"},      {"Popup", "true"},
                         {"Voice", "有効"},      {"BackLog Voice", "無効"},
                         {"BackLog Size", "0"},  {"BackLog Limit", "50"},
                         {"MMX", "有効"}};
  EXPECT_EQ(Decoded(model.Rows(DebugTab::kSystemInfo)), expected);
  os::SetCurrentClock(nullptr);
}

class PruneTest : public ::testing::Test {
 protected:
  void Make(const std::string& name, int64_t time) {
    std::ofstream(folder / name) << "report";
    times[name] = time;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(folder / name); }
  size_t Prune() {
    return DebugFolderPruner::PruneDebugFolder(
        folder.Path(), [this](const std::filesystem::path& p) -> std::optional<int64_t> {
          auto it = times.find(p.filename().string());
          if (it == times.end()) return std::nullopt;
          return it->second;
        });
  }
  TempFolder folder;
  std::map<std::string, int64_t> times;
};

TEST_F(PruneTest, KeepsTheTwentyNewestReports) {
  // 25 reports made in reverse name order: the five oldest by time are r24 ... r20.
  for (int i = 0; i < 25; ++i) Make("r" + std::to_string(i) + (i % 2 ? ".HTM" : ".htm"), 100 - i);
  Make("hardware.htm", 0);
  Make("HARDWARE.HTM", 1);
  Make("notes.txt", 0);
  Make("old.html", 0);
  std::filesystem::create_directory(std::filesystem::path(folder.Path()) / "sub.htm");
  EXPECT_EQ(Prune(), 5u);
  for (int i = 0; i < 25; ++i) {
    const std::string name = "r" + std::to_string(i) + (i % 2 ? ".HTM" : ".htm");
    EXPECT_EQ(Exists(name), i < 20) << name;
  }
  for (const char* kept : {"hardware.htm", "HARDWARE.HTM", "notes.txt", "old.html", "sub.htm"})
    EXPECT_TRUE(Exists(kept)) << kept;
  EXPECT_EQ(Prune(), 0u) << "twenty left: nothing more";
}

TEST_F(PruneTest, FewReportsOrNoFolderDeleteNothing) {
  for (int i = 0; i < 20; ++i) Make("r" + std::to_string(i) + ".htm", i);
  EXPECT_EQ(Prune(), 0u);
  EXPECT_EQ(DebugFolderPruner::PruneDebugFolder(std::filesystem::path(folder.Path()) / "none"), 0u);
  // The real clock source answers for a file that exists.
  EXPECT_TRUE(DebugFolderPruner::CreationTime(folder / "r0.htm"));
  EXPECT_FALSE(DebugFolderPruner::CreationTime(folder / "missing.htm"));
}

}  // namespace
