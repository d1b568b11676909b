#!/usr/bin/env bash
# Regenerates the tutorial, the scenarios and the starter cities from
# tools/content/content.tab: tw-content writes the scripts, the scenario
# lists and their texts (then compiled with the other string sources by
# scripts/strings.sh); tw-sim grow builds each starter
# city from its script and saves it through the saved-game writer. Saves carry
# a unique id, so a regenerated starter is compared by loading
# (tw-sim load --verify --against), never by bytes: the CTest
# tw_content_regenerate does that. Builds the two tools first.
# Usage: scripts/content.sh [build folder]   (default: build/test)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/test}"
cmake --build "$build" -j 2 --target tw-content tw-sim strc
"$build/tools/tw-content/tw-content" "$root"
STRC="$build/tools/strc/strc" bash "$root/scripts/strings.sh" >/dev/null
cd "$root"
"$build/tools/tw-content/tw-content" --starters "$root" | while read -r id size seed days script save; do
  "$build/tools/tw-sim/tw-sim" grow --size "$size" --seed "$seed" --days "$days" --script "$script" \
    --save "$save" >/dev/null
  echo "built $id: $save"
done
