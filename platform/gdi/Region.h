#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace gdi {

enum class RegionMode { kAnd = 1, kOr = 2, kXor = 3, kDiff = 4, kCopy = 5 };
// What a combination left: empty, one rectangle, or several.
enum class RegionKind { kError = 0, kNull = 1, kSimple = 2, kComplex = 3 };

// A set of pixels kept as horizontal bands, each a sorted list of disjoint spans; equal
// neighbouring bands are merged, so equal sets compare equal.
class Region {
 public:
  Region() = default;
  explicit Region(const GdiRect& rect) { SetRect(rect); }

  void SetRect(const GdiRect& rect);
  void Clear() { bands_.clear(); }
  // this := a (mode) b; kCopy takes a. Returns the kind of the result.
  RegionKind Combine(const Region& a, const Region& b, RegionMode mode);
  RegionKind Kind() const;
  bool Contains(int32_t x, int32_t y) const;
  GdiRect BoundingBox() const;
  // The region as rectangles, band by band, left to right.
  std::vector<GdiRect> Rects() const;

  friend bool operator==(const Region&, const Region&) = default;

 private:
  struct Span {
    int32_t left;
    int32_t right;
    friend bool operator==(const Span&, const Span&) = default;
  };
  struct Band {
    int32_t top;
    int32_t bottom;
    std::vector<Span> spans;
    friend bool operator==(const Band&, const Band&) = default;
  };
  const std::vector<Span>* SpansAt(int32_t y) const;
  static std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b,
                                        RegionMode mode);
  std::vector<Band> bands_;
};

}  // namespace gdi
