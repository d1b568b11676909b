#!/usr/bin/env bash
# Plays a city for ten game years through the game's window under Xvfb: a
# new medium city (64 cells) zoned, roaded and powered by the year run's
# player, then the top speed with a report and a picture at the start of
# each year. Prints one line a year (the date, the funds, the population),
# each refused tool action with the reason its note gave (the input script's
# line, the date, the tool) and the news lines the ticker showed, and leaves
# the pictures in OUT.
# usage: tools/play/ten_years.sh PROGRAM OUT [INPUT]
#   PROGRAM  the game program (build/rel/linux_main/tarnwick is the quickest)
#   OUT      a scratch folder (emptied first)
#   INPUT    the input script (tools/play/ten_years.input)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="$(realpath "$1")"
out="$(realpath -m "$2")"
input="$(realpath "${3:-$root/tools/play/ten_years.input}")"
rm -rf "$out"
mkdir -p "$out/home"
cd "$out"
export TARNWICK_DATA="$root/data" XDG_CACHE_HOME="$out/cache" XDG_DATA_HOME="$out/home"
export LSAN_OPTIONS="suppressions=$root/tests/platform_linux/host/sdl/lsan_sdl.supp"
xvfb-run -a -s "-screen 0 1024x768x24" "$program" --scale 1 --fixed-step --seed 1 --frames "${FRAMES:-2000000}" \
  --input "$input" --trace "$out/trace.txt" > "$out/log.txt" 2>&1
echo "year-start reports:"
grep -o "City: day [^,]*, funds -\?[0-9]*, population [0-9]*" "$out/log.txt" || true
echo "refusals (input line, date, tool, the note's text):"
awk '/^input line / { line = $3 } / date / { date = $4 }
     / tool .* refused / { print line, date, $4, $6 }' "$out/trace.txt" |
  while read -r line date tool key; do
    text="$(grep -h -m1 "^$key"$'\t' "$root"/data/strings/*.txt | cut -f2)"
    printf '%5s %s %s: %s\n' "$line" "$date" "${tool#Tarnwick::CityTool_}" "${text:-no reason given}"
  done
echo "news lines shown (times, text):"
grep -o "ticker shows [0-9A-F]* [0-9]*" "$out/trace.txt" | sort | uniq -c | sort -rn |
  while read -r count _ _ key id; do
    name="$(printf 'String_%s_%08X' "$key" "$id")"
    text="$(grep -h -m1 "^$name = " "$root"/data/tw3strings/*.gvf | sed 's/^[^"]*"//; s/");$//')"
    printf '%5d %s\n' "$count" "${text:-$name}"
  done
