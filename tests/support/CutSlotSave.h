#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/CommitKey.h"
#include "platform/os/NettleSha256.h"

// The files of a slot's commit as the engine writes them, for tests that leave one cut short or
// put a hostile one in its place. The manifest "<tag>.commit" and the journal "<tag>.staging"
// name each file by a root (the engine's roots: "slots" for "Thumbs", "files" for the folder of
// the file statements, "user" for the user folder) and a path below it, and are sealed with the
// user's key (that of the tests' own config folder) for their folder, their tag and the live
// generation of that group (drawn and recorded here when it has none): the manifest's last line
// "end <seal>" over the text before it, each journal line "<seal> <root> <name>" over
// "<root> <name>".
namespace cutsave {

// The SHA-256 the manifest gives of each new file, in hexadecimal.
inline std::string Hash(const std::string& bytes) {
  return os::HexOf(os::NettleSha256::Of(bytes));
}

// The user's key, and what the seals of the group `tag` in `folder` (which exists) are bound to:
// its live generation, drawn when it has none.
inline os::CommitKey Key() {
  std::string why;
  return *os::CommitKey::ForWriting(&why);
}
// The group of a folder (which exists) and a tag, as the list of generations knows it.
inline os::CommitGenerations::Group GroupOf(const std::filesystem::path& folder,
                                            const std::string& tag) {
  const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const std::optional<os::CommitGenerations::Group> group =
      os::CommitGenerations::GroupOf(fd, folder.string(), tag);
  if (fd >= 0) ::close(fd);
  return group.value_or(os::CommitGenerations::Group{});
}
// The group of a folder (made when missing) whose save of the tag is under way: its journal is
// there, as the list of generations keeps only the groups whose commit files are.
inline os::CommitGenerations::Group UnderWay(const std::filesystem::path& folder,
                                             const std::string& tag) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (tag + ".staging")) << "kvr replacement journal 4\n";
  return GroupOf(folder, tag);
}
inline os::CommitKey::Binding Binding(const std::filesystem::path& folder, const std::string& tag) {
  const os::CommitGenerations::Group group = GroupOf(folder, tag);
  std::string why;
  const os::CommitGenerations generations = Key().Generations();
  const std::optional<os::CommitGenerations::State> state = generations.Of(group, &why);
  const std::string generation = state ? state->generation : *generations.Begin(group, &why);
  return {group.device, group.inode, tag, generation};
}

inline std::string ReplaceLine(const std::string& root, const std::string& name,
                               const std::string& bytes) {
  return "replace " + root + " " + std::to_string(bytes.size()) + " " + Hash(bytes) + " " + name +
         "\n";
}

inline std::string RemoveLine(const std::string& root, const std::string& name) {
  return "remove " + root + " " + name + "\n";
}

// A manifest of the given step lines, as the engine seals it for the group `tag` in `folder`.
inline std::string Manifest(const std::filesystem::path& folder, const std::string& steps,
                            const std::string& tag = "slot01") {
  const std::string text = "kvr replacement group 4\n" + steps;
  return text + "end " + Key().Seal(Binding(folder, tag), "commit", text) + "\n";
}

// The same without a seal of this user's key: as a game's statements, a game's files or another
// player's save would have it.
inline std::string ForgedManifest(const std::string& steps, const std::string& seal) {
  return "kvr replacement group 4\n" + steps + "end " + seal + "\n";
}

// A journal naming the given "<root> <name>" lines, each sealed for the group `tag` in `folder`.
inline std::string Journal(const std::filesystem::path& folder, const std::string& lines,
                           const std::string& tag = "slot01") {
  const os::CommitKey::Binding binding = Binding(folder, tag);
  std::string text = "kvr replacement journal 4\n";
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    text += Key().Seal(binding, "journal", line) + " " + line + "\n";
    start = end + 1;
  }
  return text;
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
      Write(path, Manifest(thumbs, text, tag));
      break;
    case Stand::kManifestAsIs:
      Write(path, text);
      break;
    case Stand::kJournal:
      Write(path, Journal(thumbs, text, tag));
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
      Write(path, Manifest(thumbs, "", tag));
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
  cutsave::Write(thumbs / (tag + ".staging"), cutsave::Journal(thumbs, journal, tag));
  if (committed) cutsave::Write(thumbs / (tag + ".commit"), cutsave::Manifest(thumbs, steps, tag));
}
