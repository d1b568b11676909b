# Sourced by the windowed runs of the saved 256 city (year_frames.sh,
# load_frames.sh, idle_frame.sh) with BUILD_DIR [WORK_DIR] as their
# arguments: sets here, build, work, tarnwick and twsim, grows the city
# with `tw-sim soak` (256 cells, ten years, seed 1) into work/city.sav when
# it is missing, saved_city_run_folder puts the save where Load City lists it and
# saved_city_sample OUT follows the game while it runs.
here="$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
work="${2:-$(mktemp -d /tmp/tw-city.XXXXXX)}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
tarnwick="$build/linux_main/tarnwick"
twsim="$build/tools/tw-sim/tw-sim"
export TARNWICK_DATA="$root/data"
if [[ ! -f "$work/city.sav" ]]; then
  (cd "$work" && "$twsim" soak --size 256 --years 10 --seed 1 --save-every 120 --dir "$work/soak" >/dev/null)
  cp "$(ls -t "$work"/soak/*.sav | head -1)" "$work/city.sav"
fi

saved_city_run_folder() {
  rm -rf "$work/run"
  mkdir -p "$work/run/home/tarnwick/savegames/Player"
  cp "$work/city.sav" "$work/run/home/tarnwick/savegames/Player/tarnwick_6f1c2a9e-3b4d-4e8f-9a1b-2c3d4e5f6a7b.sav"
}

# Samples the game (the tarnwick of BUILD_DIR) every 10 ms from its start to
# its end into OUT, a line a sample: the time, the user and system ticks of
# all its threads, its resident memory in kB and the day of the frame log's
# last line (0 before the city's first day or without work/run/frames.txt).
saved_city_sample() {
  python3 - "$tarnwick" "$1" "$work/run/frames.txt" <<'PY'
import os, re, sys, time
program, out, log = sys.argv[1], sys.argv[2], sys.argv[3]
def find():
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if f.read().split(b"\0")[0].decode() == program: return pid
        except OSError: pass
    return None
def day():
    try:
        with open(log, "rb") as f:
            f.seek(0, os.SEEK_END)
            f.seek(max(f.tell() - 400, 0))
            days = re.findall(rb" day (\d+) ", f.read())
            return int(days[-1]) if days else 0
    except OSError: return 0
pid, start = None, time.time()
while pid is None and time.time() - start < 60:
    pid = find()
    time.sleep(0.05)
with open(out, "w") as f:
    while pid:
        try:
            with open(f"/proc/{pid}/stat") as s: fields = s.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/status") as s:
                rss = next(l.split()[1] for l in s if l.startswith("VmRSS"))
        except (OSError, StopIteration): break
        f.write(f"{time.time():.3f} {fields[11]} {fields[12]} {rss} {day()}\n")
        time.sleep(0.01)
PY
}
