// The arithmetic of the panel's popup menu and usage display, kept apart
// from the windows so it is tested natively.
#pragma once

#include <cstdint>
#include <vector>

// Menu item flags.
inline constexpr uint32_t kMenuSeparator = 1u << 0;
inline constexpr uint32_t kMenuDisabled = 1u << 1;  // not selectable
inline constexpr uint32_t kMenuBold = 1u << 2;
inline constexpr uint32_t kMenuGrey = 1u << 3;

inline constexpr int kMenuFirstTop = 3;
inline constexpr int kMenuItemHeight = 17;
inline constexpr int kMenuSeparatorHeight = 5;

struct MenuRowGeometry {
  int top = 0;
  int height = 0;
};

struct MenuGeometry {
  std::vector<MenuRowGeometry> rows;
  int width = 0;
  int height = 0;
};

// Rows from y = 3 down, 5 pixels a separator and 17 any other item; the width
// is the widest text (`textWidths`, one per row; separators' are ignored)
// plus 42, the height the last row's end plus 2.
MenuGeometry LayoutMenu(const std::vector<uint32_t>& flags, const std::vector<int>& textWidths);

// Where a menu of `width` x `height` opened at (x, y) goes so that it fits
// the work area ending at (`right`, `bottom`): moved left or up as far as
// needed, never to negative coordinates.
struct MenuOrigin {
  int x = 0, y = 0;
};
MenuOrigin FitMenuOrigin(int x, int y, int width, int height, int right, int bottom);

// The row under client point (x, y), or -1: a point belongs to the menu when
// x > 2, y > 2 and it lies inside the client area (`width` x `height`); the
// row is the one with top < y < top + height.
int MenuRowAt(const MenuGeometry& g, int x, int y);

// The first row whose text has `ch` (compared in lower case) right after an
// "&", skipping separators, unselectable and grey rows; -1 when none.
int MenuMnemonicRow(const std::vector<uint32_t>& flags, const std::vector<const char*>& texts,
                    char ch);

// The usage bar's position 0..128: (free / 8192) / (total / 1 MiB) in integer
// arithmetic; 0 when the total is under 1 MiB.
int UsageBarPosition(uint64_t totalBytes, uint64_t freeBytes);
// The free space in whole MiB as the label shows it (the low 32 bits).
uint32_t UsageFreeMiB(uint64_t freeBytes);
