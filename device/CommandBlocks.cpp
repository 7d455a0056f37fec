#include "device/CommandBlocks.h"

#include <cstdarg>
#include <cstdio>

#include "device/ControllerMemory.h"

namespace cmd {

namespace {

// What a block's fields are, for the decoder.
enum class Fields : uint8_t {
  None,
  Transfer,
  Length16,
  Selector,
  Memory,
  MemoryByte,
  Erase,
  Page,
  Flag,
  Value,
  SizesInBlock
};

struct Name {
  uint8_t op;
  int sub;  // -1: any
  const char* name;
  Fields fields;
};

constexpr Name kNames[] = {
    {kTestUnitReady, -1, "test unit ready", Fields::None},
    {kRequestSense, -1, "request sense", Fields::None},
    {kInquiry, -1, "inquiry", Fields::None},
    {kModeSense6, -1, "mode sense(6)", Fields::None},
    {kPreventRemoval, -1, "prevent removal", Fields::Value},
    {kReadCapacity, -1, "read capacity", Fields::None},
    {kRead10, -1, "read(10)", Fields::Length16},
    {kWrite10, -1, "write(10)", Fields::Length16},
    {kReadMemory, -1, "read memory", Fields::Memory},
    {kWriteMemoryByte, -1, "write memory byte", Fields::MemoryByte},
    {kWritePhysical, -1, "write physical", Fields::Transfer},
    {kReadPhysical, -1, "read physical", Fields::Transfer},
    {kEraseBlock, -1, "erase block", Fields::Erase},
    {kIdentify, -1, "identify", Fields::None},
    {kQueryPage, -1, "query page", Fields::Page},
    {kWriteConfig, -1, "write config", Fields::Selector},
    {kReadConfig, -1, "read config", Fields::Selector},
    {kZone, kSwitchZone, "switch zone", Fields::None},
    {kZone, kReadHidden, "read hidden", Fields::Transfer},
    {kZone, kWriteHidden, "write hidden", Fields::Transfer},
    {kZone, kTotalCapacity, "total capacity", Fields::None},
    {kZone, kZoneSizes, "zone sizes", Fields::SizesInBlock},
    {kZone, kRefreshMedium, "refresh medium", Fields::None},
    {kZone, kWriteProtect, "write protect", Fields::Flag},
};

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string FieldText(Fields f, const uint8_t* b) {
  switch (f) {
    case Fields::None:
      return "";
    case Fields::Transfer:
      return Format(" lba=%u count=%u", unsigned{Address32(b)}, unsigned{b[kCount]});
    case Fields::Length16:
      return Format(" lba=%u count=%u", unsigned{Address32(b)}, unsigned{Length16(b)});
    case Fields::Selector:
      return Format(" selector=%u", unsigned{b[kSelector]});
    case Fields::Memory:
      return Format(" address=%04X", unsigned{Address16(b)});
    case Fields::MemoryByte:
      // Bytes of the key registers are key material: traces never show them.
      if (Address16(b) >= mem::kKeyB && Address16(b) < mem::kKeyB + mem::kKeyRegisterBytes)
        return Format(" address=%04X value=(key, not shown)", unsigned{Address16(b)});
      return Format(" address=%04X value=%02X", unsigned{Address16(b)}, unsigned{b[kValue]});
    case Fields::Erase:
      return Format(" address=%04X unit=%u", unsigned{Address16(b)}, unsigned{b[kUnit]});
    case Fields::Page:
      return Format(" page=%u", unsigned{Address32(b)});
    case Fields::Flag:
      return Format(" on=%u", unsigned{b[kFlag]});
    case Fields::Value:
      return Format(" on=%u", unsigned{b[kValue]});
    case Fields::SizesInBlock:
      return Format(" public=%u private=%u", unsigned{Address32(b)}, unsigned{PrivateSize(b)});
  }
  return "";
}

}  // namespace

std::string Describe(const uint8_t* b) {
  for (const Name& n : kNames) {
    if (n.op != b[kOp] || (n.sub >= 0 && n.sub != b[kSub])) continue;
    std::string text = n.sub >= 0 ? Format("%02X %02X ", unsigned{n.op}, unsigned{b[kSub]})
                                  : Format("%02X ", unsigned{n.op});
    return text + n.name + FieldText(n.fields, b);
  }
  std::string text;
  for (size_t i = 0; i < 10; ++i) text += Format(i ? " %02X" : "%02X", unsigned{b[i]});
  return text + " (unknown)";
}

}  // namespace cmd
