/*
 * Lays the record out field by field, with the offset at byte 0, the size at 4 and the name at 8.
 */
#include "pmx47/base/PackEntry.h"

#include "pmx47/base/ByteCursor.h"

void PackEntry::ToBytes(uint8_t* out) const {
  ByteCursor::StoreU32(offset, out);
  ByteCursor::StoreU32(size, out + 4);
  std::memcpy(out + 8, name, kNameSize);
}

PackEntry PackEntry::FromBytes(const uint8_t* bytes) {
  PackEntry entry;
  entry.offset = ByteCursor::LoadU32(bytes);
  entry.size = ByteCursor::LoadU32(bytes + 4);
  std::memcpy(entry.name, bytes + 8, kNameSize);
  return entry;
}
