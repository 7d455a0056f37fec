// The MD5 digest of a password text, as the private zone stores and checks
// it. Created on the stack around each use; HashString returns 1 on success
// and 0 on failure, keeping the reason in LastError() ("Error acquiring
// context", "Error creating hash", "Error hashing data" or "Error getting
// hash param"). The Windows build asks the system's cryptographic provider;
// the native build takes MD5 from libgcrypt, which gives the same 16 bytes.
#pragma once

#include <cstdint>
#include <string>

class CPasswordHasher {
 public:
  static constexpr int kDigestSize = 16;

  CPasswordHasher() = default;
  virtual ~CPasswordHasher() = default;

  // Hashes the bytes of `text` (a zero-terminated string of the system code
  // page, terminator excluded). `digest` receives the 16 bytes on success and
  // is left untouched on failure.
  int HashString(const char* text, uint8_t* digest);

  const std::string& LastError() const { return m_lastError; }

 private:
  std::string m_lastError;
};
