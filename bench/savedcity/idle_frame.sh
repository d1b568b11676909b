#!/usr/bin/env bash
# The game's idle frame on the saved 256 city beside a bare replay of the
# same draws, in one run on one X server: the real game (BUILD_DIR's
# tarnwick, under Xvfb, --fixed-step, the window at scale 1) opens the save
# from Load City and waits for its view to be idle; tw_glrecord, loaded into
# it, records the OpenGL ES calls of the frame after the picture idle.png
# (that frame's picture is recorded.png; the game's frame times are its
# --frame-log); then bench_idlereplay replays that frame's draws on the same
# kind of window and contexts, each frame presented as the game presents.
# Prints the load average, the recorded frame's calls, textures and fill
# (the screens of pixels its draws and clears fill), the
# medians of the game's last 200 idle frames (their time, the processor time
# of all the game's threads in them, and the time from present to present)
# and of the replay's 200 frames (time and processor time), their ratios,
# and how far the replay's picture is from the game's picture of the
# recorded frame (tw-img diff). The save is the one year_frames.sh plays
# (grown with `tw-sim soak`, 256 cells, ten years, seed 1), made when
# missing.
# Usage: idle_frame.sh BUILD_DIR [WORK_DIR]   (BUILD_DIR: an optimised build
# with tarnwick, tw-sim, tw-img, bench_idlereplay and tw_glrecord, as
# scripts/bench.sh builds it)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/saved_city.sh"
record="$build/bench/savedcity/libtw_glrecord.so"
replay="$build/bench/savedcity/bench_idlereplay"
twimg="$build/tools/tw-img/tw-img"
saved_city_run_folder
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
cd "$work/run"
XDG_CACHE_HOME="$work/run/cache" XDG_DATA_HOME="$work/run/home" TW_GL_RECORD="$work/run/idle.rec" \
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    LD_PRELOAD="$1" "$2" --scale 1 --fixed-step --seed 1 --draw-all --frames 100000 --input "$3" --frame-log frames.txt \
      >out.txt 2>&1 || exit 1
    unset TW_GL_RECORD
    "$4" idle.rec 200 replay.png' _ "$record" "$tarnwick" "$here/idle256.input" "$replay" | tee replay.txt
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
grep -h "tw_glrecord" out.txt || true
# The game's idle frames: the 200 before the last ten (the end's frames left
# out): the time of each frame's work (its present included) and the
# processor time of all its threads then, as --frame-log gives them, and the
# time from one present to the next (tw_glrecord's idle.rec.swaps).
tail -n 210 frames.txt | head -n 200 >idle_frames.txt
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'; }
{
  echo "game_median_ms $(awk '{ print $3 }' idle_frames.txt | median) (200 frames)"
  echo "game_cpu_median_ms $(awk '{ print $8 }' idle_frames.txt | median)"
  echo "game_present_to_present_ms $(awk 'NR > 1 { print $1 - last } { last = $1 }' idle.rec.swaps | tail -n 210 |
    head -n 200 | median)"
} | tee game.txt
echo "days in them: $(awk '{ print $6 }' idle_frames.txt | sort -u | tr '\n' ' ')"
awk 'FNR == NR { v[$1] = $2; next } { v[$1] = $2 }
  END {
    printf "game / bare replay: %.2f x (frame), %.2f x (processor time), %.2f x (present to present against the replay'"'"'s frame)\n",
           v["game_median_ms"] / v["replay_median_ms"], v["game_cpu_median_ms"] / v["replay_cpu_median_ms"],
           v["game_present_to_present_ms"] / v["replay_median_ms"]
  }' game.txt replay.txt
"$twimg" diff recorded.png replay.png --tolerance 0 --max-pixels 0 && echo "the replay's picture is the game's" ||
  echo "the replay's picture differs from the game's (above)"
echo "work: $work"
