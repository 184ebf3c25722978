/*
 * Holds the open host file for both sides and tracks its position in position_, which opening
 * resets and a successful seek updates.
 */
#include "pmx47/base/FileSide.h"

bool FileSide::OpenSide(std::string_view path, os::HostFile::Mode mode) {
  // Positions saved in the previous file mean nothing in the next one, so they go too, even when
  // the open then fails.
  file_.Close();
  positions_.clear();
  position_ = 0;
  if (path.empty()) return false;
  return file_.OpenGamePath(path, mode);
}

int64_t FileSide::Seek(int64_t distance, os::HostFile::Origin origin) {
  if (!file_.IsOpen()) return 0;
  int64_t result = file_.Seek(distance, origin);
  if (result >= 0) position_ = result;
  return result;
}

// A pop without a matching push does nothing, so the position stays where it is.
void FileSide::PopPosition() {
  if (positions_.empty()) return;
  SeekBegin(positions_.back());
  positions_.pop_back();
}

bool FileSide::GetFileTime(os::FileTimeKind kind, FileTimeValue* out) const {
  return file_.GetTime(kind, out);
}

bool FileSide::GetLocalTime(os::FileTimeKind kind, SystemTime* out) const {
  FileTimeValue time;
  return file_.GetTime(kind, &time) && os::FileTimeToLocalSystemTime(time, out);
}

bool FileSide::SetFileTime(os::FileTimeKind kind, FileTimeValue time) {
  return file_.SetTime(kind, time);
}

bool FileSide::SetLocalTime(os::FileTimeKind kind, const SystemTime& time) {
  FileTimeValue converted;
  return os::LocalSystemTimeToFileTime(time, &converted) && file_.SetTime(kind, converted);
}
