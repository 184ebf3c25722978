#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct sha256_ctx;

namespace os {

// SHA-256 from nettle, fed in pieces: the digest that names each new file of a save.
class NettleSha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  NettleSha256();
  ~NettleSha256();
  NettleSha256(const NettleSha256&) = delete;
  NettleSha256& operator=(const NettleSha256&) = delete;
  void Add(std::span<const uint8_t> bytes);
  void Add(std::string_view text);
  // The digest of everything added; the object starts again afterwards.
  Digest Finish();

  static Digest Of(std::string_view text);

 private:
  std::unique_ptr<sha256_ctx> context_;
};

// HMAC-SHA-256 (RFC 2104) of a message under a key, from nettle.
NettleSha256::Digest HmacSha256(std::span<const uint8_t> key, std::string_view message);

// Whether two byte strings are equal, taking the same time wherever they differ.
bool EqualInConstantTime(std::string_view one, std::string_view other);

// Lower-case hexadecimal digits of the bytes.
std::string HexOf(std::span<const uint8_t> bytes);

}  // namespace os
