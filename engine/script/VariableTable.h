#pragma once

#include <cstddef>
#include <tuple>
#include <vector>

#include "engine/script/Variable.h"

class ImageCursor;

// Fifteen vectors of variables, one per value type, in slot order: the global table and the
// locals of every script function. A variable is addressed by (type, index).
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

  void Reset();
  void Clear();

  // Unbinds every reference variable of this table that points into `other`'s variables, so
  // that nothing keeps a pointer into a table that is about to go.
  void UnbindReferencesInto(const VariableTable& other);

  // True when the element address lies in one of this table's owning variables.
  bool OwnsElement(const void* element) const;

 private:
  template <size_t... I>
  static auto MakeTuple(std::index_sequence<I...>)
      -> std::tuple<std::vector<Variable<static_cast<spt::ValueType>(I)>>...>;
  using Tuple = decltype(MakeTuple(std::make_index_sequence<spt::kValueTypeCount>{}));

  Tuple vars_;
};
