#include "emulator/EmuCrypto.h"

#include <gcrypt.h>

#include <cstddef>
#include <cstring>
#include <mutex>

namespace emu {

namespace {

void InitGcrypt() {
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

// One AES-128 ECB handle for the duration of a call.
class CAes {
 public:
  explicit CAes(const uint8_t key[16]) {
    InitGcrypt();
    gcry_cipher_open(&h_, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_ECB, 0);
    gcry_cipher_setkey(h_, key, 16);
  }
  ~CAes() { gcry_cipher_close(h_); }
  CAes(const CAes&) = delete;
  CAes& operator=(const CAes&) = delete;
  void Encrypt(uint8_t* buf, size_t n) { gcry_cipher_encrypt(h_, buf, n, nullptr, 0); }
  void Decrypt(uint8_t* buf, size_t n) { gcry_cipher_decrypt(h_, buf, n, nullptr, 0); }

 private:
  gcry_cipher_hd_t h_ = nullptr;
};

// Multiplies the tweak by x in GF(2^128), little-endian byte order.
void NextTweak(uint8_t t[16]) {
  uint8_t carry = 0;
  for (int i = 0; i < 16; ++i) {
    uint8_t next = static_cast<uint8_t>(t[i] >> 7);
    t[i] = static_cast<uint8_t>((t[i] << 1) | carry);
    carry = next;
  }
  if (carry) t[0] ^= 0x87;
}

void XtsSector(const uint8_t keyA[16], const uint8_t keyB[16], uint32_t sector, uint8_t* data,
               bool encrypt) {
  uint8_t tweak[16] = {};
  for (int i = 0; i < 4; ++i) tweak[i] = static_cast<uint8_t>(sector >> (8 * i));
  CAes(keyB).Encrypt(tweak, 16);
  // Whiten all 32 blocks, run them through the cipher in one call, whiten again.
  uint8_t tweaks[512];
  for (int b = 0; b < 32; ++b) {
    std::memcpy(tweaks + 16 * b, tweak, 16);
    NextTweak(tweak);
  }
  for (int i = 0; i < 512; ++i) data[i] ^= tweaks[i];
  CAes data_cipher(keyA);
  if (encrypt)
    data_cipher.Encrypt(data, 512);
  else
    data_cipher.Decrypt(data, 512);
  for (int i = 0; i < 512; ++i) data[i] ^= tweaks[i];
}

}  // namespace

void AesEncryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]) {
  std::memcpy(out, in, 16);
  CAes(key).Encrypt(out, 16);
}

void AesDecryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]) {
  std::memcpy(out, in, 16);
  CAes(key).Decrypt(out, 16);
}

void Md5(const uint8_t* data, size_t length, uint8_t digest[16]) {
  InitGcrypt();
  gcry_md_hash_buffer(GCRY_MD_MD5, digest, data, length);
}

void EncryptSector(const uint8_t keyA[16], const uint8_t keyB[16], uint32_t sector, uint8_t* data) {
  XtsSector(keyA, keyB, sector, data, true);
}

void DecryptSector(const uint8_t keyA[16], const uint8_t keyB[16], uint32_t sector, uint8_t* data) {
  XtsSector(keyA, keyB, sector, data, false);
}

void RandomBytes(uint8_t* out, size_t length) {
  InitGcrypt();
  gcry_randomize(out, length, GCRY_STRONG_RANDOM);
}

}  // namespace emu
