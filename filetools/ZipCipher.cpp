#include "filetools/ZipCipher.h"

#include <gcrypt.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "base/Bytes.h"
#include "filetools/GcryptReady.h"

namespace zipcrypt {

bool CryptoReady() {
  return GcryptReady();
}

bool RandomBytes(uint8_t* out, size_t size) {
  if (!CryptoReady()) return false;
  gcry_randomize(out, size, GCRY_STRONG_RANDOM);
  return true;
}

size_t AesSaltSize(int strength) {
  switch (strength) {
    case 1:
      return 8;
    case 2:
      return 12;
    case 3:
      return 16;
    default:
      return 0;
  }
}

namespace {
constexpr size_t kBlock = 16;
// Counter blocks are encrypted this many at a time, so the library's
// vectorised AES does the work in large calls.
constexpr size_t kKeystreamBlocks = 1024;
constexpr int kPbkdf2Rounds = 1000;
}  // namespace

struct AesStream::Impl {
  gcry_cipher_hd_t aes = nullptr;
  gcry_mac_hd_t mac = nullptr;
  uint64_t counter = 0;
  std::vector<uint8_t> counters = std::vector<uint8_t>(kBlock * kKeystreamBlocks);
  std::vector<uint8_t> keystream = std::vector<uint8_t>(kBlock * kKeystreamBlocks);
  size_t used = 0;  // bytes of `keystream` already consumed
  size_t filled = 0;

  ~Impl() {
    if (aes) gcry_cipher_close(aes);
    if (mac) gcry_mac_close(mac);
  }
  bool Refill() {
    std::memset(counters.data(), 0, counters.size());
    for (size_t i = 0; i < kKeystreamBlocks; ++i) bytes::Put64LE(&counters[i * kBlock], ++counter);
    if (gcry_cipher_encrypt(aes, keystream.data(), keystream.size(), counters.data(),
                            counters.size()) != 0)
      return false;
    used = 0;
    filled = keystream.size();
    return true;
  }
};

AesStream::AesStream() : impl_(std::make_unique<Impl>()) {}
AesStream::~AesStream() = default;

bool AesStream::Start(const std::string& password, const uint8_t* salt, int strength,
                      uint8_t verifier[kAesVerifierSize]) {
  const size_t saltSize = AesSaltSize(strength);
  if (!saltSize || !CryptoReady()) return false;
  const size_t keySize = saltSize * 2;  // 16, 24 or 32 bytes
  const int algo = keySize == 16   ? GCRY_CIPHER_AES128
                   : keySize == 24 ? GCRY_CIPHER_AES192
                                   : GCRY_CIPHER_AES256;
  std::vector<uint8_t> keys(2 * keySize + kAesVerifierSize);
  if (gcry_kdf_derive(password.data(), password.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA1, salt,
                      saltSize, kPbkdf2Rounds, keys.size(), keys.data()) != 0)
    return false;
  if (gcry_cipher_open(&impl_->aes, algo, GCRY_CIPHER_MODE_ECB, 0) != 0 ||
      gcry_cipher_setkey(impl_->aes, keys.data(), keySize) != 0)
    return false;
  if (gcry_mac_open(&impl_->mac, GCRY_MAC_HMAC_SHA1, 0, nullptr) != 0 ||
      gcry_mac_setkey(impl_->mac, keys.data() + keySize, keySize) != 0)
    return false;
  std::memcpy(verifier, keys.data() + 2 * keySize, kAesVerifierSize);
  return true;
}

bool AesStream::Xor(uint8_t* data, size_t size) {
  while (size) {
    if (impl_->used == impl_->filled && !impl_->Refill()) return false;
    size_t n = std::min(size, impl_->filled - impl_->used);
    const uint8_t* ks = impl_->keystream.data() + impl_->used;
    for (size_t i = 0; i < n; ++i) data[i] ^= ks[i];
    impl_->used += n;
    data += n;
    size -= n;
  }
  return true;
}

bool AesStream::Encrypt(uint8_t* data, size_t size) {
  if (!impl_->aes || !Xor(data, size)) return false;
  return gcry_mac_write(impl_->mac, data, size) == 0;
}

bool AesStream::Decrypt(uint8_t* data, size_t size) {
  if (!impl_->aes || gcry_mac_write(impl_->mac, data, size) != 0) return false;
  return Xor(data, size);
}

bool AesStream::Authenticate(const uint8_t* encrypted, size_t size) {
  return impl_->mac && gcry_mac_write(impl_->mac, encrypted, size) == 0;
}

bool AesStream::Finish(uint8_t mac[kAesMacSize]) {
  if (!impl_->mac) return false;
  uint8_t full[20];
  size_t length = sizeof full;
  if (gcry_mac_read(impl_->mac, full, &length) != 0 || length < kAesMacSize) return false;
  std::memcpy(mac, full, kAesMacSize);
  return true;
}

// The traditional cipher's keys follow the plain bytes through CRC-32 steps,
// as the archive format defines them.
TraditionalDecryptor::TraditionalDecryptor(const std::string& password) {
  for (char c : password) Update(static_cast<uint8_t>(c));
}

void TraditionalDecryptor::Update(uint8_t plain) {
  const z_crc_t* table = get_crc_table();
  k0_ = table[(k0_ ^ plain) & 0xFF] ^ (k0_ >> 8);
  k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
  k2_ = table[(k2_ ^ (k1_ >> 24)) & 0xFF] ^ (k2_ >> 8);
}

uint8_t TraditionalDecryptor::Stream() const {
  const uint32_t t = (k2_ & 0xFFFF) | 2;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

void TraditionalDecryptor::Decrypt(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    data[i] ^= Stream();
    Update(data[i]);
  }
}

}  // namespace zipcrypt
