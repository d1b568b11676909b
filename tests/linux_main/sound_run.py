#!/usr/bin/env python3
"""Checks what a windowed game run played, from SDL's disk audio file.

usage: sound_run.py RAW TRACE [--ref NAME=WAV ...] CHECK...

RAW is what SDL's disk driver wrote (signed 16-bit stereo at the rate the
trace gives); TRACE is the game's trace, whose "input line N ... played F at
R Hz" lines give, for each script line, the frames the device had played
when the line was pushed: the place in RAW where that tap happened. (The
disk driver writes in real-time chunks, so wall-clock times drift from the
file; the played count does not.) Checks, each naming script lines:

  click:N            a sound starts within 100 ms of line N (a rise over
                     what played just before, above -50 dBFS)
  heard:N:S:D        a sound above -40 dBFS starts within S seconds of line N
                     and lasts D seconds above -60 dBFS (a click lasts 50 ms)
  silent:N:M         nothing above 2 LSB from line N to line M
  start:S            something above -40 dBFS plays within S seconds of the
                     file's start (the sound device opening)
  tune:N:NAME:S      the loudness (over 25 ms) of the music from S seconds
                     after line N for 5 s follows that of the reference NAME (--ref
                     NAME=WAV, a render from the song's start, at its best
                     offset) by a correlation at least 0.15 above any other
                     reference's

Prints a line per check; exits 1 when any fails.
"""
import array
import math
import re
import sys
import wave

WINDOW_MS = 5


def read_raw(path):
    data = array.array("h")
    with open(path, "rb") as f:
        data.frombytes(f.read())
    if sys.byteorder == "big":
        data.byteswap()
    # Both channels folded into one by the larger magnitude.
    return [max(abs(data[i]), abs(data[i + 1])) for i in range(0, len(data) - 1, 2)]


def read_wav(path):
    with wave.open(path, "rb") as w:
        channels, width, frames, rate = w.getnchannels(), w.getsampwidth(), w.getnframes(), w.getframerate()
        raw = w.readframes(frames)
    if width != 2:
        raise SystemExit(f"{path}: 16-bit samples expected")
    data = array.array("h")
    data.frombytes(raw)
    if sys.byteorder == "big":
        data.byteswap()
    return [max(abs(x) for x in data[i:i + channels]) for i in range(0, len(data) - channels + 1, channels)], rate


def read_trace(path):
    lines, rate = {}, 0
    pattern = re.compile(r"^input line (\d+) .* played (\d+) at (\d+) Hz$")
    with open(path) as f:
        for text in f:
            m = pattern.match(text.rstrip("\n"))
            if m:
                lines[int(m.group(1))] = int(m.group(2))
                if int(m.group(3)):
                    rate = int(m.group(3))
    return lines, rate


def windows(samples, length):
    """RMS of consecutive windows of `length` frames."""
    out = []
    for start in range(0, len(samples) - length + 1, length):
        chunk = samples[start:start + length]
        out.append(math.sqrt(sum(x * x for x in chunk) / length))
    return out


def dbfs(value):
    return 20.0 * math.log10(max(value, 1e-9) / 32768.0)


class Run:
    def __init__(self, raw, trace, refs):
        self.samples = read_raw(raw)
        self.lines, self.rate = read_trace(trace)
        if not self.rate:
            raise SystemExit("the trace gives no sound device rate: the run played nothing")
        self.win = self.rate * WINDOW_MS // 1000
        self.rms = windows(self.samples, self.win)
        self.refs = {}
        for name, path in refs.items():
            samples, rate = read_wav(path)
            self.refs[name] = windows(samples, rate * WINDOW_MS // 1000)

    def at(self, line):
        if line not in self.lines:
            raise SystemExit(f"script line {line} is not in the trace")
        return self.lines[line]

    def seconds(self, frames):
        return frames / self.rate

    def first_above(self, start, end, level_db):
        for w in range(max(start // self.win, 0), min(end // self.win + 1, len(self.rms))):
            if dbfs(self.rms[w]) > level_db:
                return w * self.win
        return None

    def click(self, line):
        tap = self.at(line)
        before = self.rms[max(tap // self.win - 10, 0):tap // self.win] or [0.0]
        floor = max(max(before) * 2.0, 32768.0 * 10 ** (-50 / 20))
        for w in range(tap // self.win, min(tap // self.win + 60, len(self.rms))):
            if self.rms[w] > floor:
                late = (w * self.win - tap) * 1000.0 / self.rate
                return late <= 100.0, f"a sound {late:.0f} ms after the tap ({dbfs(self.rms[w]):.1f} dBFS)"
        return False, "no sound within 300 ms of the tap"

    def heard(self, line, secs, lasting):
        tap = self.at(line)
        need = max(int(lasting * 1000 / WINDOW_MS), 1)
        longest = 0
        for w in range(tap // self.win, min((tap + int(secs * self.rate)) // self.win + 1, len(self.rms))):
            if dbfs(self.rms[w]) <= -40.0:
                continue
            run = 0
            while w + run < len(self.rms) and dbfs(self.rms[w + run]) > -60.0:
                run += 1
            if run >= need:
                return True, f"heard {self.seconds(w * self.win - tap):.2f} s after it for {run * WINDOW_MS / 1000:.2f} s"
            longest = max(longest, run)
        return False, f"nothing above -40 dBFS lasting {lasting} s within {secs} s (longest {longest * WINDOW_MS} ms)"

    def silent(self, first, last):
        a, b = self.at(first), self.at(last)
        peak = max(self.samples[a:b], default=0)
        return peak <= 2, f"peak {peak} LSB over {self.seconds(b - a):.1f} s"

    def start(self, secs):
        found = self.first_above(0, int(secs * self.rate), -40.0)
        if found is None:
            return False, f"nothing above -40 dBFS within {secs} s of the device opening"
        return True, f"heard {self.seconds(found):.2f} s after the device opened"

    def tune(self, line, name, secs):
        if name not in self.refs:
            raise SystemExit(f"no reference named {name}")
        begin = (self.at(line) + int(secs * self.rate)) // self.win
        span = 5000 // WINDOW_MS
        if begin + span > len(self.rms):
            return False, "the recording ends too early"
        # Loudness over 25 ms, so that a dropout of the device's under a
        # loaded machine weighs little.
        heard = coarse(self.rms[begin:begin + span])
        scores = {ref: best_match(heard, coarse(env)) for ref, env in self.refs.items()}
        best = max(scores, key=scores.get)
        text = ", ".join(f"{ref} {score:.2f}" for ref, score in sorted(scores.items()))
        runner_up = max((score for ref, score in scores.items() if ref != name), default=-1.0)
        return best == name and scores[name] >= runner_up + 0.15, f"follows {best} ({text})"


def coarse(rms, factor=5):
    """dBFS of the power over `factor` windows at a time."""
    return [dbfs(math.sqrt(sum(x * x for x in rms[i:i + factor]) / factor))
            for i in range(0, len(rms) - factor + 1, factor)]


def correlation(a, b):
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    num = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    da = math.sqrt(sum((x - ma) ** 2 for x in a))
    db = math.sqrt(sum((y - mb) ** 2 for y in b))
    return num / (da * db) if da > 0 and db > 0 else 0.0


def best_match(heard, ref):
    """The highest correlation of the heard envelope with the reference's at
    any offset into the reference (the heard part starts somewhere in it)."""
    best = -1.0
    for offset in range(0, len(ref) - len(heard) + 1):
        best = max(best, correlation(heard, ref[offset:offset + len(heard)]))
    return best


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    raw, trace, rest = argv[1], argv[2], argv[3:]
    refs, checks = {}, []
    while rest:
        arg = rest.pop(0)
        if arg == "--ref":
            name, path = rest.pop(0).split("=", 1)
            refs[name] = path
        else:
            checks.append(arg)
    run = Run(raw, trace, refs)
    failed = 0
    for check in checks:
        kind, *args = check.split(":")
        if kind == "click":
            ok, text = run.click(int(args[0]))
        elif kind == "heard":
            ok, text = run.heard(int(args[0]), float(args[1]), float(args[2]))
        elif kind == "silent":
            ok, text = run.silent(int(args[0]), int(args[1]))
        elif kind == "start":
            ok, text = run.start(float(args[0]))
        elif kind == "tune":
            ok, text = run.tune(int(args[0]), args[1], float(args[2]))
        else:
            raise SystemExit(f"unknown check {check}")
        print(f"{'ok' if ok else 'FAILED'} {check}: {text}")
        failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
