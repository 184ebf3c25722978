#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Where script images and the global data file come from: the data kind of the game's folders
// and archives. Names are engine text (Shift-JIS), passed unchanged.
class ScriptSource {
 public:
  virtual ~ScriptSource() = default;
  [[nodiscard]] virtual bool LoadDataFile(const std::string& name, std::vector<uint8_t>& out) = 0;
};

// Reads data files from one folder on disk; names are resolved without regard to the case of
// A-Z. Used by the headless runner and tests until the game-system loaders serve the engine.
class FolderScriptSource : public ScriptSource {
 public:
  explicit FolderScriptSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
  [[nodiscard]] bool LoadDataFile(const std::string& name, std::vector<uint8_t>& out) override;

 private:
  std::filesystem::path folder_;
};
