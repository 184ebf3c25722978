/*
 * Runs small condition programs over the indices 0 to count-1 and keeps the table that owns them.
 * Run drives the work: for an index it steps cursors, checks their bounds and passes the entries
 * in list order to Evaluate, which reaches its values through Operand. Cursor positions, slots and
 * the repeat flag live in the scan, so they carry over between indices, passes and runs until
 * Reset. Cursors hold raw pointers into a variable table, so ReleaseInto has to run while that
 * table's int variables are still in place.
 */
#include "engine/script/ConditionScanTable.h"

#include <algorithm>

#include "engine/script/RuntimeError.h"
#include "engine/script/VariableTable.h"
#include "engine/script/WrappingInt.h"
#include "platform/os/CodePage.h"

namespace {

using wrapping::Wrap;

const char* CursorRangeMessage() {
  // Static, so that the returned pointer stays valid after the call.
  static const std::string text =
      os::Utf8ToCp932Lossy("配列[ %s ]の領域を超えてアクセスされました");
  return text.c_str();
}

const char* EndlessScanMessage() {
  static const std::string text =
      os::Utf8ToCp932Lossy("条件スキャン[ %d ]の繰り返しが終わりません。");
  return text.c_str();
}

}  // namespace

void ConditionScan::Reset() {
  resultMode = -1;
  repeatFlag = 0;
  for (auto& c : cursors) c = Cursor{};
  slots.fill(0);
}

int32_t* ConditionScan::Operand(int32_t number) {
  if (number >= kFirstCursor && number < kFirstCursor + kCursorCount) {
    Cursor& c = cursors[number - kFirstCursor];
    if (!c.array) return nullptr;
    const auto& elements = c.array->elements;
    // Needed besides CheckCursors: a move inside the list can leave the range after that check,
    // and an unbound (null) element is noticed here alone.
    if (c.position < 0 || static_cast<size_t>(c.position) >= elements.size() ||
        !elements[c.position])
      FatalRuntimeError(CursorRangeMessage(), c.array->name.c_str());
    return elements[c.position];
  }
  // Numbers 9 to 24 are slots, so 10 is slots[1].
  if (number >= kFirstSlot && number < kFirstSlot + kSlotCount) return &slots[number - kFirstSlot];
  if (number == kCurrentIndex) return &currentIndex;
  if (number == kRepeatFlag) return &repeatFlag;
  return nullptr;
}

// An operand without a location reads as 0 (and a write to it is dropped).
int32_t ConditionScan::Read(int32_t number) {
  const int32_t* p = Operand(number);
  return p ? *p : 0;
}

void ConditionScan::MoveCursor(int32_t target, int32_t source, int32_t by) {
  if (target < kFirstCursor || target >= kFirstCursor + kCursorCount) return;
  if (source < kFirstCursor || source >= kFirstCursor + kCursorCount) return;
  const Cursor& from = cursors[source - kFirstCursor];
  Cursor& to = cursors[target - kFirstCursor];
  // The target keeps its own step mode and saved position. The new position is not checked here:
  // source position 3 moved by -5 gives -2, which is an error at the next use or the next
  // CheckCursors.
  to.array = from.array;
  to.position = Wrap(int64_t{from.position} + by);
}

int32_t ConditionScan::Evaluate(const ConditionEntry& e) {
  const int32_t op = e.operation;
  // Evaluate answers kStop to end the run, 0 to fail the index, and 1 to go on to the next entry.
  if (op == 18) return kStop;
  if (op == 19) {
    MoveCursor(e.destination, e.left, Read(e.right));
    return 1;
  }
  if (op == 11) {
    int32_t* x = Operand(e.left);
    int32_t* y = Operand(e.right);
    if (x && y) std::swap(*x, *y);
    return 1;
  }
  // Unknown operations count as passed and change nothing.
  if (op < 0 || op > 17) return 1;
  // Both operands are read whatever the operation, so a right-hand cursor outside its array is an
  // error even for operation 12, which uses x alone.
  const int32_t x = Read(e.left);
  const int32_t y = Read(e.right);
  int32_t v = 0;
  switch (op) {
    case 0:
      v = x == y;
      break;
    case 1:
      v = x != y;
      break;
    case 2:
      v = x >= y;
      break;
    case 3:
      v = x <= y;
      break;
    case 4:
      v = x > y;
      break;
    case 5:
      v = x < y;
      break;
    case 6:
      v = (x & y) != 0;
      break;
    case 7:
      v = (x & y) == 0;
      break;
    case 8:
      v = x & y;
      break;
    case 9:
      v = x | y;
      break;
    case 10:
      v = x ^ y;
      break;
    case 12:
      v = x;
      break;
    case 13:
      v = Wrap(int64_t{x} + y);
      break;
    case 14:
      v = Wrap(int64_t{x} - y);
      break;
    case 15:
      v = Wrap(int64_t{x} * y);
      break;
    case 16:
      v = wrapping::Divide(x, y);
      break;
    case 17:
      v = wrapping::Remainder(x, y);
      break;
    default:
      break;
  }
  int32_t* d = Operand(e.destination);
  // A comparison without a destination filters; with one it stores its truth and passes. For 5 >=
  // 7, destination 0 fails the index, while destination 9 puts 0 into slots[0] and the list goes
  // on.
  if (op <= 7 && !d) return v;
  if (d) *d = v;
  return 1;
}

// Step modes pair up by moment: 3 and 4 before an index, 5 and 6 after a match, 1 and 2 after an
// index. The odd mode goes forward, the even one back.
void ConditionScan::StepCursors(int32_t a, int32_t b) {
  for (Cursor& c : cursors) {
    if (!c.array || (c.stepMode != a && c.stepMode != b)) continue;
    const bool forward = c.stepMode == 1 || c.stepMode == 3 || c.stepMode == 5;
    c.position = Wrap(int64_t{c.position} + (forward ? 1 : -1));
  }
}

// Comes after the step of modes 3 and 4, so a mode 3 cursor may start at -1 and be at 0 for the
// first index. Cursors that no entry uses are checked too.
void ConditionScan::CheckCursors() {
  for (const Cursor& c : cursors) {
    if (!c.array) continue;
    if (c.position < 0 || static_cast<size_t>(c.position) >= c.array->elements.size())
      FatalRuntimeError(CursorRangeMessage(), c.array->name.c_str());
  }
}

std::optional<int32_t> ConditionScan::Run(int32_t count, int32_t id) {
  // For a count of 1000 this allows 16777 passes; a very large count still gets 64.
  const int64_t maxPasses = std::max<int64_t>(64, kMaxRepeatedVisits / std::max(count, 1));
  int32_t matches = 0;
  for (int64_t pass = 0;; ++pass) {
    if (pass >= maxPasses) FatalRuntimeError(EndlessScanMessage(), id);
    matches = 0;
    for (int32_t j = 0; j < count; ++j) {
      currentIndex = j;
      StepCursors(3, 4);
      CheckCursors();
      bool all = true;
      for (const ConditionEntry& e : conditions) {
        const int32_t v = Evaluate(e);
        // A stop leaves at once, without the later steps and without updating the saved positions.
        if (v == kStop) {
          if (resultMode == 0) return j;
          return matches;
        }
        if (v == 0) {
          all = false;
          break;
        }
      }
      if (all) {
        StepCursors(5, 6);
        ++matches;
      }
      StepCursors(1, 2);
    }
    for (Cursor& c : cursors) c.saved = c.position;
    // Another pass needs a non-zero repeat flag, which the list can write as operand 26, and at
    // least one match in this pass. The count returned is that of the last pass.
    if (repeatFlag == 0 || matches == 0) break;
  }
  if (resultMode != 0) return matches;
  return std::nullopt;
}

void ConditionScan::ReleaseInto(const VariableTable& table) {
  const auto& vars = table.Vars<spt::ValueType::Int>();
  if (vars.empty()) return;
  const IntVariable* first = vars.data();
  const IntVariable* last = first + vars.size();
  for (Cursor& c : cursors) {
    if (c.array >= first && c.array < last) c = Cursor{};
  }
}

ConditionScan* ConditionScanTable::At(int32_t id) {
  // Checked before the table is made, so a bad id allocates nothing.
  if (!CheckArgumentRange(0, kScanCount, id, 1)) return nullptr;
  if (!scans_) scans_ = std::make_unique<std::array<ConditionScan, kScanCount>>();
  return &(*scans_)[id];
}

void ConditionScanTable::Reset() {
  if (!scans_) return;
  for (ConditionScan& s : *scans_) {
    // ConditionScan::Reset leaves the list and the index alone, so they are cleared here.
    s.conditions.clear();
    s.currentIndex = 0;
    s.Reset();
  }
}

void ConditionScanTable::ReleaseInto(const VariableTable& table) {
  if (!scans_) return;
  for (ConditionScan& s : *scans_) s.ReleaseInto(table);
}
