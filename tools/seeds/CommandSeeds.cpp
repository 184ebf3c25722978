// Seeds of the command classes' fuzz targets: typed data records (a type byte and a count byte
// before the file) and rectangle record files, made with the tool library's writers.
#include <bit>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "tools/ByteWriter.h"
#include "tools/DataFileTool.h"
#include "tools/seeds/FuzzSeeds.h"

namespace {

using kvr::tools::ByteWriter;

// The fuzz target's type selectors: Int, Bool, Float, String, Rect, RectList, ListString, Point.
enum Selector : uint8_t { kInt, kBool, kFloat, kString, kRect, kRects, kStrings, kPoint };
// The type codes of the records.
constexpr int32_t kCodes[] = {0, 1, 2, 3, 9, 10, 11, 14};

ByteWriter Header(Selector type, uint8_t count) {
  ByteWriter out;
  out.Byte(type);
  out.Byte(count);
  return out;
}

void Text(ByteWriter& out, std::string_view text) {
  out.Int32(static_cast<int32_t>(text.size()));
  out.Bytes(text);
}

}  // namespace

KVR_FUZZ_SEEDS(fuzz_typed_data) {
  ByteWriter ints = Header(kInt, 3);
  for (int round = 0; round < 2; ++round) {
    ints.Int32(kCodes[kInt]);
    for (int32_t v : {7, -2, 0x7FFFFFFF}) ints.Int32(v);
  }
  seeds.Add("ints", ints.Take());

  ByteWriter floats = Header(kFloat, 2);
  floats.Int32(kCodes[kFloat]);
  floats.Int32(std::bit_cast<int32_t>(2.5f));
  floats.Int32(std::bit_cast<int32_t>(-0.0f));
  seeds.Add("floats", floats.Take());

  ByteWriter strings = Header(kString, 2);
  strings.Int32(kCodes[kString]);
  Text(strings, os::Utf8ToCp932Lossy("ソ表"));
  Text(strings, std::string("nul\0inside", 10));
  seeds.Add("strings", strings.Take());

  ByteWriter lists = Header(kStrings, 1);
  lists.Int32(kCodes[kStrings]);
  lists.Int32(3);
  for (std::string_view text : {"one", "", "three"}) Text(lists, text);
  seeds.Add("string-list", lists.Take());

  ByteWriter rects = Header(kRects, 2);
  rects.Int32(kCodes[kRects]);
  for (int32_t count : {2, 0}) {
    rects.Int32(count);
    for (int32_t i = 0; i < count * 4; ++i) rects.Int32(i - 3);
  }
  seeds.Add("rect-lists", rects.Take());

  ByteWriter mixed = Header(kPoint, 1);
  mixed.Int32(kCodes[kPoint]);
  mixed.Int32(3);
  mixed.Int32(-4);
  mixed.Int32(kCodes[kRect]);
  seeds.Add("point-then-other-type", mixed.Take());

  ByteWriter bools = Header(kBool, 4);
  bools.Int32(kCodes[kBool]);
  for (uint8_t b : {1, 0, 2}) bools.Byte(b);
  seeds.Add("bools-short", bools.Take());
}

KVR_FUZZ_SEEDS(fuzz_rect_records) {
  ByteWriter two;
  two.Int32(2);
  for (int32_t v : {1, 2, 3, 4, -5, -6, 7, 8}) two.Int32(v);
  std::vector<uint8_t> records = two.Take();
  seeds.Add("two", records);
  seeds.Add("packed", kvr::tools::DataFileTool::Compress(records));
  records.resize(records.size() - 5);
  seeds.Add("truncated", records);
  ByteWriter empty;
  empty.Int32(0);
  seeds.Add("empty", empty.Take());
}
