#include "panel/MenuLayout.h"

#include <algorithm>
#include <cctype>

MenuGeometry LayoutMenu(const std::vector<uint32_t>& flags, const std::vector<int>& textWidths) {
  MenuGeometry g;
  int y = kMenuFirstTop;
  int widest = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    const bool separator = (flags[i] & kMenuSeparator) != 0;
    const int h = separator ? kMenuSeparatorHeight : kMenuItemHeight;
    g.rows.push_back({y, h});
    y += h;
    if (!separator && i < textWidths.size()) widest = std::max(widest, textWidths[i]);
  }
  g.width = widest + 42;
  g.height = y + 2;
  return g;
}

MenuOrigin FitMenuOrigin(int x, int y, int width, int height, int right, int bottom) {
  if (x + width > right) x = std::max(right - width, 0);
  if (y + height + 2 > bottom) y = std::max(bottom - height - 2, 0);
  return {x, y};
}

int MenuRowAt(const MenuGeometry& g, int x, int y) {
  if (x <= 2 || y <= 2 || x >= g.width || y >= g.height) return -1;
  for (size_t i = 0; i < g.rows.size(); ++i) {
    const MenuRowGeometry& r = g.rows[i];
    if (r.top < y && y < r.top + r.height) return static_cast<int>(i);
  }
  return -1;
}

int MenuMnemonicRow(const std::vector<uint32_t>& flags, const std::vector<const char*>& texts,
                    char ch) {
  const int wanted = std::tolower(static_cast<unsigned char>(ch));
  for (size_t i = 0; i < flags.size() && i < texts.size(); ++i) {
    if (flags[i] & (kMenuSeparator | kMenuDisabled | kMenuGrey) || !texts[i]) continue;
    for (const char* p = texts[i]; *p; ++p) {
      if (*p == '&' && p[1] && std::tolower(static_cast<unsigned char>(p[1])) == wanted)
        return static_cast<int>(i);
    }
  }
  return -1;
}

int UsageBarPosition(uint64_t totalBytes, uint64_t freeBytes) {
  const uint64_t totalMiB = totalBytes / 1048576;
  if (totalMiB == 0) return 0;
  return static_cast<int>((freeBytes / 8192) / totalMiB);
}

uint32_t UsageFreeMiB(uint64_t freeBytes) {
  return static_cast<uint32_t>(freeBytes / 1048576);
}
