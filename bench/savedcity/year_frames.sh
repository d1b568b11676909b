#!/usr/bin/env bash
# A game year on the 256 city at the top speed, disasters on, in the real
# game under Xvfb, the frame times written by the game itself
# (--frame-log): grows the city with `tw-sim soak` (256 cells, ten years,
# seed 1), puts its save where Load City lists it, plays year256.input and
# prints the load average, the resident memory through the year, the frames over 33 and 100 ms after the city
# opened (and how many of those over 100 ms took under 100 ms of processor
# time: they waited for the machine), each kind of disaster that was
# active (its frames and days) and the worst five with their dates, the calendar events they start and the
# disasters active in them. The game runs without --trace: the trace writes and flushes a line
# for every building's weekly step (26,000 on this city), which alone makes
# every new week a frame of several hundred milliseconds no player sees.
# The screenshots the input takes (the plague's menu, the city after it)
# land in the run folder.
# The run ends on the date: the input waits for 1 January 1911 and quits.
# The frame bound only stops a calendar that stalls: while a disaster is
# active a day takes 1440 s of frame time (43,200 frames at the fixed step),
# so a year with a long fire needs far more frames than its 365 days at the
# top speed (about 1,800); the bound allows twenty such days. The input's
# player sends the fire crew to every fire with the dispatch tool, so a
# fire goes out within about a minute of game time instead of burning and
# spreading for days.
# Usage: year_frames.sh BUILD_DIR [WORK_DIR]   (BUILD_DIR holds tarnwick and tw-sim)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/saved_city.sh"
saved_city_run_folder
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
(cd "$work/run" && XDG_CACHE_HOME="$work/run/cache" XDG_DATA_HOME="$work/run/home" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$tarnwick" --scale 1 --fixed-step --seed 1 --draw-all --frames 900000 \
  --input "$here/year256.input" --frame-log "$work/run/frames.txt" >"$work/run/out.txt" 2>&1) &
game=$!
saved_city_sample "$work/run/samples.txt"
wait "$game"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# The resident memory through the year: at its first day, the most while
# its days passed (the city's first day to the last), the most of any day
# after each month, and the most at the end (the last day to the exit).
awk '$5 > 0 { rss = $4 / 1024; if (!first) { first = $5; firstRss = rss }
    if ($5 < last) next; last = $5
    if ($5 < 4018) { if (rss > most) most = rss; m = int(($5 - first) / 30.5); if (rss > month[m]) month[m] = rss }
    else if (rss > end) end = rss }
  END {
    printf "resident memory: %.1f MB at day %d, at most %.1f MB through the year, %.1f MB at most from its last day to the exit\n", firstRss, first, most, end
    printf "the most of each month:"; for (i = 0; i < 12; ++i) printf " %.0f", month[i]; printf " MB\n"
  }' "$work/run/samples.txt"
# Frame lines: "frame N MS ms day D cpu C ms [disasters K,...] fill F" (D 0
# without a city; C the processor milliseconds of all the game's threads in
# the frame; the kinds of the active disasters while any is; F the screens
# of pixels the frame's drawing filled). The load ends
# with the first frame after the speed is set (the city's first new day).
awk '
  $6 > 0 && !first { first = $6 }
  $6 > first && first && !start { start = $2 }
  start && $2 > start { print }
' "$work/run/frames.txt" >"$work/run/played.txt"
awk '{ n++; if ($3 > 33) over33++; if ($3 > 100) { over100++; if ($8 < 100) waited++ } }
  END { printf "frames after the load: %d, over 33 ms: %d, over 100 ms: %d (%d of them with under 100 ms of processor time)\n",
               n, over33, over100, waited }' "$work/run/played.txt"
# Each kind of disaster that was active: its frames and its days.
awk '$10 == "disasters" {
    n = split($11, kinds, ",")
    for (i = 1; i <= n; ++i) {
      k = kinds[i]; frames[k]++
      if (!(k in first)) { first[k] = $6; order[++count] = k }
      last[k] = $6
    }
  }
  END {
    for (i = 1; i <= count; ++i) {
      k = order[i]
      printf "%s active for %d frames, days %d to %d\n", k, frames[k], first[k], last[k]
    }
  }' "$work/run/played.txt"
echo "the worst five:"
# awk reads to the end: a reader that stops early would end the sort with
# SIGPIPE, which pipefail makes the script's exit.
sort -k3 -rn "$work/run/played.txt" | awk 'NR <= 5' >"$work/run/worst.txt"
# Each with its date and what the day starts: the frame log's day 1 is
# Monday 1 January 1900, weeks start on Mondays.
awk '
  function leap(y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0) }
  {
    d = $6 - 1; y = 1900
    while (d >= 365 + leap(y)) { d -= 365 + leap(y); ++y }
    split("31 28 31 30 31 30 31 31 30 31 30 31", len, " ")
    len[2] = 28 + leap(y); m = 1
    while (d >= len[m]) { d -= len[m]; ++m }
    what = ""
    if (m == 1 && d == 0) what = what " new year"
    if (d == 0) what = what " new month"
    if (($6 - 1) % 7 == 0) what = what " new week"
    printf "%s: %02d/%02d/%d%s\n", $0, m, d + 1, y, what
  }
' "$work/run/worst.txt"
echo "work: $work"
