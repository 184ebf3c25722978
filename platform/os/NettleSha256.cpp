#include "platform/os/NettleSha256.h"

#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/sha2.h>

namespace os {

static_assert(SHA256_DIGEST_SIZE == std::tuple_size_v<NettleSha256::Digest>);

NettleSha256::NettleSha256() : context_(std::make_unique<sha256_ctx>()) {
  sha256_init(context_.get());
}

NettleSha256::~NettleSha256() = default;

void NettleSha256::Add(std::span<const uint8_t> bytes) {
  sha256_update(context_.get(), bytes.size(), bytes.data());
}

void NettleSha256::Add(std::string_view text) {
  Add(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

NettleSha256::Digest NettleSha256::Finish() {
  Digest digest;
  sha256_digest(context_.get(), digest.size(), digest.data());
  return digest;
}

NettleSha256::Digest NettleSha256::Of(std::string_view text) {
  NettleSha256 sha;
  sha.Add(text);
  return sha.Finish();
}

NettleSha256::Digest HmacSha256(std::span<const uint8_t> key, std::string_view message) {
  hmac_sha256_ctx context;
  hmac_sha256_set_key(&context, key.size(), key.data());
  hmac_sha256_update(&context, message.size(), reinterpret_cast<const uint8_t*>(message.data()));
  NettleSha256::Digest digest;
  hmac_sha256_digest(&context, digest.size(), digest.data());
  return digest;
}

bool EqualInConstantTime(std::string_view one, std::string_view other) {
  return one.size() == other.size() && memeql_sec(one.data(), other.data(), one.size()) != 0;
}

std::string HexOf(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace os
