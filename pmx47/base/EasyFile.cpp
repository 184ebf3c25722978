/*
 * Puts a reader and a writer behind one object and sends each call to the side that is open.
 * Opening either side first closes whatever was open, so the methods can test the reader and then
 * the writer without the two competing. Reads and writes set the side's flags for a single call
 * through their value stacks and restore them afterwards.
 */
#include "pmx47/base/EasyFile.h"

#include <string>

#include "platform/os/CodePage.h"
#include "platform/os/PathResolver.h"
#include "pmx47/base/DebugOutput.h"
#include "pmx47/base/FileFinder.h"

namespace {

using os::FileTimeKind;

// The warnings are kept as UTF-8 in the source and converted once.
void Warn(const char* utf8Text) {
  DebugOutputText(os::Utf8ToCp932Lossy(utf8Text));
}

}  // namespace

// One return after the reader is enough: OpenRead and OpenWrite both pass through here, so they
// leave at most one side open.
void EasyFile::CloseForOpen() {
  if (reader_.IsOpen()) {
    reader_.Close();
    Warn("EasyFile: (WARN)オープンしていた読み取りファイルが強制的に閉じられました");
    return;
  }
  if (writer_.IsOpen()) {
    writer_.Close();
    Warn("EasyFile: (WARN)オープンしていた書き込みファイルが強制的に閉じられました");
  }
}

bool EasyFile::OpenRead(std::string_view path) {
  CloseForOpen();
  return reader_.Open(path);
}

bool EasyFile::OpenWrite(std::string_view path) {
  CloseForOpen();
  return writer_.Open(path);
}

// The reverse argument overrides the reader's own flag for this call, and Pop puts the former
// value back. The bytes read are turned round as one block, not value by value: 01 02 03 04
// arrives as 04 03 02 01.
int64_t EasyFile::Read(void* buffer, size_t size, bool reverse) {
  if (!reader_.IsOpen()) return -1;
  reader_.reverseBytes.Push();
  reader_.reverseBytes.Set(reverse);
  int64_t got = reader_.Read(buffer, size);
  reader_.reverseBytes.Pop();
  return got;
}

// With flag false this is a plain forward Read that moves the position on. The keepPosition flag
// is popped even when Read answers -1 for a closed reader, so the saved values stay balanced.
int64_t EasyFile::Peek(void* buffer, size_t size, bool flag) {
  reader_.keepPosition.Push();
  reader_.keepPosition.Set(flag);
  int64_t got = Read(buffer, size, flag);
  reader_.keepPosition.Pop();
  return got;
}

int64_t EasyFile::Write(const void* buffer, size_t size, bool reverse) {
  if (!writer_.IsOpen()) return -1;
  writer_.reverseBytes.Push();
  writer_.reverseBytes.Set(reverse);
  int64_t put = writer_.Write(buffer, size);
  writer_.reverseBytes.Pop();
  return put;
}

// The closed case is settled here with -1, because FileSide::Seek answers 0 when its file is not
// open.
int64_t EasyFile::Seek(int32_t origin, int64_t distance) {
  FileSide* side = reader_.IsOpen()   ? static_cast<FileSide*>(&reader_)
                   : writer_.IsOpen() ? static_cast<FileSide*>(&writer_)
                                      : nullptr;
  if (side == nullptr) return -1;
  switch (origin) {
    case 0:
      return side->SeekBegin(distance);
    case 1:
      return side->SeekCurrent(distance);
    case 2:
      return side->SeekEnd(distance);
    default:
      return -1;
  }
}

int64_t EasyFile::GetSize(std::string_view /*name*/) const {
  if (reader_.IsOpen()) return reader_.GetSize();
  if (writer_.IsOpen()) return writer_.GetSize();
  return -1;
}

int32_t EasyFile::GetOpenMode() const {
  if (reader_.IsOpen()) return 1;
  if (writer_.IsOpen()) return 2;
  return 0;
}

bool EasyFile::Close() {
  bool wasOpen = reader_.IsOpen() || writer_.IsOpen();
  reader_.Close();
  writer_.Close();
  return wasOpen;
}

// The time getters ask the reader alone, so a file open for writing fails here too, and out is
// then left untouched.
bool EasyFile::GetCreationTime(SystemTime* out) const {
  return reader_.IsOpen() && reader_.GetLocalTime(FileTimeKind::kCreation, out);
}
bool EasyFile::GetLastAccessTime(SystemTime* out) const {
  return reader_.IsOpen() && reader_.GetLocalTime(FileTimeKind::kLastAccess, out);
}
bool EasyFile::GetLastWriteTime(SystemTime* out) const {
  return reader_.IsOpen() && reader_.GetLocalTime(FileTimeKind::kLastWrite, out);
}
bool EasyFile::GetCreationFileTime(FileTimeValue* out) const {
  return reader_.IsOpen() && reader_.GetFileTime(FileTimeKind::kCreation, out);
}
bool EasyFile::GetLastAccessFileTime(FileTimeValue* out) const {
  return reader_.IsOpen() && reader_.GetFileTime(FileTimeKind::kLastAccess, out);
}
bool EasyFile::GetLastWriteFileTime(FileTimeValue* out) const {
  return reader_.IsOpen() && reader_.GetFileTime(FileTimeKind::kLastWrite, out);
}
bool EasyFile::SetCreationTime(const SystemTime& time) {
  return writer_.IsOpen() && writer_.SetLocalTime(FileTimeKind::kCreation, time);
}
bool EasyFile::SetLastAccessTime(const SystemTime& time) {
  return writer_.IsOpen() && writer_.SetLocalTime(FileTimeKind::kLastAccess, time);
}
bool EasyFile::SetLastWriteTime(const SystemTime& time) {
  return writer_.IsOpen() && writer_.SetLocalTime(FileTimeKind::kLastWrite, time);
}
bool EasyFile::SetCreationFileTime(FileTimeValue time) {
  return writer_.IsOpen() && writer_.SetFileTime(FileTimeKind::kCreation, time);
}
bool EasyFile::SetLastAccessFileTime(FileTimeValue time) {
  return writer_.IsOpen() && writer_.SetFileTime(FileTimeKind::kLastAccess, time);
}
bool EasyFile::SetLastWriteFileTime(FileTimeValue time) {
  return writer_.IsOpen() && writer_.SetFileTime(FileTimeKind::kLastWrite, time);
}

// Folder "data" and name "a.txt" search for "data\a.txt"; an empty folder searches for the name
// alone. Unlike File::Exists, which opens the path, this also accepts a folder.
bool EasyFile::Exists(std::string_view folder, std::string_view name) {
  std::string pattern(folder);
  if (!pattern.empty() && !os::PathResolver::EndsWithSeparator(pattern)) {
    pattern.push_back('\\');
  }
  pattern.append(name);
  FileFinder finder;
  return finder.FindFirst(pattern);
}
