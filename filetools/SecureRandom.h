// Random bytes from the system's cryptographic source, for key material that
// must not be guessable (the data keys of a freshly erased private zone).
// Windows: BCryptGenRandom with the system's preferred generator; natively:
// the kernel's generator (getrandom).
#pragma once

#include <cstddef>
#include <cstdint>

// Fills `buffer` with `length` random bytes; false (buffer unspecified) when
// the source cannot be used.
bool SecureRandomBytes(uint8_t* buffer, size_t length);
