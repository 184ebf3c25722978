/*
 * Checks that scrambling can be undone exactly, first for its two steps, moving bytes within
 * groups and moving bits within a byte, then for whole images. Inputs are counting sequences, so a
 * displaced byte shows its old index as its value. Buffers are changed in place and then compared
 * with a fresh sequence. Refused parameters and too short images are covered too.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "pmx47/base/DataScrambler.h"

namespace {

std::vector<uint8_t> Sequence(size_t length) {
  std::vector<uint8_t> bytes(length);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

struct ShuffleCase {
  int32_t kind;
  size_t length;
  std::vector<uint8_t> expected;
};

class ShuffleTest : public ::testing::TestWithParam<ShuffleCase> {};

TEST_P(ShuffleTest, ProcessesOnlyGroupsFollowedByAByte) {
  const ShuffleCase& c = GetParam();
  DataScrambler scrambler;
  std::vector<uint8_t> bytes = Sequence(c.length);
  EXPECT_TRUE(scrambler.ShuffleBytes(bytes.data(), bytes.size(), c.kind));
  EXPECT_EQ(bytes, c.expected);
  EXPECT_TRUE(scrambler.UnshuffleBytes(bytes.data(), bytes.size(), c.kind));
  EXPECT_EQ(bytes, Sequence(c.length));
}

// Kinds 0, 1 and 2 work on groups of 2, 4 and 8 bytes. A group that ends exactly at the end of the
// buffer stays as it is: with kind 1 and length 8, bytes 4 to 7 are unchanged, while a ninth byte
// turns them into 6, 4, 7, 5.
INSTANTIATE_TEST_SUITE_P(Kinds, ShuffleTest,
                         ::testing::Values(ShuffleCase{0, 10, {1, 0, 3, 2, 5, 4, 7, 6, 8, 9}},
                                           ShuffleCase{0, 11, {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 10}},
                                           ShuffleCase{1, 8, {2, 0, 3, 1, 4, 5, 6, 7}},
                                           ShuffleCase{1, 9, {2, 0, 3, 1, 6, 4, 7, 5, 8}},
                                           ShuffleCase{2, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
                                           ShuffleCase{2, 9, {5, 2, 7, 0, 6, 1, 4, 3, 8}},
                                           ShuffleCase{0, 0, {}}, ShuffleCase{1, 3, {0, 1, 2}}));

TEST(DataScramblerTest, UnknownKindAndRowChangeNothing) {
  DataScrambler scrambler;
  std::vector<uint8_t> bytes = Sequence(16);
  // A refused call must return before it writes, because all four calls share one buffer that is
  // compared only at the end.
  EXPECT_FALSE(scrambler.ShuffleBytes(bytes.data(), bytes.size(), 3));
  EXPECT_FALSE(scrambler.UnscrambleBits(bytes.data(), bytes.size(), 8));
  EXPECT_FALSE(scrambler.UnscrambleBits(bytes.data(), bytes.size(), -1));
  EXPECT_FALSE(scrambler.ScrambleBits(bytes.data(), bytes.size(), 8));
  EXPECT_EQ(bytes, Sequence(16));
}

TEST(DataScramblerTest, RowsArePermutationsAndUpperRowsUndoLowerOnes) {
  DataScrambler scrambler;
  for (int32_t row = 0; row < 8; ++row) {
    for (int32_t bit = 0; bit < 8; ++bit) {
      int32_t target = bit + scrambler.Shift(row, bit);
      // Example: row 1 sends bit 3 to (15 + 1) % 8 = 0, so the shift is -3, and row 9 must shift
      // bit 0 back by +3.
      EXPECT_EQ(target, (5 * bit + row) % 8);
      EXPECT_EQ(target + scrambler.Shift(row + 8, target), bit);
    }
    // The buffer holds each byte value once, so two values scrambled to the same result could not
    // both come back.
    std::vector<uint8_t> all(256);
    std::iota(all.begin(), all.end(), uint8_t{0});
    std::vector<uint8_t> bytes = all;
    ASSERT_TRUE(scrambler.ScrambleBits(bytes.data(), bytes.size(), row));
    EXPECT_NE(bytes, all);
    ASSERT_TRUE(scrambler.UnscrambleBits(bytes.data(), bytes.size(), row));
    EXPECT_EQ(bytes, all);
  }
}

TEST(DataScramblerTest, ImagesRoundTripForEveryRowAndKind) {
  DataScrambler scrambler;
  for (int32_t row = 0; row < 8; ++row) {
    for (int32_t kind : {0, 1, 2, 3, 200}) {
      for (size_t length : {4u, 5u, 12u, 13u, 100u}) {
        std::vector<uint8_t> image = Sequence(length);
        // ShuffleBytes refuses kind 3, yet an image with that kind must still succeed and
        // round-trip.
        ASSERT_TRUE(scrambler.ScrambleImage(image.data(), image.size(), row, kind));
        EXPECT_EQ(image[0], row ^ DataScrambler::kHeaderMask);
        // Neither row nor kind is passed in, so both have to be recoverable from the image itself.
        // The comparison below skips the first four bytes, which the header occupies.
        ASSERT_TRUE(scrambler.UnscrambleImage(image.data(), image.size()));
        std::vector<uint8_t> expected = Sequence(length);
        EXPECT_TRUE(std::equal(image.begin() + 4, image.end(), expected.begin() + 4))
            << "row " << row << " kind " << kind << " length " << length;
      }
    }
  }
}

TEST(DataScramblerTest, ImagesShorterThanTheHeaderOrWithABadRowFail) {
  DataScrambler scrambler;
  std::vector<uint8_t> image = {0x5A, 0x5A, 0};
  EXPECT_FALSE(scrambler.UnscrambleImage(image.data(), image.size()));
  // Five bytes are long enough for an image, so this failure has to come from the header's
  // content.
  image = {0x5A ^ 9, 0x5A, 0, 0, 7};
  EXPECT_FALSE(scrambler.UnscrambleImage(image.data(), image.size()));
}

}  // namespace
