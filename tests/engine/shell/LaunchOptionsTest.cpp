/*
 * Checks how command-line arguments become launch options: one full command line, the defaults of
 * an empty one, both spellings of the help switch, and a table of argument lists that must be
 * refused with a reason.
 */
#include <gtest/gtest.h>

#include "engine/shell/LaunchOptions.h"

namespace {

TEST(LaunchOptionsTest, ParsesTheCommandLine) {
  LaunchOptions options;
  std::string why;
  ASSERT_TRUE(options.Parse(
      {"game", "--headless", "--answer", "no", "--box", "retry:Error", "--box", "none", "--frames",
       "30", "--time-limit", "2000", "--dump-frames", "out", "--verbose", "--input", "play.txt",
       "--dialog", "ok:3", "--dialog", "cancel"},
      why))
      << why;
  EXPECT_EQ(options.gameFolder, "game");
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.boxAnswer, "no");
  // Repeated switches add up in the order given, so "retry:Error" stays ahead of "none"; the
  // dialog answers below behave the same way.
  EXPECT_EQ(options.boxRules, (std::vector<std::string>{"retry:Error", "none"}));
  EXPECT_EQ(options.frameLimit, 30);
  EXPECT_EQ(options.timeLimitMs, 2000);
  EXPECT_EQ(options.frameDumpFolder, "out");
  EXPECT_TRUE(options.verbose);
  EXPECT_EQ(options.inputFile, "play.txt");
  EXPECT_EQ(options.dialogAnswers, (std::vector<std::string>{"ok:3", "cancel"}));
  EXPECT_FALSE(options.help);

  LaunchOptions defaults;
  ASSERT_TRUE(defaults.Parse({}, why));
  EXPECT_EQ(defaults.gameFolder, ".");
  EXPECT_FALSE(defaults.headless);
  EXPECT_FALSE(defaults.verbose);

  for (const char* help : {"--help", "-h"}) {
    LaunchOptions asked;
    ASSERT_TRUE(asked.Parse({help}, why)) << why;
    EXPECT_TRUE(asked.help);
  }
}

TEST(LaunchOptionsTest, RefusesBadArguments) {
  // The rows cover values outside the accepted set, a negative and a non-numeric number, switches
  // with their value missing, a second game folder and an unknown switch.
  const std::vector<std::vector<std::string>> bad = {
      {"--answer", "maybe"}, {"--frames", "-1"}, {"--frames", "x"}, {"--box", "maybe:Error"},
      {"--time-limit"},      {"a", "b"},         {"--unknown"},     {"--box"},
      {"--input"},           {"--dialog", "maybe"},
  };
  for (const auto& args : bad) {
    LaunchOptions options;
    // A fresh string for each row keeps an earlier row's reason from hiding a missing one.
    std::string why;
    EXPECT_FALSE(options.Parse(args, why)) << args[0];
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
