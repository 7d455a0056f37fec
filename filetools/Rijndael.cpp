#include "filetools/Rijndael.h"

#include "base/Bytes.h"

namespace {

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t XTime(uint8_t v) {
  return static_cast<uint8_t>((v << 1) ^ ((v & 0x80) ? 0x1B : 0));
}

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  for (; b; b >>= 1, a = XTime(a))
    if (b & 1) r ^= a;
  return r;
}

constexpr uint8_t Rotl8(uint8_t v, int n) {
  return static_cast<uint8_t>((v << n) | (v >> (8 - n)));
}

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | b3;
}

constexpr uint32_t Rotr32(uint32_t v, int n) {
  return n ? (v >> n) | (v << (32 - n)) : v;
}

// The substitution box and the round tables, derived at compile time from
// the field arithmetic rather than typed in: sbox(v) is the affine map of
// v's multiplicative inverse; enc[k] folds SubBytes and MixColumns for the
// byte entering row k, dec[k] InvSubBytes and InvMixColumns.
struct Tables {
  uint8_t sbox[256] = {};
  uint8_t inv[256] = {};
  uint32_t enc[4][256] = {};
  uint32_t dec[4][256] = {};
};

constexpr Tables MakeTables() {
  Tables t;
  // Powers of the generator 3 give logarithms, hence inverses.
  uint8_t exp[256] = {}, log[256] = {};
  uint8_t p = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = p;
    log[p] = static_cast<uint8_t>(i);
    p = static_cast<uint8_t>(p ^ XTime(p));
  }
  for (int v = 0; v < 256; ++v) {
    const uint8_t b = v ? exp[(255 - log[v]) % 255] : 0;
    const uint8_t s =
        static_cast<uint8_t>(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
    t.sbox[v] = s;
    t.inv[s] = static_cast<uint8_t>(v);
  }
  for (int v = 0; v < 256; ++v) {
    const uint8_t s = t.sbox[v], i = t.inv[v];
    const uint32_t e = Word(Mul(s, 2), s, s, Mul(s, 3));
    const uint32_t d = Word(Mul(i, 14), Mul(i, 9), Mul(i, 13), Mul(i, 11));
    for (int k = 0; k < 4; ++k) {
      t.enc[k][v] = Rotr32(e, 8 * k);
      t.dec[k][v] = Rotr32(d, 8 * k);
    }
  }
  return t;
}

constexpr Tables kT = MakeTables();

constexpr uint8_t Byte(uint32_t w, int k) {
  return static_cast<uint8_t>(w >> (24 - 8 * k));
}

uint32_t SubWord(uint32_t w) {
  return Word(kT.sbox[Byte(w, 0)], kT.sbox[Byte(w, 1)], kT.sbox[Byte(w, 2)], kT.sbox[Byte(w, 3)]);
}

int RoundsFor(int keyBits) {
  switch (keyBits) {
    case 128:
      return 10;
    case 192:
      return 12;
    case 256:
      return 14;
    default:
      return 0;
  }
}

}  // namespace

int rijndaelKeySetupEnc(uint32_t* w, const uint8_t* key, int keyBits) {
  const int rounds = RoundsFor(keyBits);
  if (!rounds) return 0;
  const int nk = keyBits / 32;
  const int words = 4 * (rounds + 1);
  for (int i = 0; i < nk; ++i) w[i] = bytes::Get32BE(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < words; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord(Rotr32(temp, 24)) ^ (uint32_t{rcon} << 24);
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  return rounds;
}

int rijndaelKeySetupDec(uint32_t* w, const uint8_t* key, int keyBits) {
  const int rounds = rijndaelKeySetupEnc(w, key, keyBits);
  if (!rounds) return 0;
  for (int lo = 0, hi = 4 * rounds; lo < hi; lo += 4, hi -= 4)
    for (int k = 0; k < 4; ++k) {
      const uint32_t tmp = w[lo + k];
      w[lo + k] = w[hi + k];
      w[hi + k] = tmp;
    }
  // dec[] applies InvSubBytes before mixing; the sbox in front cancels it.
  for (int i = 4; i < 4 * rounds; ++i) {
    const uint32_t v = w[i];
    w[i] = kT.dec[0][kT.sbox[Byte(v, 0)]] ^ kT.dec[1][kT.sbox[Byte(v, 1)]] ^
           kT.dec[2][kT.sbox[Byte(v, 2)]] ^ kT.dec[3][kT.sbox[Byte(v, 3)]];
  }
  return rounds;
}

void rijndaelEncrypt(const uint32_t* rk, int rounds, const uint8_t plain[16], uint8_t cipher[16]) {
  uint32_t s[4], t[4];
  for (int c = 0; c < 4; ++c) s[c] = bytes::Get32BE(plain + 4 * c) ^ rk[c];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    // Column c takes row k from column c + k (ShiftRows).
    for (int c = 0; c < 4; ++c)
      t[c] = kT.enc[0][Byte(s[c], 0)] ^ kT.enc[1][Byte(s[(c + 1) & 3], 1)] ^
             kT.enc[2][Byte(s[(c + 2) & 3], 2)] ^ kT.enc[3][Byte(s[(c + 3) & 3], 3)] ^ rk[c];
    for (int c = 0; c < 4; ++c) s[c] = t[c];
  }
  rk += 4;
  for (int c = 0; c < 4; ++c) {
    const uint32_t v = Word(kT.sbox[Byte(s[c], 0)], kT.sbox[Byte(s[(c + 1) & 3], 1)],
                            kT.sbox[Byte(s[(c + 2) & 3], 2)], kT.sbox[Byte(s[(c + 3) & 3], 3)]);
    bytes::Put32BE(cipher + 4 * c, v ^ rk[c]);
  }
}

void rijndaelDecrypt(const uint32_t* rk, int rounds, const uint8_t cipher[16], uint8_t plain[16]) {
  uint32_t s[4], t[4];
  for (int c = 0; c < 4; ++c) s[c] = bytes::Get32BE(cipher + 4 * c) ^ rk[c];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    // Column c takes row k from column c - k (InvShiftRows).
    for (int c = 0; c < 4; ++c)
      t[c] = kT.dec[0][Byte(s[c], 0)] ^ kT.dec[1][Byte(s[(c + 3) & 3], 1)] ^
             kT.dec[2][Byte(s[(c + 2) & 3], 2)] ^ kT.dec[3][Byte(s[(c + 1) & 3], 3)] ^ rk[c];
    for (int c = 0; c < 4; ++c) s[c] = t[c];
  }
  rk += 4;
  for (int c = 0; c < 4; ++c) {
    const uint32_t v = Word(kT.inv[Byte(s[c], 0)], kT.inv[Byte(s[(c + 3) & 3], 1)],
                            kT.inv[Byte(s[(c + 2) & 3], 2)], kT.inv[Byte(s[(c + 1) & 3], 3)]);
    bytes::Put32BE(plain + 4 * c, v ^ rk[c]);
  }
}
