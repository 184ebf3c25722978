#include "engine/script/VariableTable.h"

#include <cstring>

#include "engine/script/ImageCursor.h"

namespace {

template <spt::ValueType VT>
bool ReadDeclaration(ImageCursor& c, Variable<VT>& v, size_t& elementBytes) {
  int32_t length = 0;
  if (!c.ReadCount(length, 1) || !c.ReadFixedString(length, v.name)) return false;
  if (!c.ReadCount(length, 1) || !c.ReadFixedString(length, v.declarationPlace)) return false;
  if (!c.ReadI32(v.isReference) || !c.ReadI32(v.count) || !c.ReadI32(v.reserved)) return false;
  for (auto& m : v.multipliers)
    if (!c.ReadI32(m)) return false;
  if (v.count < 0) return c.Fail(), false;
  const size_t perElement =
      v.IsReference() ? 2 * sizeof(void*) : sizeof(void*) + sizeof(typename Variable<VT>::Element);
  elementBytes += static_cast<size_t>(v.count) * perElement;
  if (elementBytes > VariableTable::kMaxElementBytes) return c.Fail(), false;
  return true;
}

}  // namespace

int32_t VariableTable::CountOf(spt::ValueType t) const {
  return VisitValueType(
      t, [&]<spt::ValueType VT>() { return static_cast<int32_t>(Vars<VT>().size()); });
}

bool VariableTable::ReadDeclarations(ImageCursor& cursor) {
  size_t elementBytes = 0;
  bool ok = true;
  ForEachValueType([&]<spt::ValueType VT>() {
    if (!ok) return;
    int32_t n = 0;
    if (!cursor.ReadCount(n, spt::kDeclarationFixedSize)) {
      ok = false;
      return;
    }
    auto& list = Vars<VT>();
    list.clear();
    list.resize(n);
    for (auto& v : list) {
      if (!ReadDeclaration(cursor, v, elementBytes)) {
        ok = false;
        return;
      }
    }
    // Element pointers are set only once the vector has its final size.
    for (auto& v : list) v.Allocate();
  });
  if (!ok) Clear();
  return ok;
}

void VariableTable::Reset() {
  ForEachValueType([&]<spt::ValueType VT>() {
    for (auto& v : Vars<VT>()) v.Reset();
  });
}

void VariableTable::Clear() {
  ForEachValueType([&]<spt::ValueType VT>() { Vars<VT>().clear(); });
}

void VariableTable::UnbindReferencesInto(const VariableTable& other) {
  if (&other == this) return;
  ForEachValueType([&]<spt::ValueType VT>() {
    const auto& theirs = other.Vars<VT>();
    if (theirs.empty()) return;
    const auto* first = theirs.data();
    const auto* last = first + theirs.size();
    for (auto& v : Vars<VT>()) {
      if (!v.IsReference()) continue;
      for (size_t i = 0; i < v.targets.size(); ++i) {
        if (v.targets[i] >= first && v.targets[i] < last) {
          v.targets[i] = nullptr;
          v.elements[i] = nullptr;
        }
      }
    }
  });
}

bool VariableTable::OwnsElement(const void* element) const {
  bool found = false;
  ForEachValueType([&]<spt::ValueType VT>() {
    if (found) return;
    for (const auto& v : Vars<VT>()) {
      if (v.storage.empty()) continue;
      const void* first = v.storage.data();
      const void* last = v.storage.data() + v.storage.size();
      if (element >= first && element < last) {
        found = true;
        return;
      }
    }
  });
  return found;
}
