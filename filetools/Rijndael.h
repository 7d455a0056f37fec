// The AES block cipher (FIPS-197) on single 16-byte blocks: no chaining, no
// padding. Key and state words are read and written big-endian, as the
// standard defines them. The set-up operations return the number of rounds
// (10, 12 or 14 for 128-, 192- and 256-bit keys) and leave the schedule
// untouched, returning 0, for any other key size; the block operations take
// that round count with the schedule made for it.
#pragma once

#include <cstdint>

// Words of the largest key schedule (256-bit key, 14 rounds): 4 * (14 + 1).
constexpr int kRijndaelMaxScheduleWords = 60;

int rijndaelKeySetupEnc(uint32_t* schedule, const uint8_t* key, int keyBits);
// The schedule of the equivalent inverse cipher: round keys in reverse order,
// the inner ones passed through the inverse column mixing.
int rijndaelKeySetupDec(uint32_t* schedule, const uint8_t* key, int keyBits);
void rijndaelEncrypt(const uint32_t* schedule, int rounds, const uint8_t plain[16],
                     uint8_t cipher[16]);
void rijndaelDecrypt(const uint32_t* schedule, int rounds, const uint8_t cipher[16],
                     uint8_t plain[16]);
