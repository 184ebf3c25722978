#include "engine/debugger/MessageLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/os/ReplacementFile.h"

void MessageLog::AddMessage(std::string_view script, std::string_view text, int32_t line,
                            int32_t level) {
  rows_.push_back(Row{++logged_, int64_t{level} + 1, std::string(script), int64_t{line} + 1,
                      std::string(text)});
}

std::array<std::string, MessageLog::kColumnCount> MessageLog::Cells(const Row& row) {
  return {std::to_string(row.index), std::to_string(row.level), row.script,
          std::to_string(row.line), row.text};
}

MessageLog::Colours MessageLog::LevelColours(int64_t shownLevel) {
  constexpr uint32_t kWhite = 0xFFFFFF;
  constexpr uint32_t kAboveFive = 0x800080;  // purple (0x00BBGGRR)
  switch (shownLevel) {
    case 1:
      return {kWhite, std::nullopt};
    case 2:
      return {0xFAE1AC, std::nullopt};
    case 3:
      return {0x68F5FF, std::nullopt};
    case 4:
      return {0x5676FF, kWhite};
    case 5:
      return {0x0000FF, kWhite};
    default:
      // Above 5 white text on purple: past red in the scale, unlike every lower row, and as
      // readable as the red row (white on the list's own white background would not show).
      return shownLevel > 5 ? Colours{kAboveFive, kWhite} : Colours{};
  }
}

void MessageLog::SortMessages(int column) {
  const auto less = [column](const Row& a, const Row& b) {
    switch (column) {
      case kIndex:
        return a.index < b.index;
      case kLevel:
        return a.level < b.level;
      case kLine:
        return a.line < b.line;
      case kScript:
        return a.script < b.script;
      default:
        return a.text < b.text;
    }
  };
  if (column >= 0 && column < kColumnCount) std::stable_sort(rows_.begin(), rows_.end(), less);
}

bool MessageLog::RowMatches(const Row& row, const Query& query) {
  const auto cells = Cells(row);
  for (int c = 0; c < kColumnCount; ++c) {
    const std::string& want = query.texts[static_cast<size_t>(c)];
    if (want.empty()) continue;
    const std::string& cell = cells[static_cast<size_t>(c)];
    const bool contains = c == kScript || c == kText;
    if (contains ? cell.find(want) == std::string::npos : cell != want) return false;
  }
  return true;
}

std::optional<size_t> MessageLog::Search(const Query& query, std::optional<size_t> selected) const {
  const int64_t n = static_cast<int64_t>(rows_.size());
  const int64_t s = selected ? static_cast<int64_t>(*selected) : -1;
  const int64_t step = query.upward ? -1 : 1;
  for (int64_t i = s + step; i >= 0 && i < n; i += step) {
    if (RowMatches(rows_[static_cast<size_t>(i)], query)) return static_cast<size_t>(i);
  }
  return std::nullopt;
}

std::string MessageLog::ExportText() const {
  std::string out;
  for (const Row& row : rows_) {
    const auto cells = Cells(row);
    for (size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) out += ", ";
      out += cells[c];
    }
    out += '\n';
  }
  return out;
}

bool MessageLog::ExportMessages(const std::filesystem::path& path, std::string& error) const {
  const std::string text = ExportText();
  // Written as a whole beside the chosen file and renamed into place: a file there keeps its
  // contents until the new ones are complete, and nothing left at a temporary name (a link, a
  // FIFO) is written through or waited on.
  os::ReplacementFile file;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (file.Begin(path.string()) && file.Write(std::span(bytes, text.size())) && file.Commit()) {
    return true;
  }
  error = path.string() + ": " + std::strerror(errno);
  return false;
}
