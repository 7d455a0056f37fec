// The per-user start-up entry: the Run value "DUD Azuzev Azuz" holding the
// full path of the running program, so that it starts at every logon.
#pragma once

inline constexpr const char* kRunKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValueName = "DUD Azuzev Azuz";

// Writes (enable) or deletes the Run value; failures are silent. Returns
// whether the key could be opened and the change made.
bool SetStartupEntry(bool enable);
