# Sourced: wine_fonts PREFIX copies the fonts of Debian's fonts-wine (Marlett
# for the caption glyphs, Tahoma, ...) into the prefix's Fonts folder. This
# Wine does not find them in its own data folder, so without the copies the
# caption buttons show the letters "0 1 r". Idempotent.
wine_fonts() {
  local fonts="$1/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  local f
  for f in /usr/share/wine/fonts/*.ttf; do
    [ -f "$f" ] && [ ! -f "$fonts/$(basename "$f")" ] && cp "$f" "$fonts/"
  done
  return 0
}
