#include <gtest/gtest.h>

#include "engine/text/SkipMap.h"
#include "tools/ConfigText.h"
#include "tools/GameFileConfig.h"
#include "tools/StartupFileConfig.h"

namespace kvr::tools {
namespace {

TEST(GameFileConfigTest, StartupFileFromText) {
  ConfigText config;
  std::string why;
  ASSERT_TRUE(
      config.Parse("version = 1  # comment\n"
                   "scripts = init | | | | | start\n"
                   "game-info = | 題名 |\n"
                   "speeds = 80|64|48|32|16|5\n"
                   "key-defaults = 13:0 | 27:14\n"
                   "voice = a | a.pak | ao\n"
                   "voice = b\n",
                   why))
      << why;
  StartupFile file;
  ASSERT_TRUE(StartupFileFromConfig(config, file, why)) << why;
  EXPECT_EQ(file.version, 1);
  EXPECT_EQ(StartupFile::Entry(file.scripts, StartupFile::kStartScript), "start");
  EXPECT_EQ(file.gameInfo[1], "\x91\xe8\x96\xbc");  // Shift-JIS
  EXPECT_EQ(file.speeds.back(), 5);
  ASSERT_EQ(file.keyDefaults.size(), 2u);
  EXPECT_EQ(file.keyDefaults[1].joystickIndex, 14);
  ASSERT_EQ(file.voices.size(), 2u);
  EXPECT_EQ(file.voices[1].archive, "");
}

TEST(GameFileConfigTest, ErrorsNameTheKey) {
  const struct {
    const char* text;
    const char* key;
  } cases[] = {
      {"version = two\n", "version"},
      {"key-defaults = 13\n", "key-defaults"},
      {"speeds = 1 | x\n", "speeds"},
  };
  for (const auto& c : cases) {
    ConfigText config;
    std::string why;
    ASSERT_TRUE(config.Parse(c.text, why));
    StartupFile file;
    EXPECT_FALSE(StartupFileFromConfig(config, file, why)) << c.text;
    EXPECT_EQ(why.rfind(c.key, 0), 0u) << why;
  }
  ConfigText config;
  std::string why;
  EXPECT_FALSE(config.Parse("no equals sign\n", why));
  EXPECT_NE(why.find("line 1"), std::string::npos);
}

TEST(GameFileConfigTest, GlobalDataAndSkipMapFromText) {
  ConfigText config;
  std::string why;
  ASSERT_TRUE(
      config.Parse("debug = 1\nnames = 太郎 | 花子\npreload = a | b.spt\n"
                   "entry = Start | start.kvs | 5, 6 , 9\nentry = op | op.kvs |\n",
                   why));
  GlobalDataImage image;
  ASSERT_TRUE(GlobalDataFromConfig(config, image, why)) << why;
  EXPECT_EQ(image.debugMode, 1);
  EXPECT_EQ(image.characterNames.size(), 2u);
  EXPECT_EQ(image.preloadScripts[1], "b.spt");
  SkipMap map;
  ASSERT_TRUE(SkipMapFromConfig(config, map, why)) << why;
  ASSERT_EQ(map.entries.size(), 2u);
  EXPECT_EQ(map.entries[0].lines.size(), 3u);
  EXPECT_EQ(map.entries[0].lines[2].line, 9);
  EXPECT_TRUE(map.entries[1].lines.empty());
  ConfigText bad;
  ASSERT_TRUE(bad.Parse("entry = s | s | 5, x\n", why));
  EXPECT_FALSE(SkipMapFromConfig(bad, map, why));
}

}  // namespace
}  // namespace kvr::tools
