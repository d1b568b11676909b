#!/usr/bin/env bash
# Compiles the English string sources into data/translations.str: the game's
# own texts (data/translations.txt), then each area's (data/strings/*.txt, in
# the order below). Run after editing a source; tw_strings_regenerate fails
# while the committed table differs from what the sources give.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
strc="${STRC:-$root/build/test/tools/strc/strc}"
out="${1:-$root/data/translations.str}"
"$strc" "$root/data/translations.txt" "$root/data/strings/frontend.txt" "$root/data/strings/city.txt" \
        "$root/data/strings/scenarios.txt" "$out"
