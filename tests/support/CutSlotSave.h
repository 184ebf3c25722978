#pragma once

#include <sys/stat.h>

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

// What a test puts where a slot's manifest or journal would lie: its text, or something that is
// no file of ours.
enum class Stand {
  kManifest,
  kManifestAsIs,  // `text` is the whole file
  kJournal,
  kManifestFolder,
  kManifestFifo,
  kManifestLink,
  kManifestHuge,
  kJournalFolder,
  kJournalFifo,
  kJournalLink,
};

inline bool OfJournal(Stand what) {
  return what == Stand::kJournal || what == Stand::kJournalFolder || what == Stand::kJournalFifo ||
         what == Stand::kJournalLink;
}

// Puts `what` where the manifest "<tag>.commit" or journal "<tag>.staging" in `thumbs` lies: a
// manifest of the step lines `text` or a journal of its lines, a folder, a FIFO, a link to
// `target`, or a manifest of 2 MiB; false when it cannot be made.
inline bool Put(const std::filesystem::path& thumbs, const std::string& tag, Stand what,
                const std::string& text, const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  const fs::path path = thumbs / (tag + (OfJournal(what) ? ".staging" : ".commit"));
  std::error_code error;
  switch (what) {
    case Stand::kManifest:
      Write(path, Manifest(text));
      break;
    case Stand::kManifestAsIs:
      Write(path, text);
      break;
    case Stand::kJournal:
      Write(path, Journal(text));
      break;
    case Stand::kManifestFolder:
    case Stand::kJournalFolder:
      fs::create_directory(path, error);
      break;
    case Stand::kManifestFifo:
    case Stand::kJournalFifo:
      return mkfifo(path.c_str(), 0644) == 0;
    case Stand::kManifestLink:
    case Stand::kJournalLink:
      fs::create_symlink(target, path, error);
      break;
    case Stand::kManifestHuge:
      Write(path, Manifest(""));
      fs::resize_file(path, uintmax_t{2} << 20, error);  // sparse: nothing of it is written
      break;
  }
  return !error && fs::exists(fs::symlink_status(path));
}

// A case of a hostile manifest or journal: what stands in its place, its text, and a part of why
// it is refused.
struct Hostile {
  const char* what;
  Stand stand;
  std::string text;  // the manifest's steps, or the journal's lines
  const char* why;
};

// A name that climbs `levels` folders up.
inline std::string Climb(int levels) {
  std::string name;
  for (int i = 0; i < levels; ++i) name += "../";
  return name;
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
