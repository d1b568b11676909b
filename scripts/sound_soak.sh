#!/usr/bin/env bash
# The game's sound over a long run: the menu theme played for MINUTES
# minutes of sound under Xvfb through SDL's disk audio driver, the sound
# library's threads at ordinary scheduling (AUDX_NO_REALTIME=1; run as root,
# the game runs as an unprivileged user, so no thread of it, SDL's own
# included, may raise its priority: what a desktop user without real-time
# rights gets). With LOAD, busy loops at nice 0 are added while the
# machine's one-minute load average is below LOAD (and taken away above it)
# until the run ends. Then the recording's dropouts are counted
# (sound_run.py --gaps) and the game's lines about its sound buffering and
# the load averages seen are printed. Exits 1 when the recording has a gap.
# Usage: scripts/sound_soak.sh BUILD WORK MINUTES [LOAD]
#   BUILD: a build folder holding linux_main/tarnwick; WORK: a scratch folder
#   (emptied first; the recording is WORK/audio.raw, 5.8 MB a minute).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
work="$2"
minutes="$3"
load="${4:-0}"
seconds=$((minutes * 60))
rm -rf "$work"
mkdir -p "$work/home"
work="$(cd "$work" && pwd)"
# Past the first-run notice to the main menu, then the theme (looping) for
# the minutes asked, an hour at most per wait.
{
  echo "10 wait screen FirstRun"
  echo "11 touch began 240 245"
  echo "13 touch ended 240 245"
  echo "20 wait screen MainMenu"
  line=21
  left=$seconds
  while ((left > 0)); do
    step=$((left > 3600 ? 3600 : left))
    echo "$line wait sound $step"
    left=$((left - step))
    line=$((line + 1))
  done
  echo "$line quit"
} > "$work/soak.input"
# The trace numbers the script's lines in order: the main menu is its 4th,
# the quit its last.
last=$(wc -l < "$work/soak.input")
run_as=()
if [[ $(id -u) == 0 ]]; then
  chown -R 65534:65534 "$work"
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)
fi
# Keeps the load average near LOAD and writes what it saw each 10 s; its
# busy loops end with it.
keep_load() {
  local now pid spinners=()
  trap 'for pid in "${spinners[@]}"; do kill "$pid"; done; exit 0' TERM
  while true; do
    now=$(cut -d' ' -f1 /proc/loadavg)
    echo "$(date -u +%H:%M:%S) load $now, ${#spinners[@]} busy loops added" >> "$work/load.txt"
    if ((${now%.*} < load)); then
      nice -n 0 bash -c 'while :; do :; done' &
      spinners+=($!)
    elif ((${now%.*} > load + 4 && ${#spinners[@]} > 0)); then
      kill "${spinners[-1]}"
      unset 'spinners[-1]'
    fi
    sleep 10 &
    wait $! || true
  done
}
keeper=
if ((load > 0)); then
  keep_load &
  keeper=$!
  trap 'kill "$keeper" 2>/dev/null || true' EXIT
fi
cd "$work"
set +e
env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" AUDX_NO_REALTIME=1 TARNWICK_DATA="$root/data" \
    XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/home" HOME="$work/home" TARNWICK_LOG=info \
    "${run_as[@]}" xvfb-run -a -s "-screen 0 1024x768x24" "$build/linux_main/tarnwick" --scale 1 \
    --input "$work/soak.input" --trace "$work/trace.txt" > "$work/run.log" 2>&1
rc=$?
set -e
if [[ -n $keeper ]]; then
  kill "$keeper"
  wait "$keeper" 2>/dev/null || true
  trap - EXIT
fi
if ((rc != 0)); then
  echo "the game failed ($rc):"
  tail -n 40 "$work/run.log"
  exit 1
fi
grep -a -E "sound device (buffers|was lost|returned)" "$work/run.log" || echo "no line about the sound's buffering"
if [[ -s $work/load.txt ]]; then
  echo "load average: $(cut -d' ' -f3 "$work/load.txt" | tr -d , | sort -n | sed -n '1p;$p' | paste -sd' ' | sed 's/ / to /')"
fi
python3 "$root/tests/linux_main/sound_run.py" --gaps "$work/audio.raw" "$work/trace.txt" 4 "$last"
