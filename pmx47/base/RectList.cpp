/*
 * Keeps the rectangles in one vector whose order matters: an entry's index is how callers name it
 * and also its rank in a hit test. Single-entry access goes through IsValidIndex, so a bad index
 * gives false, null or an empty rectangle. Load passes a file's bytes to AppendFromFileData and
 * Save writes what ToFileData builds, so those two must keep the same record layout. Loading adds
 * to the list, so Clear comes first when only the file's rectangles are wanted.
 */
#include "pmx47/base/RectList.h"

#include <algorithm>

#include "platform/ui/WindowSystem.h"
#include "pmx47/base/File.h"
#include "pmx47/base/TextFile.h"

namespace {

// Built from single bytes, so the host's byte order and the pointer's alignment do not matter.
// Each byte is widened to unsigned before its shift, which keeps a high top byte out of a signed
// shift: FE FF FF FF gives -2.
int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

void AppendInt32(std::vector<uint8_t>& out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

bool RectList::Add(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  entries_.push_back({Rect(left, top, right, bottom), true});
  return true;
}

bool RectList::Erase(int32_t i) {
  if (!IsValidIndex(i)) return false;
  // Later entries move down one index: after erasing 2, the old entry 3 answers to 2.
  entries_.erase(entries_.begin() + i);
  return true;
}

bool RectList::GetRect(int32_t i, Rect* out) const {
  if (!IsValidIndex(i) || out == nullptr) return false;
  *out = entries_[i].rect;
  return true;
}

bool RectList::SetRect(int32_t i, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!IsValidIndex(i)) return false;
  entries_[i].rect = Rect(left, top, right, bottom);
  return true;
}

Rect RectList::GetRectAt(int32_t i) const {
  return IsValidIndex(i) ? entries_[i].rect : Rect();
}

// The pointer leads into the vector, so an Erase, a Clear or an append that reallocates can leave
// it dangling.
Rect* RectList::RectAt(int32_t i) {
  return IsValidIndex(i) ? &entries_[i].rect : nullptr;
}

const Rect* RectList::RectAt(int32_t i) const {
  return IsValidIndex(i) ? &entries_[i].rect : nullptr;
}

bool RectList::IsEnabled(int32_t i) const {
  return IsValidIndex(i) && entries_[i].enabled;
}

bool RectList::SetEnabled(int32_t first, int32_t end, bool value) {
  int64_t stop = end;
  // Held in 64 bits so that first + 1 cannot overflow. SetEnabled(3, -1, v) gives stop 4 and
  // touches entry 3 alone.
  if (end == -1) stop = first == -1 ? Size() : int64_t{first} + 1;
  stop = std::min<int64_t>(stop, Size());
  for (int64_t i = std::max(first, 0); i < stop; ++i) entries_[i].enabled = value;
  return true;
}

// Where enabled areas overlap, the lowest index wins.
int32_t RectList::HitTest(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < Size(); ++i) {
    if (entries_[i].enabled && entries_[i].rect.Contains(x, y)) return i;
  }
  return -1;
}

int32_t RectList::HitTestCursor(kvr::ui::Hwnd window) const {
  kvr::ui::WindowSystem* system = kvr::ui::WindowSystem::Current();
  Point cursor;
  if (system == nullptr || !system->GetCursorPos(window, cursor.x, cursor.y)) return -1;
  return HitTestPoint(cursor);
}

bool RectList::AppendFromFileData(std::span<const uint8_t> data) {
  if (data.size() < 4) return false;
  int32_t count = ReadInt32(data.data());
  // Only whole records count: 44 bytes hold (44 - 4) / 16 = 2, so a stored count of 5 still reads
  // 2.
  size_t available = (data.size() - 4) / kRecordSize;
  size_t n = count > 0 ? std::min(static_cast<size_t>(count), available) : 0;
  entries_.reserve(entries_.size() + n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = data.data() + 4 + i * kRecordSize;
    entries_.push_back(
        {Rect(ReadInt32(p), ReadInt32(p + 4), ReadInt32(p + 8), ReadInt32(p + 12)), true});
  }
  return true;
}

std::vector<uint8_t> RectList::ToFileData() const {
  std::vector<uint8_t> out;
  out.reserve(4 + entries_.size() * kRecordSize);
  AppendInt32(out, Size());
  for (const Entry& e : entries_) {
    AppendInt32(out, e.rect.left);
    AppendInt32(out, e.rect.top);
    AppendInt32(out, e.rect.right);
    AppendInt32(out, e.rect.bottom);
  }
  return out;
}

bool RectList::Load(const LoadRequest& request) {
  File file;
  if (!file.Load(request)) return false;
  return AppendFromFileData(std::span(file.GetData(), static_cast<size_t>(file.GetDataSize())));
}

bool RectList::Save(std::string_view path) const {
  std::vector<uint8_t> data = ToFileData();
  return WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}
