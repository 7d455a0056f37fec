// A flow UI for tests: records every call in order and answers messages from
// a queue (kIdOk once the queue is empty). Work behind the wait popup runs on
// the calling thread, with a sink that records what it reports.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ui/FlowUi.h"

class CRecordingFlowUi : public IFlowUi {
 public:
  struct Message {
    MessageKind kind;
    std::string text;
  };
  struct Progress : IProgressSink {
    int min = 0, max = 100, pos = 0, step = 10, steps = 0;
    void SetRange(int lo, int hi) override { min = lo, max = hi; }
    void SetPos(int p) override { pos = p; }
    void SetStep(int s) override { step = s; }
    void StepIt() override {
      pos += step;
      ++steps;
    }
  };

  // Calls in order, as short words ("message", "wait", "wait stepping",
  // "close-explorer", "refresh-explorer", "open <path>", "cursor on",
  // "cursor off").
  std::vector<std::string> calls;
  std::vector<Message> messages;
  std::vector<std::string> waits;  // texts of the wait popups
  std::deque<int> answers;         // results of the coming messages
  Progress progress;

  int ShowMessage(MessageKind kind, const std::string& text) override {
    calls.push_back("message");
    messages.push_back({kind, text});
    if (answers.empty()) return kIdOk;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  void RunWithWait(const std::string& text, bool stepping,
                   const std::function<void(IProgressSink&)>& work) override {
    calls.push_back(stepping ? "wait stepping" : "wait");
    waits.push_back(text);
    work(progress);
  }
  void CloseExplorerWindows() override { calls.push_back("close-explorer"); }
  void RefreshExplorerWindows() override { calls.push_back("refresh-explorer"); }
  void OpenFolder(const std::string& path) override { calls.push_back("open " + path); }
  void SetWaitCursor(bool on) override { calls.push_back(on ? "cursor on" : "cursor off"); }
};
