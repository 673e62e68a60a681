# Shell functions for running Windows programs with windows under Wine: a virtual X
# server of the run's own, and the Chinese fonts of the system in the Wine prefix.
# Source it with WINEPREFIX set.

# Starts Xvfb on a free display and exports DISPLAY.
start_wine_display() {
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
  WINE_XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
}

stop_wine_display() {
  if [ -n "${WINE_XVFB_PID:-}" ]; then
    kill "$WINE_XVFB_PID" 2>/dev/null || true
    wait "$WINE_XVFB_PID" 2>/dev/null || true
  fi
}

# Wine's own fonts have no Chinese glyphs: the Noto CJK fonts of the system
# (fonts-noto-cjk) go into the prefix's font folder, where the program finds them.
# What Wine draws itself (title bars, task dialogs, file dialogs) uses its Tahoma,
# which is replaced by the CJK font. Run after `wineboot --init`.
link_cjk_fonts() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" font
  local wine=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
  mkdir -p "$fonts"
  for font in /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc; do
    [ -f "$font" ] && ln -sf "$font" "$fonts/"
  done
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d 'Noto Sans CJK SC' /f >/dev/null 2>&1 || true
  return 0
}
