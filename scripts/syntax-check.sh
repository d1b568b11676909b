#!/bin/sh
# A compiler launcher that runs a compile command as a check of the source
# alone (parsed and checked, no code generated), then leaves an empty object
# file where the command would have written one, so that the build counts the
# source as done until it or a header it includes changes.
# When the command starts with the compiler cache, a check that passed with
# the same source, headers and options before is not run again. The cache
# then works in its depend mode: it reads the headers from the dependency
# file the check writes instead of running the preprocessor first, so a
# check the cache does not hold costs no more than without it.
# The checks' precompiled prelude (an output ending in .gch or .pch) is
# compiled without the cache (see below); the cache keeps the checks that read it when it may
# ignore the prelude's time stamps and the macros it defines (its
# sloppiness for precompiled headers).
out=
prev=
for arg in "$@"; do
  if [ "$prev" = "-o" ]; then out=$arg; fi
  prev=$arg
done
case "${1##*/}" in
  ccache)
    CCACHE_DEPEND=1
    CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros
    export CCACHE_DEPEND CCACHE_SLOPPINESS ;;
esac
# The prelude itself is compiled without the cache: a prelude from the cache
# records the time stamp of the prelude source it was made from (in another
# build folder or clone), which the compiler then finds changed and refuses.
case "$out" in
  *.gch|*.pch)
    case "${1##*/}" in
      ccache) shift ;;
    esac
    exec "$@" ;;
esac
"$@" -fsyntax-only || exit $?
if [ -n "$out" ]; then : > "$out"; fi
