// Rectangle-list file data: parsing, then the stored form of what was parsed.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pmx47/base/RectList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RectList list;
  if (!list.AppendFromFileData(std::span(data, size))) return 0;
  if (static_cast<size_t>(list.Size()) > (size - 4) / RectList::kRecordSize) std::abort();
  // What was read is written back and read again unchanged.
  RectList again;
  if (!again.AppendFromFileData(list.ToFileData()) || again.Size() != list.Size()) std::abort();
  for (int32_t i = 0; i < list.Size(); ++i) {
    if (again.GetRectAt(i) != list.GetRectAt(i)) std::abort();
  }
  (void)list.HitTest(0, 0);
  list.SetEnabled(-1, -1, false);
  return 0;
}
