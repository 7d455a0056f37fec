// Native source of random key material: the kernel's generator.
#include <sys/random.h>

#include <cerrno>

#include "filetools/SecureRandom.h"

bool SecureRandomBytes(uint8_t* buffer, size_t length) {
  while (length > 0) {
    const ssize_t n = getrandom(buffer, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}
