#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pmx47/base/Error.h"
#include "pmx47/base/LzCompress.h"
#include "pmx47/base/PackEntry.h"

// What File::Load loads: a plain file (empty archive, index -1), an archive entry by name, or
// a directory entry the caller already holds.
struct LoadRequest {
  std::string name;     // plain file path, or entry name inside the archive
  std::string archive;  // archive path; empty for a plain file
  int32_t index = -1;   // entry index; -1 = none
  const PackEntry* entry = nullptr;
  bool unpack = false;  // replace "ZLC3" data by its uncompressed bytes
};

// Loads a whole plain file, or one entry of a pack archive, into one buffer, optionally
// unpacking "ZLC3" data. A pack archive is an int32 entry count, that many 64-byte PackEntry
// records, then the data. Every load closes the file before it returns; a failed load leaves no
// data and sets the error code. Paths are game paths. One thread at a time per object; any
// number of objects may read the same archive at once.
class File : public LzCompress {
 public:
  File() : error("File") {}
  ~File() override { Free(); }

  // Closes the file, frees the data and sets extra to 0.
  void Free();
  // Closes the file and hands the data to the caller (GetDataSize() bytes, plus the extra
  // zero bytes); the object then holds no data.
  std::unique_ptr<uint8_t[]> DetachData();

  // Opens the path for reading and, with readCount, reads the entry count (0 when the file is
  // shorter than 4 bytes). The result is the open's result.
  [[nodiscard]] bool OpenArchive(std::string_view path, bool readCount);
  // Reads the 4-byte count at the current position; true when 4 bytes came.
  [[nodiscard]] bool ReadEntryCount();
  // Reads the next 64-byte record into the current entry; true when 64 bytes came.
  [[nodiscard]] bool ReadNextEntry();
  // Loads the current entry's bytes from the open file (see LoadEntry).
  [[nodiscard]] bool ReadData(bool unpack);
  // Replaces loaded "ZLC3" data by its uncompressed bytes; other data stays as it is.
  [[nodiscard]] bool Unpack();

  // True when the path names a file that can be opened for reading (not a directory).
  bool Exists(std::string_view path);
  // The archive's entry count, 0 when it cannot be opened (or states a negative count).
  int32_t GetEntryCount(std::string_view archive);
  // Makes entry index the current entry.
  [[nodiscard]] bool SeekEntry(std::string_view archive, int32_t index);
  // Makes the first entry of that name the current entry (A-Z and a-z equal).
  [[nodiscard]] bool FindEntry(std::string_view archive, std::string_view name);

  [[nodiscard]] bool LoadFile(std::string_view path, bool unpack);
  [[nodiscard]] bool LoadEntry(std::string_view archive, const PackEntry& entry, bool unpack);
  [[nodiscard]] bool LoadByName(std::string_view archive, std::string_view name, bool unpack);
  [[nodiscard]] bool LoadByIndex(std::string_view archive, int32_t index, bool unpack);
  // Entry given: LoadEntry; empty archive and no index: LoadFile; archive given: LoadByName.
  // A request with an index but no archive has nothing to read and fails.
  [[nodiscard]] bool Load(const LoadRequest& request);

  const uint8_t* GetData() const { return dataPointer_; }
  // The size of the loaded data (after unpacking, the uncompressed size).
  int32_t GetDataSize() const { return dataPointer_ != nullptr ? size_ : 0; }
  int32_t GetCount() const { return entryCount_; }
  const PackEntry& GetCurrentEntry() const { return currentEntry_; }
  // Zero bytes appended after the data of each load (for readers that want a terminator).
  void SetExtra(int32_t extra) { extra_ = extra < 0 ? 0 : extra; }
  int32_t GetExtra() const { return extra_; }

  Error error;

 private:
  // Fails with code, dropping what the load had done.
  bool Fail(int32_t code);
  // Clears the error and opens the archive; fails with kOpenFailed.
  bool OpenForLookup(std::string_view archive);
  // With the archive open: makes the entry of that index (or the first of that name) current,
  // or fails as SeekEntry (FindEntry) does, closing the archive.
  bool SeekInOpenArchive(int32_t index);
  bool FindInOpenArchive(std::string_view name);
  // Loads the current entry from the open archive and closes it.
  bool ReadOpenEntry(bool unpack);
  void DropData();

  std::unique_ptr<uint8_t[]> data_;
  int32_t entryCount_ = 0;
  PackEntry currentEntry_;
  const uint8_t* dataPointer_ = nullptr;
  int32_t extra_ = 0;
};
