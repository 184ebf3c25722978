/*
 * Loads a whole file or an archive entry into one heap buffer, with the extra zero bytes after it.
 * A load clears the error, opens the file, settles currentEntry_ and lets ReadData check, read and
 * optionally unpack that range. LoadFile describes the whole file as one entry so that it shares
 * this path. Failed steps go through Fail, which closes the file and drops the data, so they can
 * be chained with && and need no cleanup of their own.
 */
#include "pmx47/base/File.h"

#include <cstring>
#include <new>

#include "pmx47/base/ArchiveIndex.h"
#include "pmx47/base/ByteCursor.h"

void File::DropData() {
  data_.reset();
  dataPointer_ = nullptr;
  size_ = 0;
}

void File::Free() {
  Close();
  DropData();
  extra_ = 0;
}

// size_ is left alone, but GetDataSize() answers 0 once dataPointer_ is null, so the caller must
// ask for the size before detaching.
std::unique_ptr<uint8_t[]> File::DetachData() {
  Close();
  dataPointer_ = nullptr;
  return std::move(data_);
}

bool File::Fail(int32_t code) {
  Close();
  DropData();
  error.Set(code);
  return false;
}

// Closing first keeps OpenRead from finding an open side and sending its warning. A count that
// cannot be read still leaves the open successful, with entryCount_ 0.
bool File::OpenArchive(std::string_view path, bool readCount) {
  entryCount_ = 0;
  Close();
  if (!OpenRead(path)) return false;
  if (readCount && !ReadEntryCount()) entryCount_ = 0;
  return true;
}

bool File::ReadEntryCount() {
  uint8_t bytes[4];
  if (Read(bytes, sizeof(bytes)) != 4) return false;
  entryCount_ = static_cast<int32_t>(ByteCursor::LoadU32(bytes));
  return true;
}

bool File::ReadNextEntry() {
  uint8_t bytes[PackEntry::kRecordSize];
  if (Read(bytes, sizeof(bytes)) != static_cast<int64_t>(sizeof(bytes))) return false;
  currentEntry_ = PackEntry::FromBytes(bytes);
  return true;
}

bool File::ReadData(bool unpack) {
  DropData();
  // The entry must lie inside the file: a damaged directory cannot make us allocate more than
  // the file holds or read from elsewhere.
  int64_t fileSize = GetSize();
  // The sum is taken in 64 bits so that it cannot wrap: offset 0xFFFFFFF0 plus size 0x20 gives
  // 0x100000010, not 0x10.
  uint64_t end = uint64_t{currentEntry_.offset} + currentEntry_.size;
  if (fileSize < 0 || end > static_cast<uint64_t>(fileSize) ||
      currentEntry_.size > kMaxUnpackedSize) {
    return Fail(ErrorCode::kAreaCheckError);
  }
  size_t size = currentEntry_.size;
  // The one byte more keeps the allocation above zero for an empty entry; size 100 with extra 2
  // takes 103 bytes.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size + size_t(extra_) + 1]);
  if (!buffer) return Fail(ErrorCode::kMemoryAllocationFailed);
  if (SeekBegin(currentEntry_.offset) != int64_t{currentEntry_.offset}) {
    return Fail(ErrorCode::kLoadFailed);
  }
  if (Read(buffer.get(), size) != static_cast<int64_t>(size)) return Fail(ErrorCode::kLoadFailed);
  data_ = std::move(buffer);
  dataPointer_ = data_.get();
  size_ = static_cast<int32_t>(size);
  // Fail replaces the code that Unpack set, so a bad header and a failed decompression both end as
  // kLoadFailed here.
  if (unpack && !Unpack()) return Fail(ErrorCode::kLoadFailed);
  // size_ is the uncompressed size by now if the data was unpacked, and the zero bytes then rely
  // on the extra room that Unpack requests from Uncompress.
  std::memset(data_.get() + size_, 0, size_t(extra_));
  return true;
}

bool File::Unpack() {
  if (dataPointer_ == nullptr) return true;
  size_t length = static_cast<size_t>(size_);
  if (!HasMagic(dataPointer_, length)) return true;
  uint32_t stated = 0;
  if (!CheckHeader(dataPointer_, length, &stated)) {
    error.Set(ErrorCode::kAreaCheckError);
    return false;
  }
  std::unique_ptr<uint8_t[]> unpacked = Uncompress(dataPointer_ + kHeaderSize, length - kHeaderSize,
                                                   stated, static_cast<size_t>(extra_));
  if (!unpacked) {
    error.Set(ErrorCode::kLoadFailed);
    return false;
  }
  // The packed buffer is the input of Uncompress, so it is released only now that the result
  // exists.
  data_ = std::move(unpacked);
  dataPointer_ = data_.get();
  size_ = static_cast<int32_t>(stated);
  return true;
}

bool File::Exists(std::string_view path) {
  EasyFile probe;
  return probe.OpenRead(path);
}

int32_t File::GetEntryCount(std::string_view archive) {
  bool opened = OpenArchive(archive, true);
  Close();
  if (!opened || entryCount_ < 0) return 0;
  return entryCount_;
}

bool File::SeekInOpenArchive(int32_t index) {
  std::shared_ptr<const ArchiveIndex> directory = ArchiveIndex::Get(reader_.Host());
  entryCount_ = directory->StatedCount();
  if (index < 0 || index >= directory->StatedCount()) return Fail(ErrorCode::kAreaCheckError);
  const PackEntry* entry = directory->At(index);
  if (entry == nullptr) return Fail(ErrorCode::kAreaCheckError);  // directory cut short
  // Copied, since the directory may be released when this function returns.
  currentEntry_ = *entry;
  return true;
}

bool File::FindInOpenArchive(std::string_view name) {
  std::shared_ptr<const ArchiveIndex> directory = ArchiveIndex::Get(reader_.Host());
  entryCount_ = directory->StatedCount();
  int32_t found = directory->Find(name);
  if (found < 0) {
    // A directory shorter than its count is damage; otherwise the name is just absent.
    bool cutShort = directory->PresentCount() < directory->StatedCount();
    return Fail(cutShort ? ErrorCode::kAreaCheckError : ErrorCode::kLoadFailed);
  }
  currentEntry_ = *directory->At(found);
  return true;
}

bool File::OpenForLookup(std::string_view archive) {
  error.Set(0);
  return OpenArchive(archive, false) || Fail(ErrorCode::kOpenFailed);
}

bool File::ReadOpenEntry(bool unpack) {
  const bool loaded = ReadData(unpack);
  Close();
  return loaded;
}

// A failed lookup also drops data loaded earlier, while a successful one keeps it.
bool File::SeekEntry(std::string_view archive, int32_t index) {
  if (!OpenForLookup(archive)) return false;
  const bool found = SeekInOpenArchive(index);
  Close();
  return found;
}

bool File::FindEntry(std::string_view archive, std::string_view name) {
  if (!OpenForLookup(archive)) return false;
  const bool found = FindInOpenArchive(name);
  Close();
  return found;
}

bool File::LoadFile(std::string_view path, bool unpack) {
  error.Set(0);
  if (!OpenArchive(path, false)) return Fail(ErrorCode::kOpenFailed);
  int64_t size = GetSize();
  if (size < 0 || size > kMaxUnpackedSize) return Fail(ErrorCode::kAreaCheckError);
  currentEntry_ = PackEntry();
  currentEntry_.size = static_cast<uint32_t>(size);
  return ReadOpenEntry(unpack);
}

// The given entry is not looked up in the directory; ReadData just checks its range and size.
bool File::LoadEntry(std::string_view archive, const PackEntry& entry, bool unpack) {
  error.Set(0);
  PackEntry copy = entry;  // entry may be our own current entry
  if (!OpenArchive(archive, true)) return Fail(ErrorCode::kOpenFailed);
  currentEntry_ = copy;
  return ReadOpenEntry(unpack);
}

// The archive is opened once for the lookup and the load.
bool File::LoadByName(std::string_view archive, std::string_view name, bool unpack) {
  return OpenForLookup(archive) && FindInOpenArchive(name) && ReadOpenEntry(unpack);
}

bool File::LoadByIndex(std::string_view archive, int32_t index, bool unpack) {
  return OpenForLookup(archive) && SeekInOpenArchive(index) && ReadOpenEntry(unpack);
}

// A given entry wins over the other fields. With an archive the index is ignored, so index 5 still
// loads by name; an index without an archive ends as kInvalidValue.
bool File::Load(const LoadRequest& request) {
  if (request.entry != nullptr) return LoadEntry(request.archive, *request.entry, request.unpack);
  if (request.archive.empty() && request.index == -1) {
    return LoadFile(request.name, request.unpack);
  }
  if (!request.archive.empty()) return LoadByName(request.archive, request.name, request.unpack);
  error.Set(0);
  return Fail(ErrorCode::kInvalidValue);
}
