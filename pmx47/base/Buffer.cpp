/*
 * Allocates, frees and saves one owned block, with Create and SaveToFile resetting error before
 * they record a failure there.
 */
#include "pmx47/base/Buffer.h"

#include <new>

#include "pmx47/base/File.h"

bool Buffer::Create(size_t size) {
  error.Set(0);
  Release();
  // A zero size still gets one byte, so the pointer is non-null and SaveToFile sees an empty
  // block, not a missing one.
  data_.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]());
  if (!data_) {
    error.Set(ErrorCode::kCreateFailed);
    return false;
  }
  size_ = size;
  return true;
}

void Buffer::Release() {
  data_.reset();
  size_ = 0;
}

bool Buffer::SaveToFile(std::string_view path) {
  error.Set(0);
  if (!data_) {
    error.Set(ErrorCode::kPointerNull);
    return false;
  }
  File file;
  if (!file.OpenWrite(path)) {
    error.Set(ErrorCode::kOpenFailed);
    return false;
  }
  bool written = file.Write(data_.get(), size_) == static_cast<int64_t>(size_);
  file.Close();
  if (!written) error.Set(ErrorCode::kSaveFailed);
  return written;
}
