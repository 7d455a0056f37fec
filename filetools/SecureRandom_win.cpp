// Random key material from the system's preferred generator.
#include <windows.h>

#include <bcrypt.h>

#include "filetools/SecureRandom.h"

bool SecureRandomBytes(uint8_t* buffer, size_t length) {
  if (length > 0xFFFFFFFFu) return false;
  return BCryptGenRandom(nullptr, buffer, static_cast<ULONG>(length),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}
