#include "pmx47/base/ArchiveIndex.h"

#include <algorithm>
#include <mutex>

#include "platform/os/HostFile.h"
#include "platform/os/PathResolver.h"
#include "pmx47/base/ByteCursor.h"

namespace {

constexpr size_t kMaxCachedArchives = 32;
// More records than any real archive holds (64 MB of directory). A damaged count over a large
// archive must not turn its whole data into a directory in memory; records past this limit are
// treated as absent.
constexpr int64_t kMaxEntries = int64_t{1} << 20;

struct CachedIndex {
  os::FileIdentity identity;
  uint64_t changeCount = 0;
  std::shared_ptr<const ArchiveIndex> index;
};

std::mutex cacheMutex;
std::unordered_map<std::string, CachedIndex> cache;

}  // namespace

std::string ArchiveIndex::FoldKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

std::shared_ptr<const ArchiveIndex> ArchiveIndex::Read(os::HostFile& file) {
  auto index = std::make_shared<ArchiveIndex>();
  index->fileSize_ = file.Size();
  uint8_t countBytes[4];
  if (index->fileSize_ < 4 || file.Seek(0, os::HostFile::Origin::kBegin) != 0 ||
      file.Read(countBytes, 4) != 4) {
    index->fileSize_ = std::max<int64_t>(index->fileSize_, 0);
    return index;
  }
  index->statedCount_ = static_cast<int32_t>(ByteCursor::LoadU32(countBytes));
  if (index->statedCount_ <= 0) return index;
  // Never more records than the file holds, whatever the count says.
  int64_t fits = (index->fileSize_ - 4) / static_cast<int64_t>(PackEntry::kRecordSize);
  int64_t wanted = std::min<int64_t>({index->statedCount_, fits, kMaxEntries});
  std::vector<uint8_t> directory(static_cast<size_t>(wanted) * PackEntry::kRecordSize);
  int64_t got = file.Read(directory.data(), directory.size());
  if (got < 0) got = 0;
  size_t present = static_cast<size_t>(got) / PackEntry::kRecordSize;
  index->entries_.reserve(present);
  index->firstByName_.reserve(present);
  for (size_t i = 0; i < present; ++i) {
    const PackEntry entry = PackEntry::FromBytes(directory.data() + i * PackEntry::kRecordSize);
    index->entries_.push_back(entry);
    if (entry.HasValidName()) {
      index->firstByName_.emplace(FoldKey(entry.Name()), static_cast<int32_t>(i));
    }
  }
  return index;
}

std::shared_ptr<const ArchiveIndex> ArchiveIndex::Get(os::HostFile& file) {
  os::FileIdentity identity;
  if (!file.GetIdentity(&identity)) return Read(file);
  uint64_t changeCount = os::PathResolver::Instance().ChangeCount();
  {
    std::lock_guard lock(cacheMutex);
    auto found = cache.find(file.HostPath());
    if (found != cache.end() && found->second.identity == identity &&
        found->second.changeCount == changeCount) {
      return found->second.index;
    }
  }
  std::shared_ptr<const ArchiveIndex> index = Read(file);
  std::lock_guard lock(cacheMutex);
  if (cache.size() >= kMaxCachedArchives) cache.clear();
  cache[file.HostPath()] = CachedIndex{identity, changeCount, index};
  return index;
}

void ArchiveIndex::ClearCache() {
  std::lock_guard lock(cacheMutex);
  cache.clear();
}

const PackEntry* ArchiveIndex::At(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(entries_.size())) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

int32_t ArchiveIndex::Find(std::string_view name) const {
  // A 56-byte or longer name cannot equal a terminated record name.
  if (name.size() >= PackEntry::kNameSize) return -1;
  auto found = firstByName_.find(FoldKey(name));
  return found == firstByName_.end() ? -1 : found->second;
}
