// Fault injection: rules kept in the folder's faults file (faults.state), one
// a line, so tests and `tesselctl emu fault` can arm them from outside the
// process that meets them. Each rule lets `after` matching events pass, then
// fires `count` times (count -1: for ever) and is dropped when spent.
//
//   fail   [op=XX[/YY]]  the command never reaches the controller (transport failure)
//   vanish [op=..]       the drive disappears (unplugged) instead of answering
//   torn   [op=..] sectors=K  a write lands only its first K sectors, then the drive
//                        disappears (power lost in the middle of a write)
//   lock                 the volume lock is refused
//   open                 opening the volume fails
//   aspi-hang [op=..]    an ASPI request never completes
//   aspi-late [op=..]    an ASPI request completes only after the caller starts waiting
//   eject-veto           the eject request is vetoed
//   refuse [op=..]       the controller answers CHECK CONDITION (hardware error)
//                        without carrying the command out
//   short  [op=..]       only the first half of the data phase moves: a read
//                        fills half the buffer, a write reaches nothing
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace emu {

enum class FaultKind : uint8_t {
  Fail,
  Vanish,
  Torn,
  Lock,
  Open,
  AspiHang,
  AspiLate,
  EjectVeto,
  Refuse,
  Short
};

struct FaultRule {
  FaultKind kind = FaultKind::Fail;
  int opcode = -1;   // first CDB byte to match; -1 matches every command
  int subcode = -1;  // second CDB byte to match (vendor D8 xx commands); -1 any
  uint32_t after = 0;
  int32_t count = 1;
  uint32_t sectors = 0;  // torn writes: sectors that land

  std::string ToString() const;
};

class CFaultSet {
 public:
  // Parses one rule ("fail op=2A count=2"); false with `error` when malformed.
  static bool ParseRule(const std::string& text, FaultRule* out, std::string* error);

  bool Parse(const std::string& text, std::string* error);
  std::string Serialize() const;

  // Meets one event of `kind` for the command `cdb` (null for events without
  // a command). Returns true and the rule when a rule fires; every matching
  // rule's counters advance, and Changed() tells that the file needs saving.
  bool Fire(FaultKind kind, const uint8_t* cdb, FaultRule* fired);
  bool Changed() const { return changed_; }
  bool Empty() const { return rules_.empty(); }
  void Add(const FaultRule& rule) {
    rules_.push_back(rule);
    changed_ = true;
  }
  void Clear() {
    changed_ = changed_ || !rules_.empty();
    rules_.clear();
  }
  const std::vector<FaultRule>& Rules() const { return rules_; }

 private:
  std::vector<FaultRule> rules_;
  bool changed_ = false;
};

}  // namespace emu
