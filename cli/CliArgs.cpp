#include "cli/CliArgs.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

std::optional<uint64_t> ParseByteSize(const std::string& text) {
  size_t digits = 0;
  uint64_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  const std::string suffix = text.substr(digits);
  unsigned shift = 0;
  if (suffix == "K" || suffix == "k")
    shift = 10;
  else if (suffix == "M" || suffix == "m")
    shift = 20;
  else if (suffix == "G" || suffix == "g")
    shift = 30;
  else if (!suffix.empty())
    return std::nullopt;
  if (shift && value > (UINT64_MAX >> shift)) return std::nullopt;  // would wrap to a small size
  return value << shift;
}

bool ValidVolumeLabel(const std::string& label) {
  if (!label.empty() && label[0] == ' ') return false;
  for (const char ch : label) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E || std::strchr("\"*+,./:;<=>?[\\]|", c)) return false;
  }
  return true;
}

bool ReadSecret(bool fromStdin, const char* prompt, std::string& password) {
  if (fromStdin) {
    if (!std::getline(std::cin, password)) return false;
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
  }
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) {
    std::fputs("tesselctl: no terminal to ask for the password (use --password-stdin)\n", stderr);
    return false;
  }
  std::fputs(prompt, tty);
  std::fflush(tty);
  termios old{};
  const bool isTty = tcgetattr(fileno(tty), &old) == 0;
  if (isTty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
  }
  char line[1024];
  const bool ok = std::fgets(line, sizeof line, tty) != nullptr;
  if (isTty) tcsetattr(fileno(tty), TCSAFLUSH, &old);
  std::fputs("\n", tty);
  std::fclose(tty);
  if (!ok) return false;
  password = line;
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
    password.pop_back();
  return true;
}

