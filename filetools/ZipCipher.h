// The two ciphers a zip member may carry, as the archive format defines them:
// the AES form (salt, password verifier, AES in counter mode with a
// little-endian counter starting at 1, a 10-byte HMAC-SHA1 code over the
// encrypted bytes, keys from PBKDF2-HMAC-SHA1 with 1000 rounds) for reading
// and writing, and the traditional zip encryption for reading only. AES,
// SHA-1 and PBKDF2 come from libgcrypt; only the counter blocks and the
// traditional cipher's key schedule (CRC-32 from zlib) are built here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zipcrypt {

// False when libgcrypt cannot be initialised (checked once per process).
bool CryptoReady();

// Fills `out` from the system's cryptographic random source.
bool RandomBytes(uint8_t* out, size_t size);

inline constexpr size_t kAesVerifierSize = 2;
inline constexpr size_t kAesMacSize = 10;

// Salt size of AES strength 1 (128), 2 (192) or 3 (256); 0 for others.
size_t AesSaltSize(int strength);

// One AES stream, encrypting or decrypting, keyed from password and salt.
class AesStream {
 public:
  AesStream();
  ~AesStream();
  AesStream(const AesStream&) = delete;
  AesStream& operator=(const AesStream&) = delete;

  // Derives the keys; false when the crypto library fails. `verifier`
  // receives the 2-byte password verifier the archive stores.
  bool Start(const std::string& password, const uint8_t* salt, int strength,
             uint8_t verifier[kAesVerifierSize]);
  // Encrypts in place; the code is taken over the encrypted bytes.
  bool Encrypt(uint8_t* data, size_t size);
  // Decrypts in place; the code is taken over the encrypted bytes first.
  bool Decrypt(uint8_t* data, size_t size);
  // The two halves of Decrypt, for a caller that takes the code on another
  // thread (they touch separate state; each keeps its own order).
  bool Authenticate(const uint8_t* encrypted, size_t size);
  bool Keystream(uint8_t* data, size_t size) { return Xor(data, size); }
  // The first 10 bytes of the HMAC-SHA1 code of everything encrypted.
  bool Finish(uint8_t mac[kAesMacSize]);

 private:
  bool Xor(uint8_t* data, size_t size);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The traditional zip encryption, decrypting only.
class TraditionalDecryptor {
 public:
  explicit TraditionalDecryptor(const std::string& password);
  void Decrypt(uint8_t* data, size_t size);

 private:
  void Update(uint8_t plain);
  uint8_t Stream() const;
  uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

inline constexpr size_t kTraditionalHeaderSize = 12;

}  // namespace zipcrypt
