#!/usr/bin/env bash
# The 256 city's load in the real game under Xvfb beside its anchor, in one
# run: `tw-sim load` of the same save (three times; the processor time of
# the middle one), then the game from the Load tap to the city's first
# picture and to its idle view (the processor time of all its threads, read
# every 10 ms, at the times of the pictures the input takes there, and the
# time passed), and the game's resident memory at the idle view and at most. The save is the one year_frames.sh plays (grown with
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
  xvfb-run -a -s "-screen 0 1024x768x24" "$tarnwick" --scale 1 --fixed-step --seed 1 --draw-all --frames 100000 \
  --input "$here/load256.input" --frame-log "$work/run/frames.txt" >"$work/run/out.txt" 2>&1) &
game=$!
# The game's processor time (user and system ticks of all its threads) and
# resident memory every 10 ms while it runs, each sample with its time.
tick=$(getconf CLK_TCK)
saved_city_sample "$work/run/samples.txt"
wait "$game"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# The pictures' file times mark the Load tap, the first picture and the idle
# view; the processor time at each is the sample's just after it.
mark() { stat -c %.9Y "$work/run/$1"; }
awk -v tick="$tick" -v tap="$(mark tap.png)" -v shown="$(mark shown.png)" -v idle="$(mark idle.png)" \
    -v anchor="$(awk '{ print $3 }' "$work/anchor.txt")" '
  { t = $1; cpu = ($2 + $3) * 1000 / tick; rss = $4 / 1024
    if (!a && t >= tap) { a = 1; tapCpu = cpu; tapT = t }
    if (!b && t >= shown) { b = 1; shownCpu = cpu; shownT = t }
    if (!c && t >= idle) { c = 1; idleCpu = cpu; idleT = t; idleRss = rss }
    if (rss > most) most = rss }
  END {
    printf "game, Load tap to first picture: %.0f ms of processor time, %.0f ms passed\n", shownCpu - tapCpu, (shownT - tapT) * 1000
    printf "game, Load tap to idle view: %.0f ms of processor time, %.0f ms passed\n", idleCpu - tapCpu, (idleT - tapT) * 1000
    if (anchor > 0) printf "first picture / tw-sim load: %.2f x (processor time)\n", (shownCpu - tapCpu) / anchor
    printf "resident memory: %.1f MB at the idle view, %.1f MB at most\n", idleRss, most
  }' "$work/run/samples.txt"
echo "work: $work"
