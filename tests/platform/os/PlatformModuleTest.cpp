// Platform modules: each module of the build opens and answers its table; a module that is not
// there answers null with a reason that names it, on every call, and nothing crashes.
#include "platform/os/PlatformModule.h"

#include <gtest/gtest.h>

#include <string>

namespace os {
namespace {

TEST(PlatformModuleTest, EveryModuleOfTheBuildOpensAndAnswersItsTable) {
  for (const char* file : {"libkvr_ffmpeg.so", "libkvr_fluidsynth.so", "libkvr_sdl_audio.so",
                           "libkvr_sdl_joystick.so"}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(PlatformModule::Locate(file).empty());
    PlatformModule module(file, "a test");
    std::string why;
    EXPECT_NE(module.Entry(&why), nullptr) << why;
    EXPECT_TRUE(why.empty());
  }
}

TEST(PlatformModuleTest, AMissingModuleAnswersNullWithItsNameEveryTime) {
  PlatformModule module("libkvr_not_built.so", "a test");
  std::string why;
  EXPECT_EQ(module.Entry(&why), nullptr);
  EXPECT_NE(why.find("libkvr_not_built.so"), std::string::npos) << why;
  std::string again;
  EXPECT_EQ(module.Entry(&again), nullptr);
  EXPECT_EQ(again, why);
  EXPECT_EQ(module.Entry(nullptr), nullptr);
}

}  // namespace
}  // namespace os
