// Platform modules: each module of the build opens and answers its table; a module that is not
// there answers null with a reason that names it, on every call, and nothing crashes.
#include "platform/os/PlatformModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

TEST(PlatformModuleTest, AMissingModuleAnswersNullWithItsNameEveryTimeAndSaysSoOnce) {
  PlatformModule module("libkvr_not_built.so", "movies");
  testing::internal::CaptureStderr();
  std::string why;
  EXPECT_EQ(module.Entry(&why), nullptr);
  std::string again;
  EXPECT_EQ(module.Entry(&again), nullptr);
  EXPECT_EQ(module.Entry(nullptr), nullptr);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(why.find("libkvr_not_built.so"), std::string::npos) << why;
  EXPECT_EQ(again, why);
  // One line that says which service goes without and why.
  EXPECT_EQ(printed, "kvr: no movies: " + why + "\n");
}

TEST(PlatformModuleTest, AModuleThatCannotBeLoadedIsNamedWithTheLoadersReason) {
  // A file in the module folder that is no shared object stands in for a module whose libraries
  // are missing: the loader refuses it either way.
  const std::string name = "libkvr_damaged_test.so";
  const std::filesystem::path path = std::filesystem::path(KVR_MODULE_DIR) / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "not a shared object";
  PlatformModule module(name.c_str(), "a test");
  testing::internal::CaptureStderr();
  std::string why;
  EXPECT_EQ(module.Entry(&why), nullptr);
  (void)testing::internal::GetCapturedStderr();
  std::filesystem::remove(path);
  EXPECT_EQ(why.rfind(path.string() + " cannot be opened: ", 0), 0u) << why;
}

}  // namespace
}  // namespace os
