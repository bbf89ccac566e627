#!/usr/bin/env bash
# What the real program costs while nobody touches it: starts it on a demo
# catalogue under a virtual display, opens one window of each kind in turn
# (leaving the earlier ones open) and prints the processor time the program
# used in the 5 s after each had settled, in clock ticks and as a share of
# one core. The status-bar clock keeps ticking meanwhile; nothing else
# should cost anything.
#
#   idle.sh [SONGLOFT] [SECONDS]   (default build/default/app/songloft, 5)
#
# Leaves a screenshot of each step in $IDLE_SHOTS when that names a folder.
set -euo pipefail
source "$(dirname "$0")/../../scripts/virtual-display.sh"

program=${1:-build/default/app/songloft}
seconds=${2:-5}
settle=3 # seconds for a window to open and its loading to end

fail() {
  echo "idle: $*" >&2
  tail -20 "$work/program.log" >&2 2>/dev/null || true
  exit 1
}

start_virtual_display
start_songloft "$program" --demo
continue_to_frame
xdotool mousemove 1270 790

ticks() { # user + system clock ticks the program has used
  local stat
  stat=$(<"/proc/$program_pid/stat")
  stat=${stat##*) } # past the command name, which may hold blanks
  read -r -a fields <<<"$stat"
  echo $((fields[11] + fields[12])) # utime and stime, fields 14 and 15
}
hertz=$(getconf CLK_TCK)
step=0
measure() { # what is open now
  sleep "$settle"
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
  step=$((step + 1))
  [[ -n ${IDLE_SHOTS:-} ]] && import -window root "$IDLE_SHOTS/idle-$step.png"
  local before after
  before=$(ticks)
  sleep "$seconds"
  after=$(ticks)
  printf '%-44s %8d %9.1f %%\n' "$1" $((after - before)) \
    "$(echo "100 * ($after - $before) / ($hertz * $seconds)" | bc -l)"
}

echo "idle processor time of the program, $seconds s after each window opened ($hertz ticks a second)"
uptime
printf '%-44s %8s %11s\n' "open" "ticks" "of a core"
measure "the frame alone"
xdotool key alt+b Return
measure "+ recordings browse"
xdotool mousemove 393 567 click 1 mousemove 1270 790 # its PERFORMERS button
measure "+ performer browse"
xdotool key alt+b b
measure "+ performer tree"
xdotool key alt+b r
measure "+ track tree"
xdotool key ctrl+f
measure "+ find"
xdotool key alt+b s
measure "+ statistics"
xdotool key alt+b Return
measure "+ another recordings browse"
xdotool key ctrl+Return # on its list: change the highlighted recording
measure "+ recording form"
xdotool key alt+r Return Return
measure "+ report preview"
