#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pmx47/base/Rect.h"

// An ordered list of rectangles, each with an enabled flag: the hit areas of buttons and
// clickable maps. The file form is int32 count, then count records of four int32 (left, top,
// right, bottom), little-endian; the flags are not stored.
struct LoadRequest;

class RectList {
 public:
  struct Entry {
    Rect rect;
    bool enabled = true;
  };

  // Bytes of one stored rectangle.
  static constexpr size_t kRecordSize = 16;

  RectList() = default;

  void Clear() { entries_.clear(); }
  void Reserve(size_t count) { entries_.reserve(count); }
  int32_t Size() const { return static_cast<int32_t>(entries_.size()); }
  bool IsValidIndex(int32_t i) const { return i >= 0 && i < Size(); }

  // Appends an enabled entry; true.
  bool Add(int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool Erase(int32_t i);
  bool GetRect(int32_t i, Rect* out) const;
  bool SetRect(int32_t i, int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Entry i's rectangle, or (0, 0, 0, 0) for an invalid index.
  Rect GetRectAt(int32_t i) const;
  Rect* RectAt(int32_t i);
  const Rect* RectAt(int32_t i) const;
  bool IsEnabled(int32_t i) const;
  // Sets the flag of entries first..end-1. end -1 means the whole list when first is -1 too,
  // else the single entry first; end is cut to the size and first raised to 0. True.
  bool SetEnabled(int32_t first, int32_t end, bool value);

  // Index of the first enabled entry containing the point, else -1.
  int32_t HitTest(int32_t x, int32_t y) const;
  int32_t HitTestPoint(const Point& p) const { return HitTest(p.x, p.y); }
  // The same for the cursor in the window's client coordinates; -1 without a window system or
  // for an unknown window.
  int32_t HitTestCursor(kvr::ui::Hwnd window) const;

  // Loads the file form (a plain file or an archive entry, possibly "ZLC3"-packed) and appends
  // its rectangles as enabled entries; false when the file cannot be loaded.
  [[nodiscard]] bool Load(const LoadRequest& request);
  // Writes the file form to the game path, replacing the file through a temporary one (an empty
  // list writes a count of 0, so stale areas never reload); false when it cannot be written.
  [[nodiscard]] bool Save(std::string_view path) const;

  // Appends the rectangles of a file form as enabled entries. A file shorter than its count
  // says gives the records it holds; a negative count none. False (nothing added) when the
  // data is too short to hold the count.
  [[nodiscard]] bool AppendFromFileData(std::span<const uint8_t> data);
  // The file form of the list (an empty list gives a count of 0).
  std::vector<uint8_t> ToFileData() const;

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};
