// Seeds of the rectangle-list and script-text fuzz targets.
#include <cstring>

#include "platform/os/CodePage.h"
#include "pmx47/base/RectList.h"
#include "tools/seeds/FuzzSeeds.h"

namespace {

// A script-text input: value kind, eight bytes of number, then the text.
std::vector<uint8_t> TextInput(uint8_t kind, int64_t number, std::string_view utf8) {
  // One byte of kind and eight of number; the text is appended after them without a terminator.
  std::vector<uint8_t> out(9);
  out[0] = kind;
  // Copied bytewise because offset 1 is not aligned for an int64_t; the bytes keep the host's
  // order.
  std::memcpy(out.data() + 1, &number, sizeof number);
  std::string text = os::Utf8ToCp932Lossy(utf8);
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

}  // namespace

KVR_FUZZ_SEEDS(fuzz_rect_list) {
  RectList list;
  seeds.Add("empty", list.ToFileData());
  list.Add(0, 0, 640, 480);
  list.Add(-10, -20, 30, 40);
  seeds.Add("two", list.ToFileData());
  std::vector<uint8_t> full = list.ToFileData();
  // Cuts the file to its first 24 bytes; the full data must be at least that long.
  seeds.Add("short", std::vector<uint8_t>(full.begin(), full.begin() + 4 + 20));
}

KVR_FUZZ_SEEDS(fuzz_script_text) {
  seeds.Add("int", TextInput(0, 42, "HP %05d"));
  // The number is the bit pattern of the double 1.5.
  seeds.Add("float", TextInput(1, 0x3FF8000000000000, "%%rate %f"));
  // In code page 932 the second byte of both 表 and ソ is 0x5C, the backslash, so a bytewise search
  // finds false separators or escapes.
  seeds.Add("string", TextInput(2, 0, "名前=%s表示\\ソ.txt"));
  seeds.Add("path", TextInput(3, 0, "data\\表\\ソ.bmp \"a b\" c\\\"d 0x1F"));
}
