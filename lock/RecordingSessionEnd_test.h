// A session end that records instead of shutting down or exiting.
#pragma once

#include <vector>

#include "lock/SessionEnd.h"

class CRecordingSessionEnd : public ISessionEnd {
 public:
  CRecordingSessionEnd() { SetSessionEnd(this); }
  ~CRecordingSessionEnd() override { SetSessionEnd(nullptr); }
  void PowerDown() override { ++powerDowns; }
  void EndProcess(unsigned exitCode) override { exits.push_back(exitCode); }

  int powerDowns = 0;
  std::vector<unsigned> exits;
};
