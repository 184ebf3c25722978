#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Scrambles and unscrambles the data files that are stored scrambled (compiled scripts and the
// global data). Two independent steps, each chosen by a parameter from the file's header: a
// shuffle of the bytes in fixed-size groups, and a permutation of the bits of every byte
// combined with an inversion.
//
// Image layout: byte 0 XOR kHeaderMask is the bit row (0-7), byte 1 XOR kHeaderMask the group
// kind (0 pairs, 1 groups of 4, 2 groups of 8, anything else no shuffle); bytes 2 and 3 are
// not used; the scrambled body starts at offset 4.
class DataScrambler {
 public:
  static constexpr uint8_t kHeaderMask = 0x5A;
  static constexpr size_t kHeaderSize = 4;
  // Reader's view of the group permutations: out[g + i] = in[g + P[i]].
  static constexpr std::array<uint8_t, 4> kPermutation4 = {2, 0, 3, 1};
  static constexpr std::array<uint8_t, 8> kPermutation8 = {5, 2, 7, 0, 6, 1, 4, 3};

  // Fills the shift table: row r (0-7) moves bit j to bit (5 * j + r) mod 8, row 8 + r undoes
  // row r. Constant, so that a program's own instance is built into it rather than at its start.
  constexpr DataScrambler() {
    for (int32_t r = 0; r < 8; ++r) {
      for (int32_t j = 0; j < 8; ++j) {
        const int32_t target = (5 * j + r) % 8;
        shifts_[r][j] = target - j;
        // Row 8 + r moves the bit back from target to j.
        shifts_[8 + r][target] = j - target;
      }
    }
    for (int32_t r = 0; r < 8; ++r) {
      for (int32_t value = 0; value < 256; ++value) {
        const auto byte = static_cast<uint8_t>(value);
        unscramble_[r][value] = static_cast<uint8_t>(~MoveBits(byte, r + 8));
        scramble_[r][value] = MoveBits(static_cast<uint8_t>(~byte), r);
      }
    }
  }

  // Applies the kind's reading permutation to every group that is followed by at least one more
  // byte of the range. Kinds other than 0, 1 and 2 give false and change nothing.
  bool ShuffleBytes(uint8_t* data, size_t length, int32_t kind) const;
  // The inverse of ShuffleBytes over the same groups (the writer's direction).
  bool UnshuffleBytes(uint8_t* data, size_t length, int32_t kind) const;
  // Every byte: bits moved by row row + 8, then inverted. A row outside 0-7 gives false and
  // changes nothing.
  bool UnscrambleBits(uint8_t* data, size_t length, int32_t row) const;
  // Every byte: inverted, then bits moved by row row. A row outside 0-7 gives false.
  bool ScrambleBits(uint8_t* data, size_t length, int32_t row) const;

  // Unscrambles a whole image in place (header read, shuffle, bits); false when the image is
  // shorter than its header or its row is outside 0-7.
  bool UnscrambleImage(uint8_t* data, size_t length) const;
  // Scrambles a whole image in place: writes the header for row and kind, scrambles the bits
  // of the body, then applies the inverse shuffle. False for a row outside 0-7 or an image
  // shorter than its header.
  bool ScrambleImage(uint8_t* data, size_t length, int32_t row, int32_t kind) const;

  // The bit shift of bit j in table row (0-15).
  int32_t Shift(int32_t row, int32_t bit) const { return shifts_[row][bit]; }

 private:
  constexpr uint8_t MoveBits(uint8_t byte, int32_t row) const {
    uint8_t moved = 0;
    for (int32_t j = 0; j < 8; ++j) {
      if ((byte >> j) & 1) moved = static_cast<uint8_t>(moved | 1 << (j + shifts_[row][j]));
    }
    return moved;
  }

  int32_t shifts_[16][8] = {};
  // Fused per-row byte maps: bits moved by row r + 8, then inverted (unscramble); inverted, then
  // bits moved by row r (scramble).
  uint8_t unscramble_[8][256] = {};
  uint8_t scramble_[8][256] = {};
};
