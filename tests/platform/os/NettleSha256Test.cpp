// The digests that name a save's files and seal its commit files, as the library gives them:
// against the published test vectors, so that the calls into it are the right ones.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/NettleSha256.h"

namespace {

std::string Hex(const os::NettleSha256::Digest& digest) {
  return os::HexOf(digest);
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// FIPS 180-4 examples, and a message fed in pieces that straddle the block edges.
TEST(NettleSha256Test, DigestsMatchThePublishedVectors) {
  EXPECT_EQ(Hex(os::NettleSha256::Of("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(os::NettleSha256::Of("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(os::NettleSha256::Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  os::NettleSha256 pieces;
  const std::string a(1000, 'a');
  for (int i = 0; i < 1000; ++i) pieces.Add(a);
  EXPECT_EQ(Hex(pieces.Finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// RFC 4231 test cases 1, 2, 6 (a key longer than a block) and 7.
TEST(NettleSha256Test, HmacMatchesTheRfcVectors) {
  EXPECT_EQ(Hex(os::HmacSha256(Bytes(std::string(20, '\x0b')), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(Hex(os::HmacSha256(Bytes("Jefe"), "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  const std::string longKey(131, '\xaa');
  EXPECT_EQ(
      Hex(os::HmacSha256(Bytes(longKey), "Test Using Larger Than Block-Size Key - Hash Key First")),
      "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  EXPECT_EQ(Hex(os::HmacSha256(
                Bytes(longKey),
                "This is a test using a larger than block-size key and a larger than block-size "
                "data. The key needs to be hashed before being used by the HMAC algorithm.")),
            "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2");
}

TEST(NettleSha256Test, EqualityIsOfWholeStrings) {
  EXPECT_TRUE(os::EqualInConstantTime("abc", "abc"));
  EXPECT_FALSE(os::EqualInConstantTime("abc", "abd"));
  EXPECT_FALSE(os::EqualInConstantTime("abc", "ab"));
  EXPECT_TRUE(os::EqualInConstantTime("", ""));
}

}  // namespace
