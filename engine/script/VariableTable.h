#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/script/ScriptImage.h"
#include "engine/script/Variable.h"

class ImageCursor;

// Fifteen vectors of variables, one per value type, in slot order: the global table and the
// locals of every script function. A variable is addressed by (type, index). The elements of the
// owning plain-data variables (ints, bools, floats, timers, rectangles, points) lie in one block,
// so that a reset (after every run of a script function) clears them at once.
class VariableTable {
 public:
  // Most element bytes one table may declare; larger declarations fail the load.
  static constexpr size_t kMaxElementBytes = size_t{64} << 20;

  VariableTable() = default;
  VariableTable(const VariableTable&) = delete;
  VariableTable& operator=(const VariableTable&) = delete;
  ~VariableTable() { Clear(); }

  template <spt::ValueType VT>
  std::vector<Variable<VT>>& Vars() {
    return std::get<static_cast<size_t>(VT)>(vars_);
  }
  template <spt::ValueType VT>
  const std::vector<Variable<VT>>& Vars() const {
    return std::get<static_cast<size_t>(VT)>(vars_);
  }

  // Number of variables of one type.
  int32_t CountOf(spt::ValueType t) const;

  // Reads the fifteen declaration lists at the cursor and makes the variables. False (with the
  // cursor failed) when the data is damaged: bad counts or lengths, negative element counts,
  // more element memory than kMaxElementBytes.
  [[nodiscard]] bool ReadDeclarations(ImageCursor& cursor);
  // Makes the variables of the fifteen declaration lists (names and places cut at their first
  // NUL). False (the table then empty) on a negative element count or more element memory than
  // kMaxElementBytes.
  [[nodiscard]] bool Declare(const DeclarationLists& lists);

  // Back to the reset values: the block cleared, the other variables reset one by one.
  void Reset() {
    ClearBlock();
    if (blockIsAll_) return;
    for (std::string* text : singleStrings_) text->clear();
    for (const SeparateReset& r : separateResets_) r.reset(r.variable);
  }
  void Clear();

  // Unbinds every reference variable of this table that points into `other`'s variables, so
  // that nothing keeps a pointer into a table that is about to go.
  void UnbindReferencesInto(const VariableTable& other);

  // True when the element address lies in one of this table's owning variables.
  bool OwnsElement(const void* element) const;

  // Changes whenever the variables are made anew or cleared (unique across tables), so that
  // pointers kept into them with the value they had are valid while the value is unchanged.
  uint64_t Generation() const { return generation_; }

 private:
  template <size_t... I>
  static auto MakeTuple(std::index_sequence<I...>)
      -> std::tuple<std::vector<Variable<static_cast<spt::ValueType>(I)>>...>;
  using Tuple = decltype(MakeTuple(std::make_index_sequence<spt::kValueTypeCount>{}));

  // Makes the elements of every variable once the declarations are read.
  void AllocateElements();

  // A variable that the block does not cover: a reference, or one of another element type.
  struct SeparateReset {
    void* variable;
    void (*reset)(void* variable);
  };

  // Every element in the block resets to all zero bytes. A function's locals are reset after
  // each of its runs, and most functions have a few: a block of up to four chunks (its size is
  // rounded up to whole chunks) is cleared in stores of known size, without a call.
  static constexpr size_t kChunk = 16;
  void ClearBlock() {
    std::byte* const b = block_.get();
    switch (blockChunks_) {
      case 0:
        return;
      case 1:
        std::memset(b, 0, kChunk);
        return;
      case 2:
        std::memset(b, 0, 2 * kChunk);
        return;
      case 3:
        std::memset(b, 0, 3 * kChunk);
        return;
      case 4:
        std::memset(b, 0, 4 * kChunk);
        return;
      default:
        std::memset(b, 0, blockBytes_);
    }
  }

  Tuple vars_;
  std::unique_ptr<std::byte[]> block_;
  size_t blockBytes_ = 0;
  size_t blockChunks_ = 0;  // the block's size in whole chunks, the rounding zero bytes included
  // Owning string variables of one element (most string locals): reset by clearing their text.
  std::vector<std::string*> singleStrings_;
  std::vector<SeparateReset> separateResets_;
  bool blockIsAll_ = true;  // no variable outside the block: a reset is the block's alone
  uint64_t generation_ = 0;
};
