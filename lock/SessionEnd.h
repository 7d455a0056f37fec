// The two calls of the PC lock that end the user's session: the forced
// shutdown of "Power Down and Lock" and the process exit after the right
// lock password. The program performs them; tests install a recorder so a
// test run neither shuts the machine down nor loses its process.
#pragma once

class ISessionEnd {
 public:
  virtual ~ISessionEnd() = default;
  // Shuts the PC down, forcing applications to close.
  virtual void PowerDown() = 0;
  // Ends this process at once with `exitCode`; a recorder returns.
  virtual void EndProcess(unsigned exitCode) = 0;
};

// The process-wide one: the system's unless a test installed another.
ISessionEnd& SessionEnd();
void SetSessionEnd(ISessionEnd* end);  // not owned; nullptr restores the system's

// The shutdown of "Power Down and Lock", through SessionEnd().
void PowerDown();
