#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace os {

// SHA-256 (FIPS 180-4), fed in pieces.
class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;
  static constexpr size_t kBlockBytes = 64;

  Sha256();
  void Add(std::span<const uint8_t> bytes);
  void Add(std::string_view text);
  // The digest of everything added; the object is spent afterwards.
  Digest Finish();

  static Digest Of(std::string_view text);

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, kBlockBytes> pending_{};
  size_t pendingBytes_ = 0;
  uint64_t totalBytes_ = 0;
};

// HMAC-SHA-256 (RFC 2104) of a message under a key.
Sha256::Digest HmacSha256(std::span<const uint8_t> key, std::string_view message);

// Lower-case hexadecimal digits of the bytes.
std::string HexOf(std::span<const uint8_t> bytes);

}  // namespace os
