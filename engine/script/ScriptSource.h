#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Where script images and the global data file come from: the data kind of the game's folders
// and archives. Names are engine text (Shift-JIS), passed unchanged.
class ScriptSource {
 public:
  virtual ~ScriptSource() = default;
  [[nodiscard]] virtual bool LoadDataFile(const std::string& name, std::vector<uint8_t>& out) = 0;
};

// Script files held in memory by name, for programs that build their images in the process
// (tools, tests, benchmarks).
class MemoryScriptSource : public ScriptSource {
 public:
  [[nodiscard]] bool LoadDataFile(const std::string& name, std::vector<uint8_t>& out) override;

  std::map<std::string, std::vector<uint8_t>> files;
  int loads = 0;  // calls of LoadDataFile, whether the file was there or not
};
