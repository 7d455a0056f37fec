// Our cipher against libgcrypt's AES on many random keys and blocks, in both
// directions and for every key size.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <random>

#include "filetools/CryptoTestUtil.h"
#include "filetools/Rijndael.h"

namespace {

class RijndaelOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      ASSERT_NE(gcry_check_version(GCRYPT_VERSION), nullptr);
      gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
  }
};

TEST_F(RijndaelOracle, RandomKeysAndBlocks) {
  std::mt19937 rng(20261222);
  const struct {
    int bits, algo;
  } sizes[] = {{128, GCRY_CIPHER_AES128}, {192, GCRY_CIPHER_AES192}, {256, GCRY_CIPHER_AES256}};
  for (const auto& size : sizes) {
    for (int round = 0; round < 300; ++round) {
      uint8_t key[32];
      for (auto& b : key) b = static_cast<uint8_t>(rng());
      gcry_cipher_hd_t h = nullptr;
      ASSERT_EQ(gcry_cipher_open(&h, size.algo, GCRY_CIPHER_MODE_ECB, 0), 0);
      ASSERT_EQ(gcry_cipher_setkey(h, key, size.bits / 8), 0);
      uint32_t enc[kRijndaelMaxScheduleWords], dec[kRijndaelMaxScheduleWords];
      const int rounds = rijndaelKeySetupEnc(enc, key, size.bits);
      ASSERT_EQ(rijndaelKeySetupDec(dec, key, size.bits), rounds);
      for (int block = 0; block < 8; ++block) {
        uint8_t plain[16], ours[16], theirs[16], back[16], theirsBack[16];
        for (auto& b : plain) b = static_cast<uint8_t>(rng());
        rijndaelEncrypt(enc, rounds, plain, ours);
        ASSERT_EQ(gcry_cipher_encrypt(h, theirs, 16, plain, 16), 0);
        ASSERT_EQ(ToHex(ours, 16), ToHex(theirs, 16)) << size.bits << " key " << ToHex(key, 32);
        // Decrypt a block we did not make ourselves.
        ASSERT_EQ(gcry_cipher_decrypt(h, theirsBack, 16, plain, 16), 0);
        rijndaelDecrypt(dec, rounds, plain, back);
        ASSERT_EQ(ToHex(back, 16), ToHex(theirsBack, 16)) << size.bits << " key " << ToHex(key, 32);
      }
      gcry_cipher_close(h);
    }
  }
}

}  // namespace
