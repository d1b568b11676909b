#!/usr/bin/env bash
# The 256 city's load in the real game under Xvfb beside its anchor, in one
# run: `tw-sim load` of the same save (three times; the processor time of
# the middle one), then the game from the Load tap to the city's first
# picture and to its idle view (the processor time of all its threads and
# the time passed, from the game's own frame log), and the game's resident
# memory sampled every 0.2 s (the last sample while the idle view is held
# and the most). The save is the one year_frames.sh plays (grown with
# `tw-sim soak`, 256 cells, ten years, seed 1), made when missing.
# Usage: load_frames.sh BUILD_DIR [WORK_DIR]   (BUILD_DIR holds tarnwick and tw-sim)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/saved_city.sh"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The anchor: user plus system seconds of each headless load.
TIMEFORMAT='%U %S %R'
for i in 1 2 3; do
  { time "$twsim" load "$work/city.sav" >/dev/null; } 2>&1 | tail -1
done | awk '{ printf "%.0f %.0f\n", ($1 + $2) * 1000, $3 * 1000 }' | sort -n | awk 'NR == 2 {
  printf "tw-sim load: %d ms of processor time (the middle of three), %d ms passed\n", $1, $2 }' | tee "$work/anchor.txt"
saved_city_run_folder
(cd "$work/run" && XDG_CACHE_HOME="$work/run/cache" XDG_DATA_HOME="$work/run/home" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$tarnwick" --scale 1 --fixed-step --seed 1 --frames 100000 \
  --input "$here/load256.input" --frame-log "$work/run/frames.txt" >"$work/run/out.txt" 2>&1) &
game=$!
# The game's resident memory while it runs (the program, not xvfb-run).
: >"$work/run/rss.txt"
while kill -0 "$game" 2>/dev/null; do
  for pid in $(pgrep -f "^$tarnwick " 2>/dev/null || true); do
    awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null >>"$work/run/rss.txt" || true
  done
  sleep 0.2
done
wait "$game"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# Frame lines: "frame N MS ms day D cpu C ms ..."; the marks are the frames
# held a second (over 900 ms passed, under 300 ms of processor time).
awk -v anchor="$(awk '{ print $3 }' "$work/anchor.txt")" '
  $3 > 900 && $8 < 300 { marks++; if (marks == 1) { loading = 1; next } if (marks == 2) { loading = 0 } }
  loading {
    ms += $3; cpu += $8
    if ($6 > 0 && !shown) { shown = 1; shownMs = ms; shownCpu = cpu; frames = NR }
  }
  END {
    printf "game, Load tap to first picture: %.0f ms of processor time, %.0f ms passed\n", shownCpu, shownMs
    printf "game, Load tap to idle view: %.0f ms of processor time, %.0f ms passed\n", cpu, ms
    if (anchor > 0) printf "first picture / tw-sim load: %.2f x (processor time)\n", shownCpu / anchor
  }' "$work/run/frames.txt"
awk '{ if ($1 > most) most = $1; last = $1 } END { printf "resident memory: %.1f MB held idle, %.1f MB at most\n", last / 1024, most / 1024 }' \
  "$work/run/rss.txt"
echo "work: $work"
