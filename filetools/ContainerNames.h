// The names an encrypted container's workflow makes from a path (narrow
// strings: the system code page in the program, UTF-8 in tesselctl).
#pragma once

#include <string>

inline constexpr char kContainerExtension[] = ".~sk";

// report.doc -> report.doc.~sk
inline std::string ContainerName(const std::string& source) {
  return source + kContainerExtension;
}

// The container path cut before its last "."; empty when there is none or
// it is the first character. No trail byte of a double-byte code page is a
// ".", so a plain byte search is multibyte-safe.
inline std::string TargetName(const std::string& container) {
  const size_t dot = container.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return container.substr(0, dot);
}

inline std::string BackupName(const std::string& target) {
  return target + ".bak";
}
