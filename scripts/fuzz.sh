#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, with coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz, gathers seed corpora from the
# test fixtures and the tools' output, and runs each harness (or the one
# named) for the given number of seconds. Never part of the normal build.
#   scripts/fuzz.sh [harness|all] [seconds] [parallel jobs]
# Crashes land in build/fuzz/crashes/<harness>/; the corpora grow in
# build/fuzz/corpus/<harness>/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
which="${1:-all}"
seconds="${2:-60}"
jobs="${3:-1}"
out="$root/build/fuzz"

bash "$root/scripts/deps.sh"

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_TESTS=OFF -DTW_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
# Every fuzz/fuzz_NAME.cpp is a harness (fuzz/CMakeLists.txt builds them by the same glob).
harnesses=()
for f in "$root"/fuzz/fuzz_*.cpp; do
  name="${f##*/fuzz_}"
  harnesses+=("${name%.cpp}")
done
if [[ "$which" != all ]]; then harnesses=("$which"); fi
cmake --build "$out" -j "${TW_FUZZ_BUILD_JOBS:-4}" --target gvfconv hxzpack strc tw-soundgen \
  $(printf 'fuzz_%s ' "${harnesses[@]}")

# --- Seeds ------------------------------------------------------------------
corpus="$out/corpus"
seed="$out/seed_work"
rm -rf "$seed"
mkdir -p "$seed"
# The tools are built with the sanitizers too; their own leaks are not under test here.
export ASAN_OPTIONS="detect_leaks=0"
gvf=()
while IFS= read -r f; do gvf+=("$f"); done < <(find "$root/data" "$root/tests/fixtures" -name '*.gvf' | sort)
put() {  # put <harness> <file...>: copies into the corpus under content names
  local h="$1"; shift
  mkdir -p "$corpus/$h"
  local f
  for f in "$@"; do
    [[ -s "$f" ]] && cp "$f" "$corpus/$h/seed_$(sha1sum "$f" | cut -c1-16)"
  done
  return 0
}
put gv_text "${gvf[@]}"
put obj_serial "${gvf[@]}" "$root"/tests/fixtures/fuzz/obj_serial-*
put strvar "${gvf[@]}"
for f in "${gvf[@]}"; do
  b="$seed/$(basename "$f" .gvf)_$(echo "$f" | sha1sum | cut -c1-8).gvb"
  "$out/tools/gvfconv/gvfconv" -b "$f" "$b" >/dev/null 2>&1 && put gv_binary "$b" && put obj_serial "$b"
done
txt=()
while IFS= read -r f; do txt+=("$f"); done < <(find "$root/data" "$root/tests/fixtures" -name 'translations.txt' | sort)
put strsource "${txt[@]}" "$root"/tests/fixtures/fuzz/strsource-*
i=0
for f in "${txt[@]}"; do
  i=$((i + 1))
  "$out/tools/strc/strc" "$f" "$seed/table$i.str" >/dev/null 2>&1 && put strtable "$seed/table$i.str"
done
put strtable $(find "$root/data" -name '*.str')
put street_attribs $(find "$root/data/game/occupants/network/sstrblk" "$root/data/game/vehicles" "$root/tests/fixtures/street_sim" \
  -name '*.trb' -o -name '*.vpt' -o -name '*.vcl' 2>/dev/null | sort)
for d in "$root/tests/fixtures/app" "$root/tests/fixtures/engine/app/data"; do
  for m in --store --zlib; do
    a="$seed/$(basename "$d")$m.hxz"
    "$out/tools/hxzpack/hxzpack" pack "$d" "$a" "$m" >/dev/null 2>&1 && put hxz "$a"
  done
done
# A profile and a saved game around a small data object (binary data file).
printf 'Profile::Data { Version = 1; EverythingUnlocked = true; }\n' > "$seed/data.gvf"
if "$out/tools/gvfconv/gvfconv" -b "$seed/data.gvf" "$seed/data.gvb" >/dev/null 2>&1; then
  python3 - "$seed" <<'PY'
import struct, sys, zlib
d = sys.argv[1]
raw = open(d + "/data.gvb", "rb").read()
packed = zlib.compress(raw)
open(d + "/profile.dat", "wb").write(b"HXPR" + struct.pack("<II", len(raw), len(packed)) + packed)
head = raw  # the header payload: the same object, stored raw
crc = zlib.crc32(packed) & 0xFFFFFFFF
open(d + "/game.sav", "wb").write(struct.pack("<iIIIII", 0, 0, len(head), len(packed), len(raw), crc) + head + packed)
PY
  put profile "$seed/profile.dat"
  put savegame "$seed/game.sav"
fi
put profile "$root"/tests/fixtures/fuzz/profile-*
put savegame "$root"/tests/fixtures/fuzz/savegame-*
# Net messages: 16-bit length, type, payload (little-endian).
python3 - "$corpus/net" <<'PY'
import os, struct, sys
d = sys.argv[1]
os.makedirs(d, exist_ok=True)
def msg(name, t, payload):
    body = bytes([t]) + payload
    open(os.path.join(d, "seed_" + name), "wb").write(struct.pack("<H", 2 + len(body)) + body)
msg("init", 0, struct.pack("<III", 0x52505848, 1, 1234))
msg("update", 1, struct.pack("<I", 500) + struct.pack("<HH", 1, 0))
msg("peer", 2, struct.pack("<II", 0x50505848, 1))
msg("register", 3, struct.pack("<II", 0x43505848, 99))
msg("state", 4, struct.pack("<H", 5) + b"Lobby")
msg("heartbeat", 5, struct.pack("<If", 77, 1.0 / 30))
msg("create", 7, struct.pack("<H", 1) + struct.pack("<H", 12) + b"FuzzNetThing" + struct.pack("<H", 5) + b"thing")
msg("destroy", 8, struct.pack("<H", 2))
msg("hier", 10, struct.pack("<HHH", 1, 2, 0xFFFF))
msg("sync", 11, struct.pack("<H", 1) + struct.pack("<Bi", 1, -7) + b"\0" * 16)
msg("delta", 13, struct.pack("<H", 1) + struct.pack("<HI", 3, 7))
PY
# Markup: the option byte (see fuzz/fuzz_text_markup.cpp), then the text.
python3 - "$corpus/text_markup" <<'PY'
import os, sys
d = sys.argv[1]
os.makedirs(d, exist_ok=True)
def seed(name, options, text):
    open(os.path.join(d, "seed_" + name), "wb").write(bytes([options]) + text)
seed("colour", 0x00, b"a<c=1,0,0>red</c> b <C=0,1,0,0.5>green</c>")
seed("anim", 0xCE, b"<a=Size24>big</a> words wrap-and justify\nnext line")
seed("sprite", 0x86, b"x<s=Size12.A>y <b>z</b> <c=Red>w</c>")
seed("errors", 0x42, b"<c=1,0>a</c> </c> <<c> <s=Icons> ab<")
seed("utf16", 0x83, "caf\u00e9 <c=0,0,1>\u65e5\u672c</c>".encode("utf-16-le"))
PY
# Sound files: short ones made by sox, flac and oggenc; a leading byte where
# the harness reads one (see fuzz/fuzz_audx_wav.cpp, fuzz_audx_playlist.cpp).
snd="$seed/snd"
mkdir -p "$snd"
tone() { sox -n -r 8000 -c "$1" "${@:3}" "$2" synth 0.05 sine 440 >/dev/null 2>&1; }
tone 1 "$snd/s8.wav" -b 8 -e unsigned-integer
tone 2 "$snd/s16.wav" -b 16
tone 3 "$snd/ext24.wav" -b 24
tone 1 "$snd/f32.wav" -b 32 -e floating-point
tone 2 "$snd/ima.wav" -e ima-adpcm
tone 1 "$snd/s16.aiff" -b 16
tone 2 "$snd/s24.aifc" -b 24
flac -f -s -o "$snd/s16.flac" "$snd/s16.wav" >/dev/null 2>&1 || true
oggenc -Q -o "$snd/s16.ogg" "$snd/s16.wav" >/dev/null 2>&1 || true
for f in "$snd"/*.wav; do { printf '\x00'; cat "$f"; } > "$f.seed"; done
put audx_wav "$snd"/*.seed
put audx_aiff "$snd"/*.aif*
put audx_flac "$snd"/*.flac
put audx_ogg "$snd"/*.ogg
# MPEG: short Layer III (MPEG-1 and 2) and Layer II streams by lame and twolame.
lame --quiet -b 32 "$snd/s16.wav" "$snd/l3.mp3" >/dev/null 2>&1 || true
lame --quiet -m m --resample 16 -b 16 "$snd/s16.wav" "$snd/l3lsf.mp3" >/dev/null 2>&1 || true
sox -n -r 32000 -c 2 "$snd/s32k.wav" synth 0.1 sine 440 >/dev/null 2>&1 &&
  twolame --quiet -b 128 "$snd/s32k.wav" "$snd/l2.mp2" >/dev/null 2>&1 || true
for f in "$snd"/*.mp3 "$snd"/*.mp2; do { printf '\x00'; cat "$f"; } > "$f.seed"; done
put audx_mpeg "$snd"/*.mp?.seed
# A small bank of a 16-bit and an 8-bit sample (version 4, full headers).
python3 - "$corpus" <<'PY'
import os, struct, sys
d = os.path.join(sys.argv[1], "audx_sbk")
os.makedirs(d, exist_ok=True)
def header(name, flags, samples, data, channels):
    return struct.pack("<H30sIIIIIiHhHHffIHh", 80, name, samples, len(data), 0, samples - 1, flags, 22050,
                       255, 128, 128, channels, 1.0, 100.0, 0, 0, 0)
a = bytes(range(64)) * 2
b = bytes(range(32))
block = header(b"ramp", 0x12, 64, a, 1) + header(b"bytes", 0x8, 32, b, 1)
head = b"SBK4" + struct.pack("<iIIII", 2, len(block), len(a) + len(b), 0x40000, 0) + bytes(24)
open(os.path.join(d, "seed_bank"), "wb").write(b"\0" + head + block + a + b)
PY
python3 - "$corpus" <<'PY'
import os, sys
d = sys.argv[1]
for h in ("audx_tag", "audx_playlist"):
    os.makedirs(os.path.join(d, h), exist_ok=True)
def seed(h, name, data):
    open(os.path.join(d, h, "seed_" + name), "wb").write(data)
def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
frame = b"TIT2" + (8).to_bytes(4, "big") + b"\0\0" + b"\x03Harbour"
v2 = b"ID3\x03\x00\x00" + synchsafe(len(frame)) + frame
v1 = b"TAG" + b"Title".ljust(30, b"\0") + b"\0" * 60 + b"2020" + b"\0" * 28 + b"\0\x07" + b"\xff"
seed("audx_tag", "v2v1", v2 + b"RIFF" + b"\0" * 40 + v1)
seed("audx_tag", "footer", b"ID3\x04\x00\x10" + synchsafe(len(frame)) + frame + b"3DI\x04\x00\x10" + synchsafe(len(frame)))
seed("audx_playlist", "m3u", b"\x00#EXTM3U\n#EXTINF:12,Song\nsong.ogg\n")
seed("audx_playlist", "pls", b"\x01[playlist]\nFile1=http://a/b?c=d\nTitle1=T\nLength1=3\n")
seed("audx_playlist", "asx", b"\x02<ASX version=\"3\"><ENTRY><REF HREF=\"a.wma\"/></ENTRY></ASX>")
seed("audx_playlist", "b4s", b"\x03<?xml version=\"1.0\"?><entry Playstring=\"file:a.mp3\"><Name>N</Name></entry>")
seed("audx_playlist", "wpl", b"\x03<?wpl version=\"1.0\"?><seq><media src=\"x.mp3\"/></seq>")
PY
# Tracker modules: one short song of each kind (a leading byte: computed length).
python3 - "$corpus" <<'PY'
import os, struct, sys
d = sys.argv[1]
def seed(h, name, data):
    os.makedirs(os.path.join(d, h), exist_ok=True)
    open(os.path.join(d, h, "seed_" + name), "wb").write(data)
wave = bytes((i * 16) & 0xFF for i in range(64))
# MOD: 4 channels, one sample, C and E with arpeggio, volume slide and a break.
mod = b"seed".ljust(20, b"\0")
mod += b"s".ljust(22, b"\0") + struct.pack(">HBBHH", 32, 0, 64, 0, 32)
mod += (b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)) * 30
mod += bytes([2, 127]) + bytes([0, 1] + [0] * 126) + b"M.K."
for p in range(2):
    for row in range(64):
        for ch in range(4):
            if row % 8 == 0 and ch < 2:
                mod += struct.pack(">BBBB", 0x01, 0xAC if ch else 0x1C, 0x10 | (0 if ch else 0xA), 0x04 if ch else 0x37)
            elif row == 40 and ch == 3:
                mod += bytes([0, 0, 0x0D, 0x00])
            else:
                mod += b"\0\0\0\0"
mod += wave
seed("audx_mod", "mk", b"\x01" + mod)
# S3M: 2 channels, one unsigned sample, notes with D, E, H and Q.
hdr = b"seed".ljust(28, b"\0") + bytes([0x1A, 16, 0, 0]) + struct.pack("<HHHHHH", 2, 1, 1, 0, 0x1320, 2) + b"SCRM"
hdr += bytes([64, 6, 125, 0xB0, 0, 0]) + b"\0" * 10 + bytes([0, 8] + [255] * 30) + bytes([0, 255])
pat = b""
for row in range(64):
    if row % 4 == 0:
        pat += bytes([0xE0, 0x40 + row // 16, 1, 48, 4 + row % 3, 0x0A]) + bytes([0xA1, 0x45, 1, 17, 0x62])
    pat += b"\0"
inst_at, pat_at, data_at = 112, 208, 208 + ((len(pat) + 2 + 15) // 16) * 16
s3m = hdr + struct.pack("<HH", inst_at // 16, pat_at // 16)
s3m = s3m.ljust(inst_at, b"\0")
s3m += bytes([1]) + b"\0" * 12 + bytes([0]) + struct.pack("<HIIIBBBBI", data_at // 16, 64, 0, 64, 64, 0, 0, 1, 8363)
s3m += b"\0" * 12 + b"s".ljust(28, b"\0") + b"SCRS"
s3m = s3m.ljust(pat_at, b"\0") + struct.pack("<H", len(pat) + 2) + pat
s3m = s3m.ljust(data_at, b"\0") + bytes((b + 128) & 0xFF for b in wave)
seed("audx_s3m", "scrm", b"\x00" + s3m)
# XM: 2 channels, one instrument with a volume envelope, key off and effects.
cells = b""
for row in range(16):
    if row % 4 == 0:
        cells += bytes([0x9F, 49 + row // 4, 1, 0x40, 0x04, 0x37]) + bytes([0x83, 61, 1])
    elif row == 10:
        cells += bytes([0x81, 97]) + bytes([0x98, 0x0A, 0x02])
    else:
        cells += b"\x80\x80"
xm = b"Extended Module: " + b"seed".ljust(20, b"\0") + b"\x1a" + b"seed".ljust(20, b"\0") + struct.pack("<H", 0x104)
xm += struct.pack("<IHHHHHHHH", 276, 1, 0, 2, 1, 1, 1, 6, 125) + b"\0" * 256
xm += struct.pack("<IBHH", 9, 0, 16, len(cells)) + cells
env = struct.pack("<12H", 0, 64, 4, 32, 8, 48, 16, 0, 0, 0, 0, 0) + b"\0" * 24
xm += struct.pack("<I", 263) + b"i".ljust(22, b"\0") + b"\0" + struct.pack("<HI", 1, 40) + b"\0" * 96 + env + b"\0" * 48
xm += bytes([4, 0, 1, 0, 2, 0, 0, 0, 7, 0, 0, 8, 4, 2]) + struct.pack("<H", 512) + b"\0" * 22
deltas = bytes([wave[0]] + [(wave[i] - wave[i - 1]) & 0xFF for i in range(1, len(wave))])
xm += struct.pack("<IIIBbBBbB", len(deltas), 0, len(deltas), 64, 0, 1, 128, 0, 0) + b"s".ljust(22, b"\0") + deltas
seed("audx_xm", "xm", b"\x01" + xm)
# IT: one instrument with envelopes and a filter, a plain and a compressed
# sample, an echo plug-in routed from channel 1, and a packed pattern.
def it_bits(codes):
    out, acc, n = bytearray(), 0, 0
    for value, width in codes:
        acc |= value << n
        n += width
        while n >= 8:
            out.append(acc & 0xFF); acc >>= 8; n -= 8
    if n: out.append(acc & 0xFF)
    return struct.pack("<H", len(out)) + bytes(out)
echo = b"FX00" + struct.pack("<I", 156) + b"\0" * 32 + b"echo".ljust(32, b"\0") + b"Echo".ljust(64, b"\0")
echo += struct.pack("<II5f", 24, 0, 0.5, 0.3, 0.1, 0.12, 0.0)
ext = b"CHFX" + struct.pack("<II", 4, 1) + echo
itpat = b""
for row in range(16):
    if row % 4 == 0:
        itpat += bytes([0x81, 0x0F, 60 + row // 4, 1, 48, 19, 0xD1])
    elif row == 10:
        itpat += bytes([0x81, 0x01, 255])
    itpat += b"\0"
env = lambda flags, nodes: bytes([flags, len(nodes), 0, 1, 1, 1]) + b"".join(struct.pack("<bH", v, t) for t, v in nodes).ljust(75, b"\0") + b"\0"
head_len = 192 + 2 + 4 * 4 + 2
ins_at = head_len + len(ext)
smp_at = ins_at + 554
pat_at = smp_at + 160
d0_at = pat_at + 8 + len(itpat)
comp = it_bits([(5, 9)] * 8 + [(0x103, 9)] + [(3, 4)] * 8)
d1_at = d0_at + len(wave)
it = b"IMPM" + b"seed".ljust(26, b"\0") + struct.pack("<HHHHHHHHH", 0, 2, 1, 2, 1, 0x214, 0x215, 0x0C, 0)
it += bytes([128, 128, 6, 125, 128, 0]) + struct.pack("<HII", 0, 0, 0) + bytes([32] * 64) + bytes([64] * 64)
it += bytes([0, 255]) + struct.pack("<IIII", ins_at, smp_at, smp_at + 80, pat_at) + struct.pack("<H", 0) + ext
it += b"IMPI" + b"\0" * 13 + bytes([3, 1, 1]) + struct.pack("<H", 64) + bytes([0, 60, 128, 32, 0, 0]) + struct.pack("<H", 0x214)
it += bytes([1, 0]) + b"i".ljust(26, b"\0") + bytes([0x80 | 90, 0x80 | 20, 0x81, 0]) + struct.pack("<H", 0)
it += b"".join(bytes([n, 1 if n < 64 else 2]) for n in range(120))
it += env(1 | 4, [(0, 64), (4, 40), (16, 0)]) + env(1 | 2, [(0, -8), (8, 8)]) + env(1 | 0x80, [(0, 32), (12, 0)]) + b"\0" * 4
for at, flags, length in ((d0_at, 0x11, len(wave)), (d1_at, 0x09, 16)):
    it += b"IMPS" + b"\0" * 13 + bytes([64, flags, 64]) + b"s".ljust(26, b"\0") + bytes([5, 0])
    it += struct.pack("<IIIIIII", length, 0, length, 8363, 0, 0, at) + bytes([4, 8, 16, 0])
it += struct.pack("<HHI", len(itpat), 16, 0) + itpat + bytes(b & 0xFF for b in wave) + comp
seed("audx_it", "it", b"\x01" + it)
PY
# MIDI and DLS: the game's tunes and instruments as tw-soundgen writes them.
if "$out/tools/tw-soundgen/tw-soundgen" --midi "$seed/midi" "$root" >/dev/null 2>&1; then
  put audx_midi "$seed/midi"/*.mid
  put audx_dls "$seed/midi"/instruments.dls
fi

# --- Runs -------------------------------------------------------------------
mkdir -p "$out/logs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run() {
  local h="$1" rc=0
  mkdir -p "$corpus/$h" "$out/crashes/$h"
  "$out/fuzz/fuzz_$h" "$corpus/$h" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/crashes/$h/" >"$out/logs/$h.log" 2>&1 || rc=$?
  echo "== $h: exit $rc, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/logs/$h.log" | grep -o '[0-9]*$' || echo '?') runs," \
       "$(ls "$out/crashes/$h" | wc -l) findings (log: build/fuzz/logs/$h.log)"
}
pids=()
for h in "${harnesses[@]}"; do
  run "$h" &
  pids+=($!)
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
done
wait || true
