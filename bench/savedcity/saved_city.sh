# Sourced by the windowed runs of the saved 256 city (year_frames.sh,
# load_frames.sh) with BUILD_DIR [WORK_DIR] as their arguments: sets here,
# build, work, tarnwick and twsim, grows the city with `tw-sim soak` (256
# cells, ten years, seed 1) into work/city.sav when it is missing, and
# saved_city_run_folder puts the save where Load City lists it.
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
