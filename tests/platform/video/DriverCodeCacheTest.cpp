// The record of what the OpenGL driver's disk cache holds of the engine's first frames: a start
// draws them ahead once a run of the same program on the same driver drew them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/video/DriverCodeCache.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"

namespace video {
namespace {

constexpr const char* kDriver = "llvmpipe (LLVM 15.0.6, 256 bits), 4.5 (Core Profile) Mesa 22.3.6";

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DriverCodeCacheTest, TheFirstFramesAreHeldOnceARunOfThisProgramOnThisDriverDrewThem) {
  TempFolder folder;
  // In a folder that does not exist yet, as on a player's first run.
  const std::string path = folder / "kvr/driver-code";
  const DriverCodeCache record(kDriver, path);
  EXPECT_FALSE(record.HoldsFirstFrames());
  ASSERT_TRUE(record.NoteFirstFramesDrawn());
  EXPECT_TRUE(record.HoldsFirstFrames());
  EXPECT_TRUE(DriverCodeCache(kDriver, path).HoldsFirstFrames()) << "read by the next start";
  const std::string written = Contents(path);
  EXPECT_NE(written.find(kDriver), std::string::npos) << written;

  const DriverCodeCache otherDriver("llvmpipe (LLVM 15.0.6, 128 bits), 4.5 Mesa 22.3.6", path);
  EXPECT_FALSE(otherDriver.HoldsFirstFrames());
  // What another build of the program noted: the same driver, another program file.
  std::string otherBuild = written;
  otherBuild.replace(otherBuild.size() - 3, 2, "99");
  std::ofstream(path, std::ios::trunc) << otherBuild;
  EXPECT_FALSE(record.HoldsFirstFrames());

  struct Damage {
    const char* name;
    std::string text;
  };
  const std::vector<Damage> damages = {
      {"empty", ""},
      {"cut short", written.substr(0, written.size() - 3)},
      {"the line end missing", written.substr(0, written.size() - 1)},
      {"more after the record", written + "x"},
      {"far bigger", written + std::string(8192, 'x')},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::ofstream(path, std::ios::trunc) << damage.text;
    EXPECT_FALSE(record.HoldsFirstFrames());
  }
  // A driver that does not say its name is never recorded.
  const DriverCodeCache unnamed("", folder / "unnamed");
  EXPECT_FALSE(unnamed.NoteFirstFramesDrawn());
  EXPECT_FALSE(unnamed.HoldsFirstFrames());
  EXPECT_FALSE(std::filesystem::exists(folder / "unnamed"));
}

TEST(DriverCodeCacheTest, ALinkPutAtTheRecordIsNeitherReadNorWrittenThrough) {
  TempFolder folder;
  const std::string elsewhere = folder / "elsewhere";
  ASSERT_TRUE(DriverCodeCache(kDriver, elsewhere).NoteFirstFramesDrawn());
  const std::string link = folder / "driver-code";
  ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
  const DriverCodeCache record(kDriver, link);
  EXPECT_FALSE(record.HoldsFirstFrames());
  std::ofstream(elsewhere, std::ios::trunc) << "kept";
  EXPECT_FALSE(record.NoteFirstFramesDrawn());
  EXPECT_EQ(Contents(elsewhere), "kept") << "written through the link";
}

TEST(DriverCodeCacheTest, TheDriverKeepsCodeUnlessTheUserTurnedItsCacheOff) {
  struct Case {
    const char* shaderCacheDisable;
    const char* glslCacheDisable;
    bool keeps;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, true}, {"true", nullptr, false}, {"1", nullptr, false},
      {"yes", nullptr, false},  {"on", nullptr, false},   {"false", nullptr, true},
      {"0", nullptr, true},     {"no", nullptr, true},    {"n", nullptr, true},
      {nullptr, "true", false}, {"false", "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shaderCacheDisable ? c.shaderCacheDisable : "(unset)") + " / " +
                 (c.glslCacheDisable ? c.glslCacheDisable : "(unset)"));
    const ScopedVariable shader("MESA_SHADER_CACHE_DISABLE", c.shaderCacheDisable);
    const ScopedVariable glsl("MESA_GLSL_CACHE_DISABLE", c.glslCacheDisable);
    EXPECT_EQ(DriverCodeCache::DriverKeepsCode(), c.keeps);
  }
}

}  // namespace
}  // namespace video
