// Native stand-in for the system's cryptographic provider: MD5 from libgcrypt.
#include <gcrypt.h>

#include <cstring>

#include "filetools/GcryptReady.h"
#include "filetools/PasswordHasher.h"

int CPasswordHasher::HashString(const char* text, uint8_t* digest) {
  if (!GcryptReady()) {
    m_lastError = "Error acquiring context";
    return 0;
  }
  gcry_md_hd_t hash = nullptr;
  if (gcry_md_open(&hash, GCRY_MD_MD5, 0) != 0) {
    m_lastError = "Error creating hash";
    return 0;
  }
  int ok = 0;
  if (!text) {
    m_lastError = "Error hashing data";
  } else {
    gcry_md_write(hash, text, std::strlen(text));
    if (const unsigned char* value = gcry_md_read(hash, GCRY_MD_MD5)) {
      std::memcpy(digest, value, kDigestSize);
      ok = 1;
    } else {
      m_lastError = "Error getting hash param";
    }
  }
  gcry_md_close(hash);
  return ok;
}
