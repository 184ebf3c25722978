/*
 * Builds the variables of a table from declaration lists and gives their elements memory in two
 * steps. Declare sizes every vector and checks the declared totals; AllocateElements then lays the
 * plain-data elements into one block and sorts the other variables into the lists that Reset
 * walks. That order matters because the lists and element pointers aim into the vectors.
 * Allocating and clearing both take a new generation number, by which pointers kept elsewhere can
 * be told to be stale.
 */
#include "engine/script/VariableTable.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "engine/script/ImageCursor.h"
#include "engine/script/ImageRecordReader.h"

namespace {

// The first number given out is 1, so 0 stays the mark of a table never declared or cleared.
uint64_t NextGeneration() {
  static std::atomic<uint64_t> next{0};
  return ++next;
}

std::string CutAtNul(const std::string& field) {
  return field.substr(0, field.find('\0'));
}

template <spt::ValueType VT>
bool Declare(const ImageDeclaration& d, Variable<VT>& v, size_t& elementBytes) {
  v.name = CutAtNul(d.name);
  v.declarationPlace = CutAtNul(d.place);
  v.isReference = d.isReference;
  v.count = d.count;
  v.reserved = d.reserved;
  v.multipliers = d.multipliers;
  if (v.count < 0) return false;
  // A reference is charged two pointers per element (element and target), an owning variable one
  // pointer plus the element: with 8-byte pointers a reference of 4 elements adds 4 * 16 = 64
  // bytes. The sum runs on across the types, so the limit holds for the whole table.
  const size_t perElement =
      v.IsReference() ? 2 * sizeof(void*) : sizeof(void*) + sizeof(typename Variable<VT>::Element);
  elementBytes += static_cast<size_t>(v.count) * perElement;
  return elementBytes <= VariableTable::kMaxElementBytes;
}

}  // namespace

int32_t VariableTable::CountOf(spt::ValueType t) const {
  return VisitValueType(
      t, [&]<spt::ValueType VT>() { return static_cast<int32_t>(Vars<VT>().size()); });
}

bool VariableTable::ReadDeclarations(ImageCursor& cursor) {
  DeclarationLists lists;
  // Lists that read well but are rejected by Declare fail the cursor too.
  if (!ImageRecordReader::ReadDeclarationLists(cursor, lists) || !Declare(lists)) {
    cursor.Fail();
    Clear();
    return false;
  }
  return true;
}

bool VariableTable::Declare(const DeclarationLists& lists) {
  size_t elementBytes = 0;
  bool ok = true;
  ForEachValueType([&]<spt::ValueType VT>() {
    if (!ok) return;
    const auto& declarations = lists[static_cast<size_t>(VT)];
    auto& list = Vars<VT>();
    list.clear();
    list.resize(declarations.size());
    for (size_t i = 0; i < list.size() && ok; ++i)
      ok = ::Declare(declarations[i], list[i], elementBytes);
  });
  if (!ok) {
    Clear();
    return false;
  }
  // Element pointers are set only once every vector has its final size.
  AllocateElements();
  return true;
}

void VariableTable::AllocateElements() {
  generation_ = NextGeneration();
  size_t bytes = 0;
  ForEachValueType([&]<spt::ValueType VT>() {
    using V = Variable<VT>;
    if constexpr (V::kInBlock) {
      for (const auto& v : Vars<VT>())
        if (!v.IsReference()) bytes += static_cast<size_t>(v.count) * sizeof(typename V::Element);
    }
  });
  // Rounded up: 20 bytes give (20 + 15) / 16 = 2 chunks, so ClearBlock can write 32 bytes and stay
  // inside the block.
  blockChunks_ = (bytes + kChunk - 1) / kChunk;
  block_ = std::make_unique<std::byte[]>(blockChunks_ * kChunk);
  blockBytes_ = bytes;
  singleStrings_.clear();
  separateResets_.clear();
  size_t offset = 0;
  ForEachValueType([&]<spt::ValueType VT>() {
    using V = Variable<VT>;
    for (auto& v : Vars<VT>()) {
      if constexpr (V::kInBlock) {
        if (!v.IsReference()) {
          auto* first = reinterpret_cast<typename V::Element*>(block_.get() + offset);
          std::uninitialized_value_construct_n(first, v.count);
          v.Allocate(first);
          offset += static_cast<size_t>(v.count) * sizeof(typename V::Element);
          continue;
        }
      }
      v.Allocate();
      if constexpr (VT == spt::ValueType::String) {
        if (!v.IsReference() && v.count == 1) {
          singleStrings_.push_back(v.elements[0]);
          continue;
        }
      }
      // The lambda captures nothing, so it converts to a plain function pointer; its cast restores
      // the type that void* drops.
      separateResets_.push_back({&v, [](void* p) { static_cast<V*>(p)->Reset(); }});
    }
  });
  blockIsAll_ = singleStrings_.empty() && separateResets_.empty();
}

void VariableTable::Clear() {
  generation_ = NextGeneration();
  ForEachValueType([&]<spt::ValueType VT>() { Vars<VT>().clear(); });
  singleStrings_.clear();
  separateResets_.clear();
  blockIsAll_ = true;
  block_.reset();
  blockBytes_ = 0;
  blockChunks_ = 0;
}

// Must run while `other` still holds its variables: each target is compared with the address range
// of the vector of its type. An unbound slot holds null and falls outside.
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

// An address inside an element counts as well as its start. A reference adds nothing, as its
// storage stays empty.
bool VariableTable::OwnsElement(const void* element) const {
  const auto* byte = static_cast<const std::byte*>(element);
  if (blockBytes_ != 0 && byte >= block_.get() && byte < block_.get() + blockBytes_) return true;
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
