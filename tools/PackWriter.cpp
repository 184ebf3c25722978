/*
 * Collects named blocks of data in memory and lays them out as one pack archive. Add does the
 * checking and compressing, so Build only has to compute offsets and copy, and Write stores
 * Build's result. An empty vector stands for failure throughout.
 */
#include "tools/PackWriter.h"

#include <algorithm>

#include "platform/os/FileSystem.h"
#include "pmx47/base/ByteCursor.h"
#include "pmx47/base/LzCompress.h"
#include "pmx47/base/PackEntry.h"
#include "tools/HostFiles.h"

namespace kvr::tools {

bool PackWriter::Add(std::string_view cp932Name, std::vector<uint8_t> data, bool compress,
                     int level) {
  if (cp932Name.empty() || cp932Name.size() >= PackEntry::kNameSize) return false;
  if (compress) {
    data = LzCompress::MakeContainer(data.data(), data.size(), level);
    // An empty container means that compression failed; the entry is not added.
    if (data.empty()) return false;
  }
  entries_.push_back(Entry{std::string(cp932Name), std::move(data)});
  return true;
}

bool PackWriter::AddFile(const std::string& hostPath, std::string_view cp932Name, bool compress) {
  std::vector<uint8_t> data;
  return HostFiles::Read(hostPath, &data) && Add(cp932Name, std::move(data), compress);
}

std::vector<uint8_t> PackWriter::Build() const {
  // Data begins after the directory: with 2 entries at 4 + 2 x 64 = 132, which is the first
  // entry's offset.
  uint64_t offset = 4 + uint64_t{PackEntry::kRecordSize} * entries_.size();
  uint64_t total = offset;
  for (const Entry& entry : entries_) total += entry.data.size();
  // Summed in 64 bits and tested before the allocation, so the 32-bit casts below lose nothing.
  if (total > UINT32_MAX || entries_.size() > INT32_MAX) return {};

  std::vector<uint8_t> archive(static_cast<size_t>(total));
  ByteCursor::StoreU32(static_cast<uint32_t>(entries_.size()), archive.data());
  uint8_t* record = archive.data() + 4;
  for (const Entry& entry : entries_) {
    PackEntry packed;
    packed.offset = static_cast<uint32_t>(offset);
    packed.size = static_cast<uint32_t>(entry.data.size());
    (void)packed.SetName(entry.name);
    packed.ToBytes(record);
    record += PackEntry::kRecordSize;
    std::copy(entry.data.begin(), entry.data.end(),
              archive.begin() + static_cast<ptrdiff_t>(offset));
    offset += entry.data.size();
  }
  return archive;
}

bool PackWriter::Write(const std::string& hostPath) const {
  std::vector<uint8_t> archive = Build();
  // Can only mean an archive too large, since one without entries still has its four count bytes.
  if (archive.empty()) return false;
  return os::FileSystem::WriteFileAtomically(hostPath, archive);
}

}  // namespace kvr::tools
