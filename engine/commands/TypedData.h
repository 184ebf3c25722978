#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/script/ValueTypes.h"
#include "pmx47/base/ByteCursor.h"

// The typed data file: one record per write, in order, with nothing else in the file. A record
// is the int32 value-type code of the variable, then its elements (how many is not stored: the
// reader asks for as many as the writer gave). All little-endian. One element is
//   Int     int32                      Rect        int32 left, top, right, bottom
//   Bool    one byte                   RectList    int32 m, then m rectangles of 16 bytes
//   Float   IEEE 754 single            ListString  int32 m, then m strings as String
//   String  int32 n, then n bytes      Point       int32 x, y
// (a String's text ends at its first NUL when read). Sprite, Sound, Timer, Font, File, Button
// and Input variables have no record: nothing is written or read for them, not even the code.
namespace typeddata {

enum class ReadResult {
  kRead,
  kOtherType,  // the record is of another value type than the variable
  kDamaged,    // the data ends early, or a count or length cannot be what the data holds
};

// What one record read did: its result and how many elements it stored, from the first.
struct RecordRead {
  ReadResult result = ReadResult::kRead;
  size_t elements = 0;
};

bool HasRecord(spt::ValueType type);

// One element of the fixed-size types as the records (and the registry's binary values) hold
// it: its size, and its bytes stored at p or loaded from p.
template <spt::ValueType VT>
struct FixedLayout {
  static constexpr size_t kBytes = 0;
};
template <>
struct FixedLayout<spt::ValueType::Int> {
  static constexpr size_t kBytes = 4;
  static void Store(const int32_t& v, uint8_t* p) {
    ByteCursor::StoreU32(static_cast<uint32_t>(v), p);
  }
  static void Load(const uint8_t* p, int32_t& v) {
    v = static_cast<int32_t>(ByteCursor::LoadU32(p));
  }
};
template <>
struct FixedLayout<spt::ValueType::Bool> {
  static constexpr size_t kBytes = 1;
  static void Store(const BoolCell& v, uint8_t* p) { *p = v.Get(); }
  static void Load(const uint8_t* p, BoolCell& v) { v.Set(*p); }
};
template <>
struct FixedLayout<spt::ValueType::Float> {
  static constexpr size_t kBytes = 4;
  static void Store(const float& v, uint8_t* p) {
    ByteCursor::StoreU32(std::bit_cast<uint32_t>(v), p);
  }
  static void Load(const uint8_t* p, float& v) { v = std::bit_cast<float>(ByteCursor::LoadU32(p)); }
};
template <>
struct FixedLayout<spt::ValueType::Rect> {
  static constexpr size_t kBytes = 16;
  static void Store(const Rect& v, uint8_t* p) {
    FixedLayout<spt::ValueType::Int>::Store(v.left, p);
    FixedLayout<spt::ValueType::Int>::Store(v.top, p + 4);
    FixedLayout<spt::ValueType::Int>::Store(v.right, p + 8);
    FixedLayout<spt::ValueType::Int>::Store(v.bottom, p + 12);
  }
  static void Load(const uint8_t* p, Rect& v) {
    int32_t edges[4];
    for (int i = 0; i < 4; ++i) FixedLayout<spt::ValueType::Int>::Load(p + 4 * i, edges[i]);
    v = Rect(edges[0], edges[1], edges[2], edges[3]);
  }
};
template <>
struct FixedLayout<spt::ValueType::Point> {
  static constexpr size_t kBytes = 8;
  static void Store(const Point& v, uint8_t* p) {
    FixedLayout<spt::ValueType::Int>::Store(v.x, p);
    FixedLayout<spt::ValueType::Int>::Store(v.y, p + 4);
  }
  static void Load(const uint8_t* p, Point& v) {
    FixedLayout<spt::ValueType::Int>::Load(p, v.x);
    FixedLayout<spt::ValueType::Int>::Load(p + 4, v.y);
  }
};

// Little-endian fields, for the records and for other writers of script files.
void AppendI32(std::vector<uint8_t>& out, int32_t value);
void AppendF32(std::vector<uint8_t>& out, float value);
// int32 byte length, then the bytes.
void AppendText(std::vector<uint8_t>& out, std::string_view text);

// Appends the record of the elements (a type without records appends nothing).
template <spt::ValueType VT>
void AppendRecord(std::vector<uint8_t>& out, std::span<ElementOf<VT>* const> elements);

// Reads one record into the elements. Every count and length is checked against the bytes left
// before the element it belongs to is stored. A record of another type stores nothing and leaves
// the cursor where it was. A damaged or short record stores the elements the data holds whole,
// in order (an older file with fewer elements than the reader asks for reads what it has), and
// leaves the others as they were; nothing after the fault can be told apart, so the cursor goes
// to the end of the data. A type without records reads nothing and answers kRead.
template <spt::ValueType VT>
RecordRead ReadRecord(ByteCursor& in, std::span<ElementOf<VT>* const> elements);

}  // namespace typeddata
