/*
 * Does set arithmetic on pixel areas kept as horizontal bands of spans. Combine cuts both operands
 * at every band edge and hands each strip's spans to CombineSpans, which cuts the same way along
 * x; both then join equal neighbours again. The queries rely on what that leaves: bands sorted
 * from top to bottom, none without spans, and spans sorted with gaps between them. Right and
 * bottom edges lie outside the area throughout.
 */
#include "platform/gdi/Region.h"

#include <algorithm>

namespace gdi {

void Region::SetRect(const GdiRect& rect) {
  bands_.clear();
  if (!rect.IsEmpty()) {
    bands_.push_back({rect.top, rect.bottom, {{rect.left, rect.right}}});
  }
}

const std::vector<Region::Span>* Region::SpansAt(int32_t y) const {
  for (const Band& band : bands_) {
    if (y >= band.top && y < band.bottom) {
      return &band.spans;
    }
  }
  return nullptr;
}

std::vector<Region::Span> Region::CombineSpans(const std::vector<Span>& a,
                                               const std::vector<Span>& b, RegionMode mode) {
  std::vector<int32_t> edges;
  for (const Span& s : a) {
    edges.push_back(s.left);
    edges.push_back(s.right);
  }
  for (const Span& s : b) {
    edges.push_back(s.left);
    edges.push_back(s.right);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  auto inside = [](const std::vector<Span>& spans, int32_t x) {
    return std::any_of(spans.begin(), spans.end(),
                       [x](const Span& s) { return x >= s.left && x < s.right; });
  };
  std::vector<Span> out;
  // No span starts or ends between two neighbouring edges, so testing the left edge decides the
  // whole piece. Writing i + 1 < size also copes with an empty list, where size - 1 would wrap
  // around.
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const bool inA = inside(a, edges[i]);
    const bool inB = inside(b, edges[i]);
    bool keep = false;
    switch (mode) {
      case RegionMode::kAnd:
        keep = inA && inB;
        break;
      case RegionMode::kOr:
        keep = inA || inB;
        break;
      case RegionMode::kXor:
        keep = inA != inB;
        break;
      case RegionMode::kDiff:
        keep = inA && !inB;
        break;
      case RegionMode::kCopy:
        keep = inA;
        break;
    }
    if (!keep) {
      continue;
    }
    // Joins touching pieces: 0-5 or 5-10 gives one span 0-10. Left apart, they would make Kind
    // report a complex region and equal sets compare unequal.
    if (!out.empty() && out.back().right == edges[i]) {
      out.back().right = edges[i + 1];
    } else {
      out.push_back({edges[i], edges[i + 1]});
    }
  }
  return out;
}

// Taking the square 0,0-10,10 and removing 2,2-4,4 cuts at y = 0, 2, 4 and 10, leaving bands 0-2
// {0-10}, 2-4 {0-2, 4-10} and 4-10 {0-10}. The result is built apart and moved in last, so a or b
// may be this region itself.
RegionKind Region::Combine(const Region& a, const Region& b, RegionMode mode) {
  std::vector<int32_t> edges;
  for (const Region* r : {&a, &b}) {
    for (const Band& band : r->bands_) {
      edges.push_back(band.top);
      edges.push_back(band.bottom);
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  static const std::vector<Span> kNone;
  std::vector<Band> result;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const std::vector<Span>* sa = a.SpansAt(edges[i]);
    const std::vector<Span>* sb = b.SpansAt(edges[i]);
    std::vector<Span> spans = CombineSpans(sa ? *sa : kNone, sb ? *sb : kNone, mode);
    // A strip without spans must not become a band, since BoundingBox takes the front span of
    // every band.
    if (spans.empty()) {
      continue;
    }
    if (!result.empty() && result.back().bottom == edges[i] && result.back().spans == spans) {
      result.back().bottom = edges[i + 1];
    } else {
      result.push_back({edges[i], edges[i + 1], std::move(spans)});
    }
  }
  bands_ = std::move(result);
  return Kind();
}

RegionKind Region::Kind() const {
  if (bands_.empty()) {
    return RegionKind::kNull;
  }
  return bands_.size() == 1 && bands_[0].spans.size() == 1 ? RegionKind::kSimple
                                                           : RegionKind::kComplex;
}

bool Region::Contains(int32_t x, int32_t y) const {
  const std::vector<Span>* spans = SpansAt(y);
  return spans != nullptr && std::any_of(spans->begin(), spans->end(),
                                         [x](const Span& s) { return x >= s.left && x < s.right; });
}

GdiRect Region::BoundingBox() const {
  if (bands_.empty()) {
    return {};
  }
  // The band order gives top and bottom at once, but any band may reach furthest left or right, so
  // the loop looks at them all.
  GdiRect box{bands_.front().spans.front().left, bands_.front().top,
              bands_.front().spans.back().right, bands_.back().bottom};
  for (const Band& band : bands_) {
    box.left = std::min(box.left, band.spans.front().left);
    box.right = std::max(box.right, band.spans.back().right);
  }
  return box;
}

std::vector<GdiRect> Region::Rects() const {
  std::vector<GdiRect> rects;
  for (const Band& band : bands_) {
    for (const Span& s : band.spans) {
      rects.push_back({s.left, band.top, s.right, band.bottom});
    }
  }
  return rects;
}

}  // namespace gdi
