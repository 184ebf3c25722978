/*
 * Turns script variables into typed records in a byte buffer and back. Writing appends the type
 * code and then the elements; reading checks the code on a copy of the cursor before it touches
 * the caller's. Both directions choose between two paths by Layout<T>::kBytes: types with a size
 * are handled as one block, types with size 0 element by element through Append and Parse. Parsers
 * report bad data as an empty optional, which ReadRecord turns into kDamaged together with the
 * number of elements already stored.
 */
#include "engine/commands/TypedData.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace typeddata {

namespace {

using VT = spt::ValueType;

constexpr size_t kRectBytes = FixedLayout<VT::Rect>::kBytes;

// A count or length field that the remaining data can hold, each counted unit taking at least
// unitBytes.
std::optional<size_t> ReadCount(ByteCursor& in, size_t unitBytes) {
  int32_t count = 0;
  if (!in.ReadI32(&count) || count < 0) return std::nullopt;
  // Dividing the remaining bytes avoids the overflow that count * unitBytes could meet. With 40
  // bytes left and 16-byte units, 2 passes and 3 fails. The callers' reserve calls rely on this
  // bound, or a damaged count could ask for a huge allocation.
  if (static_cast<size_t>(count) > in.Remaining() / unitBytes) return std::nullopt;
  return static_cast<size_t>(count);
}

std::optional<std::string> ReadText(ByteCursor& in) {
  const std::optional<size_t> length = ReadCount(in, 1);
  std::string_view bytes;
  if (!length || !in.ReadView(*length, &bytes)) return std::nullopt;
  // The cursor has already passed all the counted bytes, so the next field is found even when the
  // text is cut: 5 bytes "ab", NUL, "cd" give "ab" and move on by 5. Without a NUL, find gives
  // npos and the whole text is kept.
  return std::string(bytes.substr(0, bytes.find('\0')));
}

std::optional<StringList> ReadStringList(ByteCursor& in) {
  // Each string takes at least its length field.
  const std::optional<size_t> count = ReadCount(in, 4);
  if (!count) return std::nullopt;
  StringList list;
  list.reserve(*count);
  for (size_t i = 0; i < *count; ++i) {
    std::optional<std::string> text = ReadText(in);
    // One bad string discards the whole list, so a caller gets a complete list or none.
    if (!text) return std::nullopt;
    list.push_back(*std::move(text));
  }
  return list;
}

std::optional<RectList> ReadRectList(ByteCursor& in) {
  const std::optional<size_t> count = ReadCount(in, kRectBytes);
  if (!count) return std::nullopt;
  RectList list;
  list.Reserve(*count);
  // The count was checked against the data: the records are there.
  for (size_t i = 0; i < *count; ++i, (void)in.Skip(kRectBytes)) {
    Rect r;
    FixedLayout<VT::Rect>::Load(in.Current(), r);
    list.Add(r.left, r.top, r.right, r.bottom);
  }
  return list;
}

// The per-type layout of one element: the fixed-size ones from the header, the ones with counts
// inside with size 0, an appender and a parser.
template <VT T>
struct Layout : FixedLayout<T> {};

template <>
struct Layout<VT::String> {
  static constexpr size_t kBytes = 0;
  static void Append(std::vector<uint8_t>& out, const std::string& v) { AppendText(out, v); }
  static std::optional<std::string> Parse(ByteCursor& in) { return ReadText(in); }
};
template <>
struct Layout<VT::ListString> {
  static constexpr size_t kBytes = 0;
  static void Append(std::vector<uint8_t>& out, const StringList& v) {
    AppendI32(out, static_cast<int32_t>(v.size()));
    for (const std::string& text : v) AppendText(out, text);
  }
  static std::optional<StringList> Parse(ByteCursor& in) { return ReadStringList(in); }
};
template <>
struct Layout<VT::RectList> {
  static constexpr size_t kBytes = 0;
  static void Append(std::vector<uint8_t>& out, const RectList& v) {
    AppendI32(out, v.Size());
    const size_t at = out.size();
    out.resize(at + v.Entries().size() * kRectBytes);
    uint8_t* p = out.data() + at;
    for (const RectList::Entry& entry : v.Entries()) {
      FixedLayout<VT::Rect>::Store(entry.rect, p);
      p += kRectBytes;
    }
  }
  static std::optional<RectList> Parse(ByteCursor& in) { return ReadRectList(in); }
};

// Size 0 alone cannot tell the types with counts inside from those without a record, because the
// general FixedLayout also has size 0. A type that gains a record has to be added here as well as
// given a layout.
template <VT T>
constexpr bool kHasRecord =
    T == VT::Int || T == VT::Bool || T == VT::Float || T == VT::String || T == VT::Rect ||
    T == VT::RectList || T == VT::ListString || T == VT::Point;

// The elements of a fixed size, as many as the data holds whole; answers how many.
template <VT T>
size_t ReadFixed(ByteCursor& in, std::span<ElementOf<T>* const> elements) {
  constexpr size_t kBytes = Layout<T>::kBytes;
  // Whole elements only: 10 bytes left and 3 Ints wanted gives min(3, 2) = 2. The caller sees
  // fewer than it asked for and reports the record as damaged.
  const size_t count = std::min(elements.size(), in.Remaining() / kBytes);
  const uint8_t* p = in.Current();
  for (size_t i = 0; i < count; ++i, p += kBytes) Layout<T>::Load(p, *elements[i]);
  (void)in.Skip(count * kBytes);
  return count;
}

template <VT T>
void AppendFixed(std::vector<uint8_t>& out, std::span<ElementOf<T>* const> elements) {
  constexpr size_t kBytes = Layout<T>::kBytes;
  const size_t at = out.size();
  out.resize(at + elements.size() * kBytes);
  // Taken after the resize, which may move the buffer and leave an earlier pointer dangling.
  uint8_t* p = out.data() + at;
  for (const ElementOf<T>* e : elements) {
    Layout<T>::Store(*e, p);
    p += kBytes;
  }
}

// Elements with counts inside, each parsed whole before it is stored; answers how many were.
template <VT T>
size_t ReadCounted(ByteCursor& in, std::span<ElementOf<T>* const> elements) {
  for (size_t i = 0; i < elements.size(); ++i) {
    // Parsing into a local first leaves the target element untouched when the data fails; the
    // index returned is then the number stored before it.
    std::optional<ElementOf<T>> value = Layout<T>::Parse(in);
    if (!value) return i;
    *elements[i] = *std::move(value);
  }
  return elements.size();
}

}  // namespace

bool HasRecord(spt::ValueType type) {
  // Turns the run-time type into a template argument, so this answer and the record templates
  // share the one kHasRecord list.
  return VisitValueType(type, []<VT T>() { return kHasRecord<T>; });
}

void AppendI32(std::vector<uint8_t>& out, int32_t value) {
  const size_t at = out.size();
  out.resize(at + 4);
  FixedLayout<VT::Int>::Store(value, out.data() + at);
}

void AppendF32(std::vector<uint8_t>& out, float value) {
  AppendI32(out, std::bit_cast<int32_t>(value));
}

// The length counts bytes, not characters. The text must not point into out itself, since the
// appended length can move that buffer.
void AppendText(std::vector<uint8_t>& out, std::string_view text) {
  AppendI32(out, static_cast<int32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

template <spt::ValueType T>
void AppendRecord(std::vector<uint8_t>& out, std::span<ElementOf<T>* const> elements) {
  if constexpr (kHasRecord<T>) {
    // The code is written even when there are no elements, so an empty span still leaves a 4-byte
    // record.
    AppendI32(out, static_cast<int32_t>(T));
    if constexpr (Layout<T>::kBytes > 0) {
      AppendFixed<T>(out, elements);
    } else {
      for (const ElementOf<T>* e : elements) Layout<T>::Append(out, *e);
    }
  }
}

template <spt::ValueType T>
RecordRead ReadRecord(ByteCursor& in, std::span<ElementOf<T>* const> elements) {
  if constexpr (!kHasRecord<T>) {
    return {};
  } else {
    // A record of another type is left where it stands.
    ByteCursor cursor = in;
    int32_t code = 0;
    size_t read = 0;
    // Fewer than 4 bytes left, as at the end of the data, falls through to kDamaged with 0
    // elements.
    if (cursor.ReadI32(&code)) {
      if (code != static_cast<int32_t>(T)) return {ReadResult::kOtherType, 0};
      in = cursor;
      if constexpr (Layout<T>::kBytes > 0) {
        read = ReadFixed<T>(in, elements);
      } else {
        read = ReadCounted<T>(in, elements);
      }
      // Asking for fewer elements than were written also ends here, with the cursor inside the
      // record, so reader and writer must agree on the number.
      if (read == elements.size()) return {ReadResult::kRead, read};
    }
    (void)in.Skip(in.Remaining());
    return {ReadResult::kDamaged, read};
  }
}

// The templates are defined in this source file, so other files can link only against the
// instantiations listed here. Types without a record are listed too, which lets code that handles
// every value type call both functions without a special case.
#define KVR_TYPED_DATA(T)                                                                       \
  template void AppendRecord<VT::T>(std::vector<uint8_t>&, std::span<ElementOf<VT::T>* const>); \
  template RecordRead ReadRecord<VT::T>(ByteCursor&, std::span<ElementOf<VT::T>* const>);
KVR_TYPED_DATA(Int)
KVR_TYPED_DATA(Bool)
KVR_TYPED_DATA(Float)
KVR_TYPED_DATA(String)
KVR_TYPED_DATA(Sprite)
KVR_TYPED_DATA(Sound)
KVR_TYPED_DATA(Timer)
KVR_TYPED_DATA(Font)
KVR_TYPED_DATA(File)
KVR_TYPED_DATA(Rect)
KVR_TYPED_DATA(RectList)
KVR_TYPED_DATA(ListString)
KVR_TYPED_DATA(Button)
KVR_TYPED_DATA(Input)
KVR_TYPED_DATA(Point)
#undef KVR_TYPED_DATA

}  // namespace typeddata
