#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/script/ScriptSource.h"

class GameSystem;

// The interpreter's data files (scripts, global data) read through the game system: the data
// folder, its override folder and its archive, as the start-up file set them up. A file that
// does not load is explained on standard error (the file at fault and the reason).
class GameDataSource final : public ScriptSource {
 public:
  explicit GameDataSource(GameSystem& system) : system_(system) {}
  bool LoadDataFile(const std::string& name, std::vector<uint8_t>& out) override;

 private:
  GameSystem& system_;
};
