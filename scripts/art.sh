#!/usr/bin/env bash
# Regenerates every picture the game reads from its generators: the palettes
# (tw-palettes), the occupant, terrain and status sprites (tw-artgen over
# tools/art/*.tab) and the bitmap fonts (tw-fontgen over the Debian font
# packages of scripts/packages.txt). Builds the three tools first, unless
# TW_ART_NO_BUILD is set (the tools are already built in the build folder).
# Usage: scripts/art.sh [build folder]   (default: build/test)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/test}"
[[ -n "${TW_ART_NO_BUILD:-}" ]] || cmake --build "$build" -j 2 --target tw-palettes tw-artgen tw-fontgen
"$build/tools/tw-palettes/tw-palettes" "$root" >/dev/null
"$build/tools/tw-artgen/tw-artgen" "$root"
# Fonts: Latin (with the Polish letters) and Cyrillic at the sizes the
# layouts name, regular and bold.
chars="$(cat "$root/tools/art/font_chars.txt")"
sizes="10,12,16,24"
fonts=/usr/share/fonts/truetype/dejavu
mkdir -p "$root/data/fonts"
"$build/tools/tw-fontgen/tw-fontgen" --ttf "$fonts/DejaVuSans.ttf" --sizes "$sizes" --chars "$chars" \
  --out "$root/data/fonts/sans"
"$build/tools/tw-fontgen/tw-fontgen" --ttf "$fonts/DejaVuSans-Bold.ttf" --sizes "$sizes" --chars "$chars" \
  --out "$root/data/fonts/sans_bold"
