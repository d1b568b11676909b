#!/usr/bin/env bash
# Regenerates every sound the game plays from the tables under tools/sound/
# (tw-soundgen). Builds the tool first, unless TW_SOUND_NO_BUILD is set (the
# tool is already built in the build folder).
# Usage: scripts/sound.sh [build folder]   (default: build/test)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/test}"
[[ -n "${TW_SOUND_NO_BUILD:-}" ]] || cmake --build "$build" -j 2 --target tw-soundgen
"$build/tools/tw-soundgen/tw-soundgen" "$root"
