// Platform modules: each module of the build opens and answers its table; a module that is not
// there, or that the loader refuses, answers null with a reason that names it, on every call, and
// says so once on standard error when its caller takes no reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/PlatformModule.h"

namespace os {
namespace {

TEST(PlatformModuleTest, EveryModuleOfTheBuildOpensAndAnswersItsTable) {
  for (const char* file : {"libkvr_ffmpeg.so", "libkvr_fluidsynth.so", "libkvr_sdl_audio.so",
                           "libkvr_sdl_joystick.so", "libkvr_pictures.so", "libkvr_vorbis.so"}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(PlatformModule::Locate(file).empty());
    PlatformModule module(file, "a test");
    std::string why;
    EXPECT_NE(module.Entry(&why), nullptr) << why;
    EXPECT_TRUE(why.empty());
  }
}

TEST(PlatformModuleTest, AMissingModuleAnswersNullWithItsNameEveryTime) {
  PlatformModule module("libkvr_not_built.so", "movies");
  testing::internal::CaptureStderr();
  std::string why;
  EXPECT_EQ(module.Entry(&why), nullptr);
  std::string again;
  EXPECT_EQ(module.Entry(&again), nullptr);
  // A caller that takes the reason reports it in its own words: nothing is printed here.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(why.find("libkvr_not_built.so"), std::string::npos) << why;
  EXPECT_EQ(again, why);
}

TEST(PlatformModuleTest, AMissingModuleWhoseCallerTakesNoReasonIsReportedOnce) {
  PlatformModule module("libkvr_not_built.so", "joysticks");
  std::string why;
  (void)module.Entry(&why);
  testing::internal::CaptureStderr();
  EXPECT_EQ(module.Entry(nullptr), nullptr);
  EXPECT_EQ(module.Entry(nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kvr: no joysticks: " + why + "\n");
}

TEST(PlatformModuleTest, AModuleThatCannotBeLoadedIsNamedWithTheLoadersReason) {
  // A file in the module folder that is no shared object stands in for a module whose libraries
  // are missing: the loader refuses it either way.
  const std::string name = "libkvr_damaged_test.so";
  const std::filesystem::path path = std::filesystem::path(KVR_MODULE_DIR) / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "not a shared object";
  PlatformModule module(name.c_str(), "a test");
  std::string why;
  EXPECT_EQ(module.Entry(&why), nullptr);
  std::filesystem::remove(path);
  EXPECT_EQ(why.rfind(path.string() + " cannot be opened: ", 0), 0u) << why;
}

}  // namespace
}  // namespace os
