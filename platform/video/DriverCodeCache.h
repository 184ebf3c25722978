#pragma once

#include <filesystem>
#include <string>

namespace video {

// What this engine knows of the OpenGL driver's own cache of compiled code on disk: whether it
// holds the code of the engine's first frames (a picture, then the glyphs of a text). A software
// driver generates that code at the first draw of each state on a context, tens of milliseconds
// each, unless its disk cache has it from an earlier run. The record is one small file in the
// user's cache folder for each engine program; anything else read there (another driver, another
// build of the program, a damaged file) counts as nothing known.
class DriverCodeCache {
 public:
  // `deviceDescription` names the driver (its renderer and version, as the device says).
  explicit DriverCodeCache(const std::string& deviceDescription);
  // The record in another file (tests).
  DriverCodeCache(const std::string& deviceDescription, std::filesystem::path file);

  // Whether the driver keeps compiled code on disk at all: not when the user turned its cache
  // off (MESA_SHADER_CACHE_DISABLE, or the older MESA_GLSL_CACHE_DISABLE, set to true).
  static bool DriverKeepsCode();

  // Whether a run of this program on this driver drew the first frames' states, so that the
  // driver's cache holds their code. Should the cache have lost it since, drawing them ahead
  // generates it once more: a start then pays before its first statement what its first frames
  // would have paid.
  bool HoldsFirstFrames() const;
  // Notes that the first frames' states were drawn in this run. False when the record cannot be
  // written (the next start then knows nothing, as before).
  [[nodiscard]] bool NoteFirstFramesDrawn() const;

 private:
  std::string record_;
  std::filesystem::path file_;
};

}  // namespace video
