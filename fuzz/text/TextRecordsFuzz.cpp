// The readers of message text from untrusted bytes: the first byte chooses the text-line record
// of a compiled statement (even) or a backlog file (odd). A backlog that loads saves back to
// bytes that load to the same backlog.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/script/ImageCursor.h"
#include "engine/script/TextLineRecord.h"
#include "engine/text/Backlog.h"
#include "pmx47/base/ByteCursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> body(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    ImageCursor cursor(body);
    TextLineRecord record;
    if (record.Read(cursor) && cursor.Position() > body.size()) __builtin_trap();
    return 0;
  }
  ByteCursor in(body.data(), body.size());
  Backlog backlog;
  if (!backlog.Load(in)) return 0;
  std::vector<uint8_t> saved;
  backlog.Save(saved);
  ByteCursor again(saved.data(), saved.size());
  Backlog reloaded;
  std::vector<uint8_t> resaved;
  if (!reloaded.Load(again) || again.Remaining() != 0) __builtin_trap();
  reloaded.Save(resaved);
  if (resaved != saved) __builtin_trap();
  return 0;
}
