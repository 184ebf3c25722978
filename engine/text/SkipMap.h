#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The lines of one script and whether the player has read each.
struct SkipMapEntry {
  struct Line {
    int32_t line = 0;
    int32_t read = 0;
  };
  std::string scriptName;  // lower case
  std::string sourceName;
  std::vector<Line> lines;

  int32_t CountRead() const;
  std::optional<size_t> FindLineIndex(int32_t line) const;
  void ClearRead();
};

// The already-read map of the message text, backed by "skip.map": the file lists every text
// line of every script; the engine only reads and sets the read flags.
class SkipMap {
 public:
  static constexpr int32_t kVersion = 100;
  static constexpr const char* kFileName = "skip.map";
  // A skip map bigger than this is not a skip map.
  static constexpr size_t kMaxFileBytes = size_t{256} << 20;

  // defaultPath := the program folder joined with "skip.map".
  explicit SkipMap(const std::string& programFolder = "");

  // Where Load and Save go: the user-files folder when the game keeps user files there.
  void UseUserFilesFolder(const std::string& userFilesFolder) {
    userPath_ = Join(userFilesFolder, kFileName);
  }
  // False when the file is missing, unreadable, of another version or damaged (counts or
  // lengths beyond the data); the entries are then empty and `why` (when given) says which.
  [[nodiscard]] bool Load(std::string* why = nullptr);
  // Writes through a temporary file renamed into place; nothing is written while the map is
  // empty. False when the file could not be written (the old one stays whole).
  bool Save() const;
  const std::string& GetPath() const { return defaultPath_; }
  const std::string& ActivePath() const { return userPath_.empty() ? defaultPath_ : userPath_; }

  // The image of the map as Save writes it, and its reader.
  std::string Serialize() const;
  [[nodiscard]] bool Parse(std::span<const uint8_t> bytes, std::string* why = nullptr);

  SkipMapEntry* FindEntry(const std::string& scriptName);
  SkipMapEntry::Line* FindLine(const std::string& scriptName, int32_t line);
  bool IsRead(const std::string& scriptName, int32_t line);
  void MarkRead(const std::string& scriptName, int32_t line, bool read);
  void ClearAll();

  std::vector<SkipMapEntry> entries;
  bool autoSkip = false;
  bool skipRead = false;
  bool skipToChoice = false;
  bool lineWasRead = false;

 private:
  static std::string Join(const std::string& folder, const std::string& name);

  std::string defaultPath_;
  std::string userPath_;
};
