// Argument parsing shared by the tesselctl subcommands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// "64M", "4G", "131072K" (binary units, either case) or plain bytes; nothing
// for text that is not such a size or that does not fit in 64 bits.
std::optional<uint64_t> ParseByteSize(const std::string& text);

// What FAT checkers accept in a volume label: printable ASCII without the
// characters file names may not carry, not starting with a space.
bool ValidVolumeLabel(const std::string& label);

// Reads a secret (a password) as one line: from standard input when
// `fromStdin`, otherwise from the terminal with the echo off, after `prompt`.
// False when there is no line (or no terminal to ask).
bool ReadSecret(bool fromStdin, const char* prompt, std::string& secret);
