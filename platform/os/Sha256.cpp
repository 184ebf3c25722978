/*
 * Hashes bytes fed in pieces of any size and builds keyed digests and hex text on top of that. Add
 * gathers input in a 64-byte buffer and hands each full buffer to Block, which folds it into the
 * eight state words. Finish pads through the same Add path and then reads the digest out of the
 * state, so it comes last and once per object. HmacSha256 runs two such hashes, one nested in the
 * other.
 */
#include "platform/os/Sha256.h"

#include <algorithm>

namespace os {
namespace {

constexpr std::array<uint32_t, 64> kRounds = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Needs n from 1 to 31: for 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr uint32_t Rotate(uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::Block(const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Words are read big-endian whatever the host's byte order: bytes 61 62 63 80 give 0x61626380.
    // Each byte is widened to unsigned first, because a promoted int shifted by 24 could run into
    // the sign bit.
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 |
           uint32_t{block[4 * i + 2]} << 8 | uint32_t{block[4 * i + 3]};
  }
  // Each new word reaches back at most 16 places, so going upwards finds its inputs already filled
  // in.
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                        kRounds[i] + w[i];
    const uint32_t t2 =
        (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The working words move down one place from the end, so each is copied before it is
    // overwritten; t1 and t2 are taken beforehand because they need the old values.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The result is added to the state from before the block, which chains the blocks together.
  // Unsigned sums wrap modulo 2^32, as the algorithm requires.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::Add(std::span<const uint8_t> bytes) {
  totalBytes_ += bytes.size();
  size_t at = 0;
  while (at < bytes.size()) {
    // The buffer is never full here, so take is at least 1 and the loop ends. With 60 bytes
    // pending and 10 to add, the first pass takes 4 and runs Block, the second leaves 6 pending.
    const size_t take = std::min(kBlockBytes - pendingBytes_, bytes.size() - at);
    std::copy_n(bytes.data() + at, take, pending_.data() + pendingBytes_);
    pendingBytes_ += take;
    at += take;
    if (pendingBytes_ == kBlockBytes) {
      Block(pending_.data());
      pendingBytes_ = 0;
    }
  }
}

void Sha256::Add(std::string_view text) {
  Add(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Sha256::Digest Sha256::Finish() {
  // Taken before the padding, since the Add calls below raise totalBytes_ too.
  const uint64_t bits = totalBytes_ * 8;
  const uint8_t one = 0x80;
  Add(std::span(&one, 1));
  // Zeros run until 8 bytes are left for the length. After 3 message bytes and the 0x80, 52 zeros
  // reach 56; after 60 message bytes, 3 zeros complete one block and 56 more start another.
  const uint8_t zero = 0;
  while (pendingBytes_ != kBlockBytes - 8) Add(std::span(&zero, 1));
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  // These 8 bytes fill the block exactly, so Add runs Block a last time and state_ is final.
  Add(std::span(length, 8));
  Digest digest;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
  }
  return digest;
}

Sha256::Digest Sha256::Of(std::string_view text) {
  Sha256 sha;
  sha.Add(text);
  return sha.Finish();
}

Sha256::Digest HmacSha256(std::span<const uint8_t> key, std::string_view message) {
  std::array<uint8_t, Sha256::kBlockBytes> block{};
  // A key of exactly 64 bytes is used as it is; one of 65 becomes its 32-byte digest. Whatever the
  // key does not cover stays zero from the initialiser.
  if (key.size() > block.size()) {
    Sha256 shortened;
    shortened.Add(key);
    const Sha256::Digest digest = shortened.Finish();
    std::copy(digest.begin(), digest.end(), block.begin());
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  std::array<uint8_t, Sha256::kBlockBytes> inner;
  std::array<uint8_t, Sha256::kBlockBytes> outer;
  for (size_t i = 0; i < block.size(); ++i) {
    inner[i] = block[i] ^ 0x36;
    outer[i] = block[i] ^ 0x5c;
  }
  Sha256 first;
  first.Add(inner);
  first.Add(message);
  const Sha256::Digest innerDigest = first.Finish();
  Sha256 second;
  second.Add(outer);
  second.Add(innerDigest);
  return second.Finish();
}

std::string HexOf(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    // High half first, so 0x0f gives "0f" and each byte takes two digits.
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace os
