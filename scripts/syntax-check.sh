#!/bin/sh
# A compiler launcher that runs a compile command as a check of the source
# alone (parsed and checked, no code generated), then leaves an empty object
# file where the command would have written one, so that the build counts the
# source as done until it or a header it includes changes.
out=
prev=
for arg in "$@"; do
  if [ "$prev" = "-o" ]; then out=$arg; fi
  prev=$arg
done
"$@" -fsyntax-only || exit $?
if [ -n "$out" ]; then : > "$out"; fi
