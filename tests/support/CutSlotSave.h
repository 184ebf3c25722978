#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// What a save of a slot leaves behind when a kill cuts it short in "Thumbs" under `userFolder`:
// each file's new bytes under its staged name ("<file>.<tag>"), the journal "<tag>.staging", and,
// when the save had committed, the manifest "<tag>.commit". Files are named relative to "Thumbs"
// ("std04.sav", "../slot04.dat"), as the manifest names them.
inline void WriteCutSlotSave(const std::filesystem::path& userFolder, const std::string& tag,
                             const std::vector<std::pair<std::string, std::string>>& newFiles,
                             bool committed) {
  const std::filesystem::path thumbs = userFolder / "Thumbs";
  std::filesystem::create_directories(thumbs);
  std::string journal;
  std::string manifest = "kvr replacement group 1\n";
  for (const auto& [name, bytes] : newFiles) {
    std::ofstream(thumbs / (name + "." + tag), std::ios::binary) << bytes;
    journal += name + "\n";
    manifest += "replace " + name + "\n";
  }
  std::ofstream(thumbs / (tag + ".staging"), std::ios::binary) << journal;
  if (committed) std::ofstream(thumbs / (tag + ".commit"), std::ios::binary) << manifest << "end\n";
}
