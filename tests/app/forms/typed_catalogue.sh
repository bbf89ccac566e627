#!/usr/bin/env bash
# Types a catalogue into the real program under a virtual display, as a
# person does: each recording through the recording form's five tabs, with
# two performers and two tracks added through its lists and their forms
# (the second of each by the add-another button); then one more recording
# from the keyboard alone, its drop-downs opened and chosen from, its tabs
# turned by Ctrl+PageDown, its performer and tracks added through their
# forms and every form ended by Return; then reads every field of the three
# files back with the pagefile tool.
#
#   typed_catalogue.sh SONGLOFT PAGEFILE [RECORDINGS]   (default 3)
#
# The program's windows inside the frame are no windows of the X server,
# so each step waits for what the step changes: the records in the files,
# or the screen at the point where a window or tab appears. Every wait has
# a time limit. The frame is maximised on a 1280 x 800 screen, and the
# forms open at the top left of its window area, so the points are fixed.
set -euo pipefail
source "$(dirname "$0")/../../../scripts/virtual-display.sh"

program=$1
pagefile=$2
count=${3:-3}
limit_tenths=300 # how long one wait may take
data=$work/data
mkdir -p "$data"

fail() {
  echo "typed_catalogue: $*" >&2
  tail -40 "$work/program.log" >&2 2>/dev/null || true
  if [[ -n ${DISPLAY:-} ]]; then import -window root "$work/failed.png" 2>/dev/null &&
    cp "$work/failed.png" "${TMPDIR:-/tmp}/typed_catalogue_failed.png" 2>/dev/null || true; fi
  exit 1
}

# --- Waiting ---

pixel() { # x y: the colour there, as #RRGGBB
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    grep -o '#[0-9A-Fa-f]\{6\}' | head -1
}
pixel_differs() { [[ $(pixel "$1" "$2") != "$3" ]]; }
pixel_is() { [[ $(pixel "$1" "$2") == "$3" ]]; }
# Every point named: x y colour, … (a tab is shown when all its points are).
shows() {
  while (($# >= 3)); do
    pixel_is "$1" "$2" "$3" || return 1
    shift 3
  done
}
# Runs the action, then waits until the screen at x, y shows something else.
changes_at() { # x y what action…
  local x=$1 y=$2 what=$3
  shift 3
  local before
  before=$(pixel "$x" "$y")
  "$@"
  wait_until "$what" pixel_differs "$x" "$y" "$before"
}
records() { # file: how many records it holds
  "$pagefile" dump "$data/$1.PGF" 2>/dev/null | tail -n +2 | grep -c . || true
}
holds() { [[ $(records "$1") -ge $2 ]]; }

click() { xdotool mousemove "$1" "$2" click 1; }
type_into() { # x y text: the entry there, emptied first
  click "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 8 "$3"
}
typed() { # text into the entry that has the focus, emptied first
  xdotool key ctrl+a
  xdotool type --delay 8 "$1"
}

# --- Points on the screen ---

# The recording form: its tabs, its controls, its buttons.
tab_general=(45 80) tab_more=(132 80) tab_notes=(216 80) tab_performers=(297 80) tab_tracks=(380 80)
tape_x=47 tape_y=(126 143 165)
dolby_x=167 dolby_y=(126 145 165 184)
cd_y=137 cd_x=(320 381 440)
stereo=(315 194) purchase_date=(196 238) price=(446 238) notes=(350 208)
insert_performer=(514 120) insert_track=(504 113)
recording_ok=(248 341)
# The colours of an entry or list, and of the sheet, found on the first
# form; then where each tab is known by what it shows.
white="" grey=""
entry_point=(400 101) sheet_point=(600 300)
tab_shown() { # tab
  case $1 in
  more) shows 446 238 "$white" ;;                            # the price entry
  notes) shows 350 208 "$white" 100 200 "$grey" ;;           # the notes box
  performers) shows 100 200 "$white" 395 250 "$white" ;;     # the performer list
  tracks) shows 200 250 "$white" 395 250 "$grey" ;;          # the narrower track list
  esac
}
choose_tab() { # tab, its point
  click "$2" "$3"
  wait_until "$1 tab" tab_shown "$1"
}
# The performer and track forms.
performer_details=(280 131) performer_another=(100 217) performer_ok=(245 217)
track_number=(155 134) track_another=(71 253) track_ok=(360 253)
# The recordings browse.
browse_insert=(448 531)

# --- The values of recording i ---

tapes=(FERRIC CHROME METAL)
dolbys=(NO B C HX)
cds=(DDD ADD AAD)
formats=(CD CASSETTE ALBUM DCC "MINI DISC" "CD SINGLE" "LASER DISC" CDI REEL)
categories=(CLASSICAL OPERA JAZZ POP ROCK COUNTRY SHOW SOUNDTRACK BLUES SOUL RELIGEOUS
  "EASY LISTENING" HISTORICAL RECITAL "SPOKEN WORD" EDUCATIONAL VARIOUS "NOT KNOWN" OTHER)
serial_of() { # yyyy-mm-dd: the date's serial number (day 4 is 1 January 1801)
  echo $((($(date -u -d "$1" +%s) - $(date -u -d 1800-12-28 +%s)) / 86400))
}

expected=$work/expected
: >"$expected.recordings"
: >"$expected.performers"
: >"$expected.tracks"

# A new recording i, numbered and stored as its form opens by the action.
new_recording() { # i, action…
  local i=$1
  shift
  xdotool mousemove 1000 700 # away from every button the waits look at
  changes_at "${recording_ok[@]}" "recording form" "$@"
  wait_until "numbered recording $i" holds RECORDINGS "$i"
  if [[ -z $white ]]; then
    white=$(pixel "${entry_point[@]}")
    grey=$(pixel "${sheet_point[@]}")
  fi
}

type_recording() { # i
  local i=$1
  local minutes=$((30 + i % 29)) seconds=$((i % 60))
  local day=$((1 + i % 28)) month=$((1 + i % 12)) year=$((90 + i % 10))
  local stereo_mark=""
  ((i % 2 == 1)) && stereo_mark=1
  local tape=$((i % 3)) dolby=$((i % 4)) cd=$((i % 3)) format=$((i % 9)) category=$((i % 19))
  local price_text
  price_text=$(printf '%d.%02d' $((10 + i % 90)) $((i % 100)))

  new_recording "$i" click "${browse_insert[@]}"
  typed "RECORDING $i"
  xdotool key Tab
  typed "ARTIST $i"
  xdotool key Tab
  typed "LABEL $i"
  xdotool key Tab
  typed "CAT-$i"
  xdotool key Tab
  xdotool key --repeat $((format + 1)) Down
  xdotool key Tab
  xdotool key --repeat $((category + 1)) Down
  xdotool key Tab
  typed "$(printf ' 0:%02d:%02d' "$minutes" "$seconds")"
  xdotool key Tab
  typed "33"
  xdotool key Tab

  choose_tab more "${tab_more[@]}"
  click "$tape_x" "${tape_y[$tape]}"
  click "$dolby_x" "${dolby_y[$dolby]}"
  click "${cd_x[$cd]}" "$cd_y"
  [[ -n $stereo_mark ]] && click "${stereo[@]}"
  type_into "${purchase_date[@]}" "$(printf '%02d/%02d/%02d' "$day" "$month" "$year")"
  type_into "${price[@]}" "$price_text"
  xdotool key Tab

  choose_tab notes "${tab_notes[@]}"
  type_into "${notes[@]}" "Notes of recording $i."

  choose_tab performers "${tab_performers[@]}"
  click "${insert_performer[@]}"
  wait_until "performer form" pixel_differs "${performer_ok[@]}" "$white"
  type_into "${performer_details[@]}" "PERFORMER $i-1"
  click "${performer_another[@]}"
  wait_until "performer $i-1" holds PERFORMERS $((2 * i - 1))
  type_into "${performer_details[@]}" "PERFORMER $i-2"
  click "${performer_ok[@]}"
  wait_until "performer $i-2" holds PERFORMERS $((2 * i))
  wait_until "performer form closed" tab_shown performers

  # The list under where the performer form was, again: the form is gone.
  wait_until "performer form closed" pixel_is "${performer_ok[@]}" "$white"
  choose_tab tracks "${tab_tracks[@]}"
  click "${insert_track[@]}"
  wait_until "track form" pixel_differs "${track_ok[@]}" "$white"
  local track
  for track in 1 2; do
    click "${track_number[@]}"
    typed "$track"
    xdotool key Tab
    typed "$(printf ' 0:%02d:%02d' $((track + 2)) $((i % 60)))"
    xdotool key Tab
    typed "TRACK $i-$track"
    if ((track == 1)); then
      click "${track_another[@]}"
      wait_until "track $i-1" holds TRACKS $((2 * i - 1))
    else
      click "${track_ok[@]}"
      wait_until "track $i-2" holds TRACKS $((2 * i))
      wait_until "track form closed" pixel_is "${track_ok[@]}" "$white"
      wait_until "track form closed" tab_shown tracks
    fi
  done

  click "${recording_ok[@]}"
  wait_until "recording form closed" pixel_is "${recording_ok[@]}" "$frame_background"

  local serial
  serial=$(serial_of "$(printf '19%02d-%02d-%02d' "$year" "$month" "$day")")
  echo "$i,RECORDING $i,ARTIST $i,LABEL $i,CAT-$i,${formats[$format]},${categories[$category]},$((minutes * 60 + seconds)),33,${tapes[$tape]},${dolbys[$dolby]},$stereo_mark,${cds[$cd]},$serial,$price_text,Notes of recording $i." >>"$expected.recordings"
  echo "$i,PERFORMER $i-1," >>"$expected.performers"
  echo "$i,PERFORMER $i-2," >>"$expected.performers"
  for track in 1 2; do
    echo "$i,$track,$(((track + 2) * 60 + i % 60)),TRACK $i-$track," >>"$expected.tracks"
  done
}

# Recording i from the keyboard alone: Alt+I on the browse, Tab from field
# to field, the drop-downs opened with Alt+Down and chosen from with Home,
# Down and Return, Space on radios and the check box, Ctrl+PageDown to each
# next tab, Alt+I and Insert for the performer and track forms, the track
# form's add-another button by Return, and Return to end every form. The
# waits look at the screen; no key is aimed at a point.
type_by_keys() { # i
  local i=$1
  new_recording "$i" xdotool key alt+i
  typed "KEYS $i"
  xdotool key Tab
  typed "ARTIST BY KEYS"
  xdotool key Tab
  typed "LABEL K"
  xdotool key Tab
  typed "K-$i"
  xdotool key Tab
  choose_from_drop_down 4 # MINI DISC
  xdotool key Tab
  choose_from_drop_down 11 # EASY LISTENING
  xdotool key Tab
  typed "47:03"
  xdotool key Tab
  typed "45"

  xdotool key ctrl+Next
  wait_until "second tab" tab_shown more
  # The focus is on the first radio, FERRIC: one on to CHROME, then B, AAD, STEREO.
  xdotool key Tab space
  xdotool key --repeat 3 Tab
  xdotool key space
  xdotool key --repeat 5 Tab
  xdotool key space Tab space Tab
  typed "12.99"
  xdotool key Tab
  typed "05/01/24"

  xdotool key ctrl+Next
  wait_until "notes tab" tab_shown notes
  typed "Typed from the keys."

  xdotool key ctrl+Next
  wait_until "performers tab" tab_shown performers
  xdotool key alt+i
  wait_until "performer form" pixel_differs "${performer_ok[@]}" "$white"
  typed "PERFORMER BY KEYS"
  xdotool key Return
  wait_until "performer by keys" holds PERFORMERS $((2 * i - 1))
  wait_until "performer form closed" pixel_is "${performer_ok[@]}" "$white"

  xdotool key ctrl+Next
  wait_until "tracks tab" tab_shown tracks
  xdotool key Insert
  wait_until "track form" pixel_differs "${track_ok[@]}" "$white"
  typed "1"
  xdotool key Tab
  typed "3:25"
  xdotool key Tab
  typed "TRACK BY KEYS-1"
  xdotool key Tab Return # the add-another button, which has the focus
  wait_until "track by keys 1" holds TRACKS $((2 * i - 1))
  typed "2"
  xdotool key Tab
  typed "0:47:03"
  xdotool key Tab
  typed "TRACK BY KEYS-2"
  xdotool key Return
  wait_until "track by keys 2" holds TRACKS $((2 * i))
  wait_until "track form closed" pixel_is "${track_ok[@]}" "$white"
  wait_until "track form closed" tab_shown tracks

  xdotool key Return # on the track list: the form's OK
  wait_until "recording form closed" pixel_is "${recording_ok[@]}" "$frame_background"

  echo "$i,KEYS $i,ARTIST BY KEYS,LABEL K,K-$i,MINI DISC,EASY LISTENING,$((47 * 60 + 3)),45,CHROME,B,1,AAD,$(serial_of 2024-01-05),12.99,Typed from the keys." >>"$expected.recordings"
  echo "$i,PERFORMER BY KEYS," >>"$expected.performers"
  echo "$i,1,$((3 * 60 + 25)),TRACK BY KEYS-1," >>"$expected.tracks"
  echo "$i,2,$((47 * 60 + 3)),TRACK BY KEYS-2," >>"$expected.tracks"
}
# The list of choices, open, covers this point of the sheet below both drop-downs.
choices_point=(255 265)
choose_from_drop_down() { # index of the choice, from 0
  changes_at "${choices_point[@]}" "list of choices" xdotool key alt+Down
  xdotool key Home
  xdotool key --repeat "$1" Down
  xdotool key Return
  wait_until "list of choices closed" pixel_is "${choices_point[@]}" "$grey"
}

# --- The run ---

start_virtual_display
started=$(date +%s)
start_songloft "$program" --data "$data"
continue_to_frame
open_browse() { xdotool key alt+b Return; }
frame_background=$(pixel "${recording_ok[@]}")
changes_at "${browse_insert[@]}" "recordings browse" open_browse
wait_until "catalogue files" test -s "$data/RECORDINGS.PGF"

for ((i = 1; i <= count; i++)); do type_recording "$i"; done
type_by_keys $((count + 1))
typed_in=$(($(date +%s) - started))

xdotool key alt+f x
wait_until "program's end" bash -c "! kill -0 $program_pid 2>/dev/null"

# --- Reading back, field by field ---

compare() { # file, expected lines; every record's fields after its record number
  local actual=$work/actual.$1
  "$pagefile" dump "$data/$1.PGF" --raw | tail -n +2 | cut -d, -f2- | sort >"$actual"
  sort "$2" >"$2.sorted"
  diff -u "$2.sorted" "$actual" || fail "$1 does not hold what was typed"
}
compare RECORDINGS "$expected.recordings"
compare PERFORMERS "$expected.performers"
compare TRACKS "$expected.tracks"
echo "typed $count recordings with $((2 * count)) performers and $((2 * count)) tracks, and one more by keys alone, in ${typed_in} s; read back field by field"
