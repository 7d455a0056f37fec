// MD5 through the system's cryptographic service provider.
#include <windows.h>
// after windows.h, which it builds on
#include <wincrypt.h>

#include <cstring>

#include "filetools/PasswordHasher.h"

namespace {

// Owners that release the provider context and the hash object on every path.
class CCryptContext {
 public:
  ~CCryptContext() {
    if (h_) CryptReleaseContext(h_, 0);
  }
  HCRYPTPROV* Put() { return &h_; }
  HCRYPTPROV Get() const { return h_; }

 private:
  HCRYPTPROV h_ = 0;
};

class CCryptHash {
 public:
  ~CCryptHash() {
    if (h_) CryptDestroyHash(h_);
  }
  HCRYPTHASH* Put() { return &h_; }
  HCRYPTHASH Get() const { return h_; }

 private:
  HCRYPTHASH h_ = 0;
};

}  // namespace

int CPasswordHasher::HashString(const char* text, uint8_t* digest) {
  CCryptContext context;
  if (!CryptAcquireContextA(context.Put(), nullptr, nullptr, PROV_RSA_FULL,
                            CRYPT_VERIFYCONTEXT | CRYPT_MACHINE_KEYSET)) {
    m_lastError = "Error acquiring context";
    return 0;
  }
  CCryptHash hash;  // declared after the context: destroyed before it is released
  if (!CryptCreateHash(context.Get(), CALG_MD5, 0, 0, hash.Put())) {
    m_lastError = "Error creating hash";
    return 0;
  }
  if (!text || !CryptHashData(hash.Get(), reinterpret_cast<const BYTE*>(text),
                              static_cast<DWORD>(std::strlen(text)), 0)) {
    m_lastError = "Error hashing data";
    return 0;
  }
  BYTE value[kDigestSize];
  DWORD size = sizeof value;
  if (!CryptGetHashParam(hash.Get(), HP_HASHVAL, value, &size, 0) || size != kDigestSize) {
    m_lastError = "Error getting hash param";
    return 0;
  }
  std::memcpy(digest, value, kDigestSize);
  return 1;
}
