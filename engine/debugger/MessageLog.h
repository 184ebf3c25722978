#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The message tab's rows: the scripts' debug prints, numbered in logging order, with the level
// and line as shown (one more than the script's), sortable by column, searchable and exportable.
// Not locked: the debugger model guards it.
class MessageLog {
 public:
  enum Column { kIndex = 0, kLevel = 1, kScript = 2, kLine = 3, kText = 4, kColumnCount = 5 };

  struct Row {
    int32_t index = 0;
    int64_t level = 0;  // shown level
    std::string script;
    int64_t line = 0;  // shown line
    std::string text;
  };
  // A row's colours by its shown level: 0x00BBGGRR, or none for the list's default.
  struct Colours {
    std::optional<uint32_t> background;
    std::optional<uint32_t> text;
    bool operator==(const Colours&) const = default;
  };

  // Numbers and appends a message; the number is the count of messages logged before it + 1.
  void AddMessage(std::string_view script, std::string_view text, int32_t line, int32_t level);
  const std::vector<Row>& Rows() const { return rows_; }
  size_t Size() const { return rows_.size(); }

  static std::array<std::string, kColumnCount> Cells(const Row& row);
  static Colours LevelColours(int64_t shownLevel);
  // Ascending by a column: index, level and line as numbers, script and text byte-wise. Stable.
  void SortMessages(int column);

  // The five texts of the search dialog (empty: any), the direction and the selected row.
  struct Query {
    std::array<std::string, kColumnCount> texts;
    bool upward = false;
  };
  // The row the search selects: from the row after the selection (before it upward; the first
  // row when nothing is selected), the first whose index, level and line equal their texts and
  // whose script and text contain theirs. None: no match.
  std::optional<size_t> Search(const Query& query, std::optional<size_t> selected) const;
  static bool RowMatches(const Row& row, const Query& query);

  // The export file's bytes: per row in the current order "index, level, script, line, text\n",
  // in full.
  std::string ExportText() const;
  // Writes ExportText to `path` through a temporary file renamed into place; false with `error`
  // naming the file and the reason when it cannot be written.
  [[nodiscard]] bool ExportMessages(const std::filesystem::path& path, std::string& error) const;

 private:
  std::vector<Row> rows_;
  int32_t logged_ = 0;
};
