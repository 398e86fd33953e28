# Sourced by the scripts that run Windows programs: a private X display and a Wine prefix under build/.
# After sourcing, DISPLAY, WINEPREFIX and WINEDEBUG are set; both are stopped when the shell exits.
# wine_prefix_name (default wine) names the prefix folder under build/.

wine_session_dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$wine_session_dir/display" 2>/dev/null &
wine_session_xvfb=$!

wine_session_stop() {
  wineserver -k 2>/dev/null || true
  kill "$wine_session_xvfb" 2>/dev/null || true
  rm -rf "$wine_session_dir"
}
trap wine_session_stop EXIT

# Xvfb writes the number of the free display it picked once it accepts clients.
for _ in $(seq 300); do
  [ -s "$wine_session_dir/display" ] && break
  kill -0 "$wine_session_xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(cat "$wine_session_dir/display")"

export WINEPREFIX="$PWD/build/${wine_prefix_name:-wine}"
export WINEDEBUG=-all
# No offer to download Mono or Gecko: the tools need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
