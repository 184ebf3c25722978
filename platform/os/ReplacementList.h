#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/HostFile.h"

namespace os {

// The text files of a replacement group, its manifest and its journal: lines of words, a path
// escaped onto one line. They lie in the game's folders, where anything may stand in their
// place, so they are opened without following a link or waiting on a FIFO, and read only when
// they are regular files no longer than a group writes.
class ReplacementList {
 public:
  static constexpr int64_t kMaxBytes = int64_t{1} << 20;

  struct Text {
    std::vector<std::string> lines;
    bool whole = true;  // false when the last line has no line end
  };

  // A path on one line: "\" and line ends are escaped.
  static std::string Escape(std::string_view path);
  static std::optional<std::string> Unescape(std::string_view line);
  // The next word of a line (up to a space), taken off it; empty when there is no space.
  static std::string_view TakeWord(std::string_view& line);
  // A number of digits in `base` (10 or 16, lower-case letters); nothing for anything else.
  static std::optional<uint64_t> ParseNumber(std::string_view text, int base);
  // A line as a message shows it: quoted, control bytes written as "\xNN", a long one cut short.
  static std::string Quoted(std::string_view line);

  // Opens the list file `name` in the folder of a descriptor (HostFile::Mode::kReadNoLink or
  // kUpdate), `shownPath` naming it in messages; false, with why, when that fails (errno ENOENT
  // when nothing is there).
  [[nodiscard]] static bool OpenAt(int folder, const std::string& name,
                                   const std::string& shownPath, HostFile::Mode mode,
                                   HostFile* file, std::string* why);
  // The lines of the open file; nothing, with why, when it is longer than kMaxBytes or cannot
  // be read.
  static std::optional<Text> Read(const HostFile& file, std::string* why);
};

}  // namespace os
