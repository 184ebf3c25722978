#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/script/Variable.h"

class VariableTable;

// One entry of a condition scan: destination, left and right operand numbers and the operation.
struct ConditionEntry {
  int32_t destination = 0;
  int32_t left = 0;
  int32_t operation = 0;
  int32_t right = 0;
};

// A small program of int operations run over a range of indices: eight cursors walk through int
// arrays, sixteen slots hold values, and the condition list compares and changes them. A cursor
// is kept as (array, position), so every use is checked against its array. Script thread only.
class ConditionScan {
 public:
  using IntVariable = Variable<spt::ValueType::Int>;
  static constexpr int kCursorCount = 8;
  static constexpr int kSlotCount = 16;
  // Operand numbers.
  static constexpr int32_t kFirstCursor = 1;
  static constexpr int32_t kFirstSlot = 9;
  static constexpr int32_t kCurrentIndex = 25;
  static constexpr int32_t kRepeatFlag = 26;
  // A run stops with a runtime error after this many index visits in repeated passes.
  static constexpr int64_t kMaxRepeatedVisits = int64_t{1} << 24;

  struct Cursor {
    IntVariable* array = nullptr;
    int32_t position = 0;  // index into array->elements; may lie outside after a move
    int32_t saved = 0;
    int32_t stepMode = -1;
  };

  std::vector<ConditionEntry> conditions;
  std::array<int32_t, kSlotCount> slots{};
  std::array<Cursor, kCursorCount> cursors{};
  int32_t resultMode = -1;  // 0: index of the stop; other: count of matching indices
  int32_t currentIndex = 0;
  int32_t repeatFlag = 0;

  // Cursors, slots and modes back to their reset values; the list and the index stay.
  void Reset();
  // Runs the list over indices 0 .. count-1; no value in result mode 0 when no stop entry was
  // reached. `id` names the scan in error messages.
  std::optional<int32_t> Run(int32_t count, int32_t id);
  // Drops every cursor whose array belongs to `table`.
  void ReleaseInto(const VariableTable& table);

 private:
  static constexpr int32_t kStop = -1;

  // The int location of an operand number, or null when it has none; a cursor outside its array
  // is the array-range runtime error.
  int32_t* Operand(int32_t number);
  int32_t Read(int32_t number);
  int32_t Evaluate(const ConditionEntry& e);
  void StepCursors(int32_t a, int32_t b);
  void CheckCursors();
  void MoveCursor(int32_t target, int32_t source, int32_t by);
};

// The 256 scans of the scripts, by id. The scans are made when a statement first names one: most
// games use none, and the table is tens of kilobytes that every start would otherwise fault in
// before its first statement.
class ConditionScanTable {
 public:
  static constexpr int32_t kScanCount = 256;

  // The scan of an id; null (after the argument-range report) when the id is outside 0-255.
  ConditionScan* At(int32_t id);
  void Reset();
  void ReleaseInto(const VariableTable& table);

 private:
  std::unique_ptr<std::array<ConditionScan, kScanCount>> scans_;
};
