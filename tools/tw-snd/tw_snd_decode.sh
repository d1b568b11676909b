#!/usr/bin/env bash
# tw-snd decode against the anchors: fixtures made here by sox, flac and
# oggenc are decoded by tw-snd and by the anchor (sox for WAV, AIFF and IMA
# ADPCM, flac -d for FLAC, oggdec for Ogg Vorbis) and compared byte for byte
# as raw little-endian PCM. IMA ADPCM is compared over the whole blocks (sox
# also decodes a cut final block). Usage: tw_snd_decode.sh TW-SND WORK
set -euo pipefail
twsnd="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail=0
tone() {  # tone OUT CHANNELS SOX-OPTIONS...
  local out="$1" ch="$2"
  shift 2
  sox -n -r 44100 -c "$ch" "$@" "$out" synth 2.1 sine 440 sine 660 sine 330 gain -3
}
# compare NAME ANCHOR.raw [whole-block bytes]
compare() {
  local name="$1" anchor="$2" ours="$name.ours.raw"
  "$twsnd" decode "$name" "$name.out.wav" >/dev/null
  # The 8-bit output is unsigned in its WAV file, as the anchor's is.
  sox "$name.out.wav" -L -t raw "$ours"
  if [[ $# -ge 3 ]]; then
    if ! cmp -s -n "$(stat -c %s "$ours")" "$ours" "$anchor"; then
      echo "DIFFERENT: $name"
      fail=1
    fi
  elif ! cmp -s "$ours" "$anchor"; then
    echo "DIFFERENT: $name ($(stat -c %s "$ours") vs $(stat -c %s "$anchor") bytes)"
    fail=1
  fi
  [[ $fail -eq 0 ]] && echo "equal: $name ($(stat -c %s "$ours") bytes)"
}
for spec in "u8.wav 1 -b 8 -e unsigned-integer" "s16.wav 2 -b 16" "s24.wav 2 -b 24" "s32.wav 1 -b 32" \
            "f32.wav 2 -b 32 -e floating-point" "ext.wav 4 -b 16" "s16.aiff 2 -b 16" "s24.aiff 1 -b 24" \
            "s8.aiff 1 -b 8" "ima1.wav 1 -e ima-adpcm" "ima2.wav 2 -e ima-adpcm"; do
  read -r name ch opts <<<"$spec"
  # shellcheck disable=SC2086
  tone "$name" "$ch" $opts
  if [[ "$name" == ima* ]]; then
    sox "$name" -L -e signed-integer -b 16 -t raw "$name.anchor.raw"
    compare "$name" "$name.anchor.raw" blocks
  elif [[ "$name" == u8.wav || "$name" == s8.aiff ]]; then
    sox "$name" -L -e unsigned-integer -b 8 -t raw "$name.anchor.raw"
    compare "$name" "$name.anchor.raw"
  else
    sox "$name" -L -t raw "$name.anchor.raw"
    compare "$name" "$name.anchor.raw"
  fi
done
for bits in 16 24; do
  tone "f$bits.wav" 2 -b "$bits"
  flac -f -s -o "f$bits.flac" "f$bits.wav"
  flac -d -f -s --force-raw-format --endian=little --sign=signed -o "f$bits.anchor.raw" "f$bits.flac"
  compare "f$bits.flac" "f$bits.anchor.raw"
done
for ch in 1 2; do
  tone "o$ch.wav" "$ch" -b 16
  oggenc -Q -o "o$ch.ogg" "o$ch.wav"
  oggdec -Q -R -o "o$ch.anchor.raw" "o$ch.ogg"
  compare "o$ch.ogg" "o$ch.anchor.raw"
done
exit $fail
