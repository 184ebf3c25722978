// Typed data records read into variables of every value type with a record. The first byte picks
// the type, the second the count; the rest is the file. A read fills the elements and moves on;
// or, for a record of another type, leaves the elements and the position as they were; or, for a
// damaged or short record, fills the first elements the data holds whole, leaves the others and
// ends the data. What was read, written again and read back, gives the same values.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/commands/TypedData.h"
#include "engine/script/Variable.h"

namespace {

constexpr spt::ValueType kTypes[] = {spt::ValueType::Int,        spt::ValueType::Bool,
                                     spt::ValueType::Float,      spt::ValueType::String,
                                     spt::ValueType::Rect,       spt::ValueType::RectList,
                                     spt::ValueType::ListString, spt::ValueType::Point};
constexpr int32_t kElements = 4;

template <spt::ValueType VT>
constexpr bool kFuzzed =
    VT == spt::ValueType::Int || VT == spt::ValueType::Bool || VT == spt::ValueType::Float ||
    VT == spt::ValueType::String || VT == spt::ValueType::Rect || VT == spt::ValueType::RectList ||
    VT == spt::ValueType::ListString || VT == spt::ValueType::Point;

bool Same(int32_t a, int32_t b) {
  return a == b;
}
bool Same(const BoolCell& a, const BoolCell& b) {
  return a.cell == b.cell;
}
bool Same(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
bool Same(const std::string& a, const std::string& b) {
  return a == b;
}
bool Same(const Rect& a, const Rect& b) {
  return a == b;
}
bool Same(const Point& a, const Point& b) {
  return a == b;
}
bool Same(const StringList& a, const StringList& b) {
  return a == b;
}
bool Same(const RectList& a, const RectList& b) {
  if (a.Size() != b.Size()) return false;
  for (int32_t i = 0; i < a.Size(); ++i) {
    if (a.GetRectAt(i) != b.GetRectAt(i)) return false;
  }
  return true;
}

template <spt::ValueType VT>
bool SameElements(std::span<ElementOf<VT>* const> elements,
                  const std::vector<ElementOf<VT>>& copy) {
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!Same(*elements[i], copy[i])) return false;
  }
  return true;
}

template <spt::ValueType VT>
std::vector<ElementOf<VT>> Copy(std::span<ElementOf<VT>* const> elements) {
  std::vector<ElementOf<VT>> copy;
  for (ElementOf<VT>* e : elements) copy.push_back(*e);
  return copy;
}

template <spt::ValueType VT>
void ReadAll(ByteCursor& in, size_t count) {
  Variable<VT> variable;
  variable.count = kElements;
  variable.Allocate();
  const auto elements = std::span<ElementOf<VT>* const>(variable.elements).subspan(0, count);
  for (int round = 0; round < 64 && in.Remaining() > 0; ++round) {
    const std::vector<ElementOf<VT>> before = Copy<VT>(elements);
    const size_t position = in.Position();
    const typeddata::RecordRead read = typeddata::ReadRecord<VT>(in, elements);
    if (read.result == typeddata::ReadResult::kOtherType) {
      if (in.Position() != position || !SameElements<VT>(elements, before)) std::abort();
      return;
    }
    if (read.result == typeddata::ReadResult::kDamaged) {
      // Not all of the elements were read (none of none when the type code is cut short); the
      // ones after those read whole are as they were; nothing more can be read.
      const bool someMissing = read.elements < elements.size() || elements.empty();
      if (!someMissing || read.elements > elements.size()) std::abort();
      const std::vector<ElementOf<VT>> rest(before.begin() + read.elements, before.end());
      if (in.Remaining() != 0 || !SameElements<VT>(elements.subspan(read.elements), rest)) {
        std::abort();
      }
      return;
    }
    std::vector<uint8_t> again;
    typeddata::AppendRecord<VT>(again, elements);
    Variable<VT> other;
    other.count = kElements;
    other.Allocate();
    const auto otherElements = std::span<ElementOf<VT>* const>(other.elements).subspan(0, count);
    ByteCursor back(again.data(), again.size());
    if (typeddata::ReadRecord<VT>(back, otherElements).result != typeddata::ReadResult::kRead ||
        back.Remaining() != 0 || !SameElements<VT>(otherElements, Copy<VT>(elements))) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const spt::ValueType type = kTypes[data[0] % std::size(kTypes)];
  const size_t count = data[1] % (kElements + 1);
  ByteCursor in(data + 2, size - 2);
  VisitValueType(type, [&]<spt::ValueType VT>() {
    if constexpr (kFuzzed<VT>) ReadAll<VT>(in, count);
  });
  return 0;
}
