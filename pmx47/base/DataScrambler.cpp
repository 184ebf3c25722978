/*
 * Applies and reverses the byte shuffle and the bit mapping in place, using maps built by the
 * constructor. Scrambling maps the bits and then moves the bytes with the inverse permutation;
 * unscrambling reads row and kind from the header, moves the bytes back and then maps the bits.
 */
#include "pmx47/base/DataScrambler.h"

#include <algorithm>

namespace {

// One group permutation: the reading direction sets out[i] = in[P[i]], the writing direction
// out[P[i]] = in[i].
template <size_t N>
void PermuteGroups(uint8_t* data, size_t length, const std::array<uint8_t, N>& permutation,
                   bool reading) {
  // The copy is needed because the permuted writes would overwrite bytes still to be read. With N
  // = 4 and length 8 only bytes 0 to 3 move, since 4 + 4 < 8 is false.
  uint8_t group[N];
  // A group is processed only when at least one byte follows it.
  for (size_t start = 0; start + N < length; start += N) {
    std::copy(data + start, data + start + N, group);
    for (size_t i = 0; i < N; ++i) {
      // With {2, 0, 3, 1}, reading turns ABCD into CADB and writing turns CADB back into ABCD.
      if (reading) {
        data[start + i] = group[permutation[i]];
      } else {
        data[start + permutation[i]] = group[i];
      }
    }
  }
}

bool Shuffle(uint8_t* data, size_t length, int32_t kind, bool reading) {
  switch (kind) {
    case 0:
      PermuteGroups<2>(data, length, {1, 0}, reading);
      return true;
    case 1:
      PermuteGroups<4>(data, length, DataScrambler::kPermutation4, reading);
      return true;
    case 2:
      PermuteGroups<8>(data, length, DataScrambler::kPermutation8, reading);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool DataScrambler::ShuffleBytes(uint8_t* data, size_t length, int32_t kind) const {
  return Shuffle(data, length, kind, /*reading=*/true);
}

bool DataScrambler::UnshuffleBytes(uint8_t* data, size_t length, int32_t kind) const {
  return Shuffle(data, length, kind, /*reading=*/false);
}

bool DataScrambler::UnscrambleBits(uint8_t* data, size_t length, int32_t row) const {
  if (row < 0 || row > 7) return false;
  const uint8_t* map = unscramble_[row];
  for (size_t i = 0; i < length; ++i) data[i] = map[data[i]];
  return true;
}

bool DataScrambler::ScrambleBits(uint8_t* data, size_t length, int32_t row) const {
  if (row < 0 || row > 7) return false;
  // For row 1, 0xFE is inverted to 0x01 and bit 0 moves to bit 1, giving 0x02; UnscrambleBits maps
  // 0x02 back to 0xFE.
  const uint8_t* map = scramble_[row];
  for (size_t i = 0; i < length; ++i) data[i] = map[data[i]];
  return true;
}

bool DataScrambler::UnscrambleImage(uint8_t* data, size_t length) const {
  if (length < kHeaderSize) return false;
  int32_t row = data[0] ^ kHeaderMask;
  int32_t kind = data[1] ^ kHeaderMask;
  // An unknown kind leaves the byte order alone; the bit step still decides the result.
  (void)ShuffleBytes(data + kHeaderSize, length - kHeaderSize, kind);
  return UnscrambleBits(data + kHeaderSize, length - kHeaderSize, row);
}

bool DataScrambler::ScrambleImage(uint8_t* data, size_t length, int32_t row, int32_t kind) const {
  // The kind must fit the header byte; 3 to 255 are accepted and mean no shuffle.
  if (length < kHeaderSize || row < 0 || row > 7 || kind < 0 || kind > 255) return false;
  data[0] = static_cast<uint8_t>(row ^ kHeaderMask);
  data[1] = static_cast<uint8_t>(kind ^ kHeaderMask);
  if (!ScrambleBits(data + kHeaderSize, length - kHeaderSize, row)) return false;
  (void)UnshuffleBytes(data + kHeaderSize, length - kHeaderSize, kind);
  return true;
}
