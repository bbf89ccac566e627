# Shared by the scripts that drive the real program under a virtual display
# (sourced, not run). Sourcing it makes `work`, a folder removed at exit
# with every process whose id is in `pids`; the sourcing script provides
# `fail MESSAGE`, and may set limit_tenths (how long one wait may take).

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_until() { # what, command…
  local what=$1 tries=0
  shift
  until "$@"; do
    tries=$((tries + 1))
    ((tries <= ${limit_tenths:-300})) || fail "no $what after $((${limit_tenths:-300} / 10)) s"
    sleep 0.1
  done
}

# A 1280 x 800 display with openbox on it; DISPLAY names it afterwards.
start_virtual_display() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_until "virtual display" test -s "$work/display"
  export DISPLAY=:$(head -1 "$work/display")
  # A window mapped before the window manager has taken the screen over may
  # never be shown: the program starts once openbox says it is ready.
  openbox --startup "touch $work/wm_ready" >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_until "window manager" test -e "$work/wm_ready"
}

# Starts the program with the arguments given, its output in
# $work/program.log, its settings in $work/xdg; sets program_pid.
start_songloft() { # program, arguments…
  mkdir -p "$work/xdg"
  # On this display, whatever platform the other tests ask Qt for. No session
  # bus: without one Qt's accessibility bridge would have libdbus fork a
  # launcher from a program already running threads, which can hang the child
  # (and so the program's start) under the sanitizers' allocator.
  # In a sanitized build, strict string checks stay off for the program alone:
  # on X, libxkbcommon-x11 hands strndup a name without a terminating zero,
  # which is within strndup's rules but which those checks report.
  QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY='' XDG_DATA_HOME=$work/xdg XDG_CONFIG_HOME=$work/xdg \
    DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0" \
    "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
}

# Presses CONTINUE in the welcome window, once its text is loaded and the
# button takes the click, and activates the main frame; sets frame.
continue_to_frame() {
  welcome=$(timeout 120 xdotool search --sync --onlyvisible --name '^WELCOME$' | head -1) ||
    fail "no welcome window"
  wait_until "main frame" press_continue
  frame=$(xdotool search --onlyvisible --name 'SONGLOFT$' | head -1)
  xdotool windowactivate --sync "$frame" 2>/dev/null || true
}
frame_seen() { xdotool search --onlyvisible --name 'SONGLOFT$' >/dev/null 2>&1; }
press_continue() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$welcome" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')" ||
    return 1
  xdotool mousemove --window "$welcome" $((WIDTH / 2 - 3)) $((HEIGHT - 25)) click 1
  frame_seen
}
