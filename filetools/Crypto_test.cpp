// Digest and cipher checked against published vectors; built in both
// configurations, so the Windows run exercises the system's crypto provider.
#include <gtest/gtest.h>

#include <cstring>

#include "filetools/CryptoTestUtil.h"
#include "filetools/PasswordHasher.h"
#include "filetools/Rijndael.h"

namespace {

TEST(PasswordHasher, Md5OfTexts) {
  struct Case {
    const char* text;
    const char* md5;
  } cases[] = {
      // RFC 1321 test suite
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // bytes of the code page above 0x7F are hashed as they are
      {"\xE4\xF6\xFC pass", "612646b38afc219eda134269557fd0be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CPasswordHasher hasher;
    uint8_t digest[16];
    std::string before = c.text;
    ASSERT_EQ(hasher.HashString(c.text, digest), 1) << hasher.LastError();
    EXPECT_EQ(ToHex(digest, 16), c.md5);
    EXPECT_EQ(before, c.text);
    EXPECT_EQ(hasher.LastError(), "");
  }
}

TEST(PasswordHasher, FailureKeepsDigestAndSaysWhy) {
  CPasswordHasher hasher;
  uint8_t digest[16];
  std::memset(digest, 0xA5, sizeof digest);
  EXPECT_EQ(hasher.HashString(nullptr, digest), 0);
  EXPECT_EQ(hasher.LastError(), "Error hashing data");
  for (uint8_t b : digest) EXPECT_EQ(b, 0xA5);
}

// FIPS-197 appendix C (and B for the 128-bit key), encrypting and decrypting.
TEST(Rijndael, StandardVectors) {
  struct Case {
    int bits;
    const char *key, *plain, *cipher;
    int rounds;
  } cases[] = {
      {128, "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32", 10},
      {128, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
      {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
      {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto key = FromHex(c.key), plain = FromHex(c.plain);
    uint32_t enc[kRijndaelMaxScheduleWords], dec[kRijndaelMaxScheduleWords];
    ASSERT_EQ(rijndaelKeySetupEnc(enc, key.data(), c.bits), c.rounds);
    ASSERT_EQ(rijndaelKeySetupDec(dec, key.data(), c.bits), c.rounds);
    uint8_t out[16], back[16];
    rijndaelEncrypt(enc, c.rounds, plain.data(), out);
    EXPECT_EQ(ToHex(out, 16), c.cipher);
    rijndaelDecrypt(dec, c.rounds, out, back);
    EXPECT_EQ(ToHex(back, 16), c.plain);
  }
}

// FIPS-197 appendix A.1: the first derived and the last word of the
// 128-bit expansion; the decryption schedule starts with the last round key.
TEST(Rijndael, KeyExpansion) {
  auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  uint32_t enc[kRijndaelMaxScheduleWords], dec[kRijndaelMaxScheduleWords];
  ASSERT_EQ(rijndaelKeySetupEnc(enc, key.data(), 128), 10);
  EXPECT_EQ(enc[4], 0xa0fafe17u);
  EXPECT_EQ(enc[43], 0xb6630ca6u);
  ASSERT_EQ(rijndaelKeySetupDec(dec, key.data(), 128), 10);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(dec[k], enc[40 + k]);
    EXPECT_EQ(dec[40 + k], enc[k]);
  }
}

TEST(Rijndael, OtherKeySizesGiveNoRounds) {
  uint8_t key[32] = {};
  for (int bits : {0, 64, 127, 129, 160, 224, 512}) {
    uint32_t schedule[kRijndaelMaxScheduleWords];
    std::memset(schedule, 0x5A, sizeof schedule);
    EXPECT_EQ(rijndaelKeySetupEnc(schedule, key, bits), 0) << bits;
    EXPECT_EQ(rijndaelKeySetupDec(schedule, key, bits), 0) << bits;
    EXPECT_EQ(schedule[0], 0x5A5A5A5Au);
  }
}

}  // namespace
