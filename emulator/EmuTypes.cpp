#include "emulator/EmuTypes.h"

#include "device/ControllerIds.h"

namespace emu {

uint32_t ControllerIdOf(Family f, Variant v) {
  static constexpr uint16_t kFamilies[] = {FAMILY_A, FAMILY_B, FAMILY_C, FAMILY_D};
  uint16_t variant = v == Variant::M ? VARIANT_M : v == Variant::W ? VARIANT_W : VARIANT_NONE;
  return MakeControllerId(kFamilies[static_cast<int>(f)], variant);
}

char FamilyLetter(Family f) {
  return static_cast<char>('A' + static_cast<int>(f));
}

char VariantLetter(Variant v) {
  return v == Variant::M ? 'M' : v == Variant::W ? 'W' : '-';
}

bool ParseFamily(const std::string& s, Family* out) {
  if (s.size() != 1) return false;
  char c = static_cast<char>(s[0] & ~0x20);
  if (c < 'A' || c > 'D') return false;
  *out = static_cast<Family>(c - 'A');
  return true;
}

bool ParseVariant(const std::string& s, Variant* out) {
  if (s.size() != 1) return false;
  char c = static_cast<char>(s[0] & ~0x20);
  if (c == 'M')
    *out = Variant::M;
  else if (c == 'W')
    *out = Variant::W;
  else
    return false;
  return true;
}

}  // namespace emu
