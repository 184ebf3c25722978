#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The files of a slot's commit as the engine writes them, for tests that leave one cut short or
// put a hostile one in its place. The manifest "<tag>.commit" and the journal "<tag>.staging"
// name each file by a root (the engine's roots: "slots" for "Thumbs", "files" for the folder of
// the file statements, "user" for the user folder) and a path below it.
namespace cutsave {

// FNV-1a, which the manifest gives of each new file.
inline uint64_t Hash(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

inline std::string ReplaceLine(const std::string& root, const std::string& name,
                               const std::string& bytes) {
  char identity[64];
  std::snprintf(identity, sizeof(identity), "%zu %016" PRIx64, bytes.size(), Hash(bytes));
  return "replace " + root + " " + identity + " " + name + "\n";
}

inline std::string RemoveLine(const std::string& root, const std::string& name) {
  return "remove " + root + " " + name + "\n";
}

// A manifest of the given step lines.
inline std::string Manifest(const std::string& steps) {
  return "kvr replacement group 2\n" + steps + "end\n";
}

// A journal naming the given "<root> <name>" lines.
inline std::string Journal(const std::string& lines) {
  return "kvr replacement journal 2\n" + lines;
}

inline void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// One file of a save: where it lies, how the manifest names it, and its new bytes.
struct CutFile {
  std::filesystem::path path;
  std::string root;
  std::string name;
  std::string bytes;
};

}  // namespace cutsave

// What a save of a slot leaves behind when a kill cuts it short in "Thumbs" under `userFolder`:
// each file's new bytes under its staged name ("<file>.<tag>"), the journal "<tag>.staging", and,
// when the save had committed, the manifest "<tag>.commit".
inline void WriteCutSlotSave(const std::filesystem::path& userFolder, const std::string& tag,
                             const std::vector<cutsave::CutFile>& newFiles, bool committed) {
  const std::filesystem::path thumbs = userFolder / "Thumbs";
  std::filesystem::create_directories(thumbs);
  std::string journal;
  std::string steps;
  for (const cutsave::CutFile& file : newFiles) {
    cutsave::Write(file.path.string() + "." + tag, file.bytes);
    journal += file.root + " " + file.name + "\n";
    steps += cutsave::ReplaceLine(file.root, file.name, file.bytes);
  }
  cutsave::Write(thumbs / (tag + ".staging"), cutsave::Journal(journal));
  if (committed) cutsave::Write(thumbs / (tag + ".commit"), cutsave::Manifest(steps));
}
