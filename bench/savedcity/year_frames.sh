#!/usr/bin/env bash
# A game year on the 256 city at the top speed, disasters on, in the real
# game under Xvfb, the frame times written by the game itself
# (--frame-log): grows the city with `tw-sim soak` (256 cells, ten years,
# seed 1), puts its save where Load City lists it, plays year256.input and
# prints the load average, the frames over 33 and 100 ms after the city
# opened and the worst five with their days.
# Usage: year_frames.sh BUILD_DIR [WORK_DIR]   (BUILD_DIR holds tarnwick and tw-sim)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
work="${2:-$(mktemp -d /tmp/tw-year.XXXXXX)}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
tarnwick="$build/linux_main/tarnwick"
twsim="$build/tools/tw-sim/tw-sim"
export TARNWICK_DATA="$root/data"
if [[ ! -f "$work/city.sav" ]]; then
  (cd "$work" && "$twsim" soak --size 256 --years 10 --seed 1 --save-every 120 --dir "$work/soak" >/dev/null)
  cp "$(ls -t "$work"/soak/*.sav | head -1)" "$work/city.sav"
fi
rm -rf "$work/run"
mkdir -p "$work/run/home/tarnwick/savegames/Player"
cp "$work/city.sav" "$work/run/home/tarnwick/savegames/Player/tarnwick_6f1c2a9e-3b4d-4e8f-9a1b-2c3d4e5f6a7b.sav"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
(cd "$work/run" && XDG_CACHE_HOME="$work/run/cache" XDG_DATA_HOME="$work/run/home" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$tarnwick" --scale 1 --fixed-step --seed 1 --frames 40000 \
  --input "$here/year256.input" --trace "$work/run/trace.txt" --frame-log "$work/run/frames.txt" >"$work/run/out.txt" 2>&1)
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# Frame lines: "frame N MS ms day D" (D 0 without a city). The load ends
# with the first frame after the speed is set (the city's first new day).
awk '
  $6 > 0 && !first { first = $6 }
  $6 > first && first && !start { start = $2 }
  start && $2 > start { print }
' "$work/run/frames.txt" >"$work/run/played.txt"
awk '{ n++; if ($3 > 33) over33++; if ($3 > 100) over100++ }
  END { printf "frames after the load: %d, over 33 ms: %d, over 100 ms: %d\n", n, over33, over100 }' "$work/run/played.txt"
echo "the worst five:"
# awk reads to the end: a reader that stops early would end the sort with
# SIGPIPE, which pipefail makes the script's exit.
sort -k3 -rn "$work/run/played.txt" | awk 'NR <= 5' >"$work/run/worst.txt"
# Each with its day's calendar events from the trace, whose day numbers
# count from another origin: the trace's first dated day is the frame
# log's first day of the city.
awk -v first="$(awk '$6 > 0 { print $6; exit }' "$work/run/frames.txt")" '
  FNR == NR { worst[NR] = $0; day[NR] = $6; n = NR; next }
  $3 == "date" && !origin { origin = $2 - first }
  origin && ($3 == "date" || $3 == "event") { what[$2 - origin] = what[$2 - origin] " " $4 }
  END { for (i = 1; i <= n; ++i) print worst[i] ":" what[day[i]] }
' "$work/run/worst.txt" "$work/run/trace.txt"
# The game's own lines about disasters (the simulation's step lines name
# the disaster managers every day and are left out).
grep -vE "LayerSim|OccupantSim" "$work/run/trace.txt" | grep -iE "disaster" | awk 'NR <= 20' || true
echo "work: $work"
