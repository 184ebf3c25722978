/*
 * Checks region arithmetic in two ways: pixel by pixel against plain boolean logic, and by
 * building a rectangle from rows to see that equal areas compare equal however they were made.
 */
#include <gtest/gtest.h>

#include "platform/gdi/Region.h"

using gdi::GdiRect;
using gdi::Region;
using gdi::RegionKind;
using gdi::RegionMode;

TEST(RegionTest, CombinationsOfTwoOverlappingRectangles) {
  const Region a(GdiRect{0, 0, 4, 4});
  const Region b(GdiRect{2, 2, 6, 6});
  struct Case {
    RegionMode mode;
    int expectedPixels;
    RegionKind kind;
  };
  // Each square has 16 pixels and they share 4, so the union has 16 + 16 - 4 = 28, the exclusive
  // part 24 and the difference 12.
  const Case cases[] = {{RegionMode::kAnd, 4, RegionKind::kSimple},
                        {RegionMode::kOr, 28, RegionKind::kComplex},
                        {RegionMode::kXor, 24, RegionKind::kComplex},
                        {RegionMode::kDiff, 12, RegionKind::kComplex},
                        {RegionMode::kCopy, 16, RegionKind::kSimple}};
  for (const Case& c : cases) {
    Region result;
    EXPECT_EQ(result.Combine(a, b, c.mode), c.kind);
    int pixels = 0;
    // The scan goes one pixel beyond both squares on every side, to catch a result that spills
    // over.
    for (int y = -1; y < 7; ++y) {
      for (int x = -1; x < 7; ++x) {
        const bool inA = a.Contains(x, y), inB = b.Contains(x, y);
        const bool expected = c.mode == RegionMode::kAnd    ? inA && inB
                              : c.mode == RegionMode::kOr   ? inA || inB
                              : c.mode == RegionMode::kXor  ? inA != inB
                              : c.mode == RegionMode::kDiff ? inA && !inB
                                                            : inA;
        EXPECT_EQ(result.Contains(x, y), expected) << x << "," << y;
        pixels += expected ? 1 : 0;
      }
    }
    EXPECT_EQ(pixels, c.expectedPixels);
  }
}

TEST(RegionTest, RowRunsMergeIntoCanonicalBands) {
  // Adding one-row runs the way a colour-key scan does gives the same region as the rectangle.
  Region built;
  for (int y = 0; y < 3; ++y) {
    Region row(GdiRect{1, y, 5, y + 1});
    // The target is also an operand, so Combine must not overwrite its rectangles before it has
    // read them.
    built.Combine(built, row, RegionMode::kOr);
  }
  EXPECT_EQ(built, Region(GdiRect{1, 0, 5, 3}));
  EXPECT_EQ(built.Kind(), RegionKind::kSimple);
  EXPECT_EQ(built.BoundingBox(), (GdiRect{1, 0, 5, 3}));
  Region empty;
  // A region minus itself leaves nothing, which is its own kind and holds no rectangles.
  EXPECT_EQ(empty.Combine(built, built, RegionMode::kDiff), RegionKind::kNull);
  EXPECT_TRUE(empty.Rects().empty());
}
