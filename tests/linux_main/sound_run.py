#!/usr/bin/env python3
"""Checks what a windowed game run played, from SDL's disk audio file.

usage: sound_run.py RAW TRACE [--ref NAME=WAV ...] CHECK...

RAW is what SDL's disk driver wrote (signed 16-bit stereo at the rate the
trace gives); TRACE is the game's trace, whose "input line N ... played F at
R Hz" lines give, for each script line, the frames the device had played
when the line was pushed: the place in RAW where that tap happened. (The
disk driver writes in real-time chunks, so wall-clock times drift from the
file; the played count does not.) Checks, each naming script lines:

  click:N            a sound starts within 100 ms of line N (a rise over what
                     played just before, above -50 dBFS), and one device
                     callback later for each time the device ran dry
                     meanwhile, and as much later again as the device's
                     mixer then kept queued beyond its start's ring (it
                     keeps more for a while once it ran dry or nearly, or
                     from the start on a busy machine); how late is
                     printed, and with the run's
                     clicks taken together their median and range
  heard:N:S:D        a sound above -40 dBFS starts within S seconds of line N
                     and lasts D seconds above -60 dBFS, across dropouts of
                     up to 30 ms (a click lasts 50 ms)
  silent:N:M         nothing above 2 LSB from line N to line M
  start:N            something above -40 dBFS plays before line N (and what
                     the mixer then kept queued beyond its start's ring; the
                     game's state that line waits for); how long after the
                     sound device opened is printed (a figure of the start-up's
                     speed, which a loaded machine stretches)
  tune:N:NAME:S      each third-octave band's median level of the music from
                     S seconds after line N over 5 s matches that of some
                     5 s of the reference NAME (--ref NAME=WAV, a render
                     from the song's start), their overall levels aside,
                     within 0.9 of the distance to any other reference (band
                     levels, not a waveform: the device's dropouts on a
                     loaded machine weigh little)
  tone:N:HZ:S:D      a tone of HZ is what plays from S seconds after line N
                     (and what the mixer then kept queued beyond its start's
                     ring; N "first": the recording's first sound above -40
                     dBFS)
                     for D seconds: in at least 80% of its 0.2 s windows the
                     strongest frequency lies within 3% of HZ; its level
                     (peak and RMS, dBFS) is printed
  norepeat:N:B:S     line N held the game's frame B seconds (its played count
                     is taken once the frame went on); nothing the device
                     played from the frame's start to S seconds after it
                     repeats what it played in the 2 s before the frame (a
                     stream whose ring is not refilled through a long frame
                     plays part of it again): no 0.25 s there correlates
                     above 0.98 with an earlier 0.25 s (signals averaged to
                     2 kHz)

Prints a line per check; exits 1 when any fails.

usage: sound_run.py --gaps RAW TRACE N M

Counts the dropouts in RAW (as above) from script line N to line M: runs
of at least 0.5 ms in which both channels are exactly 0, as a device that
ran dry plays (music never holds exact digital silence that long). Reads
the file in pieces, so a recording of half an hour or more is fine. Prints
each dropout (its place in seconds and its length) and a summary; exits 1
when there is any.

usage: sound_run.py --wav WAV CHECK...

WAV is a 16-bit mix another output wrote (the 3D-audio driver's, through
OpenAL Soft's wave-writing backend), with no trace to place taps by:

  music:S            the longest sound (starting above -40 dBFS, lasting
                     above -60 dBFS across dropouts of up to 30 ms) lasts
                     S seconds: the music
  clicks:N           after the music, at least
                     N sounds above -50 dBFS that each start after 100 ms
                     below -60 dBFS
"""
import array
import cmath
import math
import operator
import re
import statistics
import sys

WINDOW_MS = 5
# How late each click may answer its tap, in the recording's own time (the
# frames the device played, not the wall clock): the mixer's ring and one
# device callback take about 53 ms, the rest is the game's frame between the
# tap and the click's start.
CLICK_MS = 100
# The frames of the game's device callback: each time the device ran dry it
# played at most that much silence the mixer had not filled, which puts
# what was queued after it that much later in the recording.
DEVICE_FRAMES = 256
# The frames the game's device output keeps queued at its start (four
# blocks of 256): a click that waits behind no more is within CLICK_MS.
BASE_FRAMES = 1024
# How far after a tap a click is looked for (a late one is named, and fails).
CLICK_SECONDS = 1
# The rate the repeat check compares at, and its window in seconds.
REPEAT_RATE = 2000
REPEAT_WINDOW = 0.25


def read_raw(path):
    """The magnitudes (the larger channel's) and the mono signal."""
    data = array.array("h")
    with open(path, "rb") as f:
        data.frombytes(f.read())
    if sys.byteorder == "big":
        data.byteswap()
    frames = len(data) // 2
    left, right = data[0:2 * frames:2], data[1:2 * frames:2]
    return list(map(max, map(abs, left), map(abs, right))), list(map(operator.add, left, right))


def read_riff(path):
    """Channels, sample width, rate and sample bytes of any PCM wave file,
    the extensible layout OpenAL Soft writes among them (read by its
    chunks: that writer leaves the sizes of a file still open at 0)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a wave file")
    at, fmt = 12, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], "little")
        if tag == b"fmt ":
            fmt = data[at + 8:at + 8 + size]
        elif tag == b"data":
            body = data[at + 8:at + 8 + size] if size else data[at + 8:]
            if fmt is None:
                raise SystemExit(f"{path}: data before its format")
            channels = int.from_bytes(fmt[2:4], "little")
            rate = int.from_bytes(fmt[4:8], "little")
            width = int.from_bytes(fmt[14:16], "little") // 8
            return channels, width, rate, body
        at += 8 + size + (size & 1)
    raise SystemExit(f"{path}: no data chunk")


def read_wav(path):
    channels, width, rate, raw = read_riff(path)
    if width != 2:
        raise SystemExit(f"{path}: 16-bit samples expected")
    data = array.array("h")
    data.frombytes(raw)
    if sys.byteorder == "big":
        data.byteswap()
    frames = len(data) // channels
    mono = data[0:frames * channels:channels].tolist()
    for c in range(1, channels):
        mono = list(map(operator.add, mono, data[c:frames * channels:channels]))
    return mono, rate


def read_trace(path, queued=None):
    """{line: (played, underruns)} and the device's rate; with a dict
    `queued`, each line's frames the mixer kept queued go into it."""
    lines, rate = {}, 0
    pattern = re.compile(r"^input line (\d+) .* played (\d+) at (\d+) Hz underruns (\d+)(?: queued (\d+))?$")
    with open(path) as f:
        for text in f:
            m = pattern.match(text.rstrip("\n"))
            if m:
                lines[int(m.group(1))] = (int(m.group(2)), int(m.group(4)))
                if int(m.group(3)):
                    rate = int(m.group(3))
                if queued is not None and m.group(5) and int(m.group(5)):
                    queued[int(m.group(1))] = int(m.group(5))
    return lines, rate


def windows(samples, length):
    """RMS of consecutive windows of `length` frames."""
    out = []
    for start in range(0, len(samples) - length + 1, length):
        chunk = samples[start:start + length]
        out.append(math.sqrt(sum(map(operator.mul, chunk, chunk)) / length))
    return out


def dbfs(value):
    return 20.0 * math.log10(max(value, 1e-9) / 32768.0)


class Run:
    def __init__(self, raw, trace, refs):
        # How late each click came and how much of that the device's dry
        # spells meanwhile may account for, in ms.
        self.clicks = []
        self.samples, self.mono = read_raw(raw)
        self.queued = {}
        self.lines, self.rate = read_trace(trace, self.queued)
        if not self.rate:
            raise SystemExit("the trace gives no sound device rate: the run played nothing")
        self.win = self.rate * WINDOW_MS // 1000
        self.rms = windows(self.samples, self.win)
        self.refs = {}
        for name, path in refs.items():
            samples, rate = read_wav(path)
            self.refs[name] = spectra(samples, rate)

    def at(self, line):
        if line not in self.lines:
            raise SystemExit(f"script line {line} is not in the trace")
        return self.lines[line][0]

    def starved(self, line, seconds):
        """The device's underruns from line until `seconds` after it (the
        first line pushed that late, or the last): the mixer, starved of the
        processor on a loaded machine, played late."""
        played, underruns = self.lines[line]
        later = [u for p, u in self.lines.values() if p >= played + seconds * self.rate]
        end = min(later) if later else max(u for p, u in self.lines.values())
        return end - underruns

    def grown(self, line, seconds):
        """Frames the mixer kept queued beyond BASE_FRAMES, at most, from
        line to the first line pushed `seconds` after it."""
        if not self.queued:
            return 0
        played = self.lines[line][0]
        later = sorted(p for p, _ in self.lines.values() if p >= played + seconds * self.rate)
        until = later[0] if later else max(p for p, _ in self.lines.values())
        kept = [q for n, q in self.queued.items() if played <= self.lines[n][0] <= until]
        return max(kept + [self.queued.get(line, 0), BASE_FRAMES]) - BASE_FRAMES

    def seconds(self, frames):
        return frames / self.rate

    def first_above(self, start, end, level_db):
        for w in range(max(start // self.win, 0), min(end // self.win + 1, len(self.rms))):
            if dbfs(self.rms[w]) > level_db:
                return w * self.win
        return None

    def click(self, line):
        tap = self.at(line)
        least = 32768.0 * 10 ** (-50 / 20)
        for w in range(tap // self.win, min((tap + CLICK_SECONDS * self.rate) // self.win, len(self.rms))):
            # A rise over the 50 ms before the window (not before the tap: a
            # click a moment earlier may still be dying away there).
            before = self.rms[max(w - 10, 0):w] or [0.0]
            if self.rms[w] > max(max(before) * 2.0, least):
                late = (w * self.win - tap) * 1000.0 / self.rate
                dry = self.starved(line, late / 1000.0 + 0.05)
                grown = self.grown(line, late / 1000.0 + 0.05)
                slack = (dry * DEVICE_FRAMES + grown) * 1000.0 / self.rate
                self.clicks.append((late, slack))
                allowed = CLICK_MS + slack
                why = [f"the silence of the device running dry {dry} times meanwhile"] if dry else []
                if grown:
                    why.append(f"the {grown * 1000.0 / self.rate:.0f} ms more its mixer kept queued then")
                return late <= allowed, (f"a sound {late:.0f} ms after the tap ({dbfs(self.rms[w]):.1f} dBFS), "
                                         + ("within" if late <= allowed else "past") + f" {allowed:.0f} ms"
                                         + (f" ({CLICK_MS} ms and {' and '.join(why)})" if why else ""))
        return False, f"no sound within {CLICK_SECONDS} s of the tap"

    def clicks_held(self):
        """Every click within CLICK_MS of its tap, and of the silence the
        device's dry spells meanwhile played."""
        lates = [late for late, _ in self.clicks]
        held = all(late <= CLICK_MS + slack for late, slack in self.clicks)
        text = (f"median {statistics.median(lates):.0f} ms, {min(lates):.0f} to {max(lates):.0f} ms"
                f" over {len(lates)} clicks")
        return held, f"{text}, {'each within' if held else 'one past'} {CLICK_MS} ms" + (
            " and what the device's dry spells added" if any(slack for _, slack in self.clicks) else "")

    def heard(self, line, secs, lasting):
        tap = self.at(line)
        need = max(int(lasting * 1000 / WINDOW_MS), 1)
        # Each time the device ran dry meanwhile (the mixer starved of the
        # processor on a loaded machine) it played a stretch of silence.
        dry = self.starved(line, secs + lasting)
        longest = 0
        for w in range(tap // self.win, min((tap + int(secs * self.rate)) // self.win + 1, len(self.rms))):
            if dbfs(self.rms[w]) <= -40.0:
                continue
            # Windows above -60 dBFS from w on, across gaps of up to 30 ms,
            # and of up to 150 ms once for each time the device ran dry.
            run, at, gap, dry_left = 0, w, 0, dry
            while at < len(self.rms):
                if dbfs(self.rms[at]) > -60.0:
                    if gap > 30 // WINDOW_MS:
                        dry_left -= 1
                    run, gap = run + 1, 0
                else:
                    gap += 1
                    if gap > (150 if dry_left > 0 else 30) // WINDOW_MS:
                        break
                at += 1
            if run >= need:
                return True, f"heard {self.seconds(w * self.win - tap):.2f} s after it for {run * WINDOW_MS / 1000:.2f} s"
            longest = max(longest, run)
        return False, f"nothing above -40 dBFS lasting {lasting} s within {secs} s (longest {longest * WINDOW_MS} ms)"

    def silent(self, first, last):
        a, b = self.at(first), self.at(last)
        peak = max(self.samples[a:b], default=0)
        return peak <= 2, f"peak {peak} LSB over {self.seconds(b - a):.1f} s"

    def start(self, line):
        # What the game played by the line is heard after what its mixer then
        # kept queued beyond its start's ring (more on a busy machine).
        found = self.first_above(0, self.at(line) + self.grown(line, 0), -40.0)
        if found is None:
            return False, f"nothing above -40 dBFS before line {line}"
        text = f"heard {self.seconds(found):.2f} s after the device opened, before line {line}"
        dry = self.lines[line][1]
        return True, text + (f" (the device running dry {dry} times meanwhile)" if dry else "")

    def norepeat(self, line, held, secs):
        step = max(1, self.rate // REPEAT_RATE)
        smooth = [sum(self.mono[i:i + step]) / step for i in range(0, len(self.mono) - step + 1, step)]
        at = max(0, self.at(line) // step - int(held * REPEAT_RATE))
        span = int(REPEAT_WINDOW * REPEAT_RATE)
        earliest = max(0, at - 2 * REPEAT_RATE)
        worst, where = 0.0, None
        end = min(self.at(line) // step + int(secs * REPEAT_RATE), len(smooth) - span)
        for start in range(at, end, span // 2):
            a = smooth[start:start + span]
            ma = sum(a) / span
            a = [x - ma for x in a]
            ea = math.sqrt(sum(x * x for x in a))
            if ea < span * 30:  # quiet: nothing to tell a repeat by
                continue
            for other in range(earliest, start - span):
                b = smooth[other:other + span]
                mb = sum(b) / span
                num = sum(x * (y - mb) for x, y in zip(a, b))
                if num <= 0:
                    continue
                eb = math.sqrt(sum((y - mb) ** 2 for y in b))
                c = num / (ea * eb) if eb else 0.0
                if c > worst:
                    worst, where = c, (start - other) / REPEAT_RATE
        if where is None:
            return False, "nothing loud enough after the line to look for a repeat in"
        return worst <= 0.98, f"closest earlier match {worst:.3f} at {where:.2f} s back"

    def tune(self, line, name, secs):
        if name not in self.refs:
            raise SystemExit(f"no reference named {name}")
        begin = self.at(line) + int(secs * self.rate)
        length = 5 * self.rate
        if begin + length > len(self.mono):
            return False, "the recording ends too early"
        heard = average(spectra(self.mono[begin:begin + length], self.rate))
        size = 1 << round(math.log2(self.rate / 23.4375))
        span = (length - size) // (size * 4) + 1
        scores = {}
        for ref, frames in self.refs.items():
            scores[ref] = min(distance(heard, average(frames[i:i + span]))
                              for i in range(0, len(frames) - span + 1, 4))
        best = min(scores, key=scores.get)
        text = ", ".join(f"{ref} {score:.1f} dB" for ref, score in sorted(scores.items()))
        runner_up = min((score for ref, score in scores.items() if ref != name), default=1e9)
        return best == name and scores[name] <= 0.9 * runner_up, f"nearest {best} ({text})"


    def tone(self, line, hz, secs, lasting):
        if line == "first":
            start = self.first_above(0, len(self.samples), -40)
            if start is None:
                return False, "nothing above -40 dBFS in the recording"
            # What the game played before the sound looked for may be heard
            # for what its mixer kept queued then (the last line before it,
            # or the first line), beyond the start's ring (more on a busy
            # machine).
            order = sorted(self.lines, key=lambda n: self.lines[n][0])
            before = [n for n in order if self.lines[n][0] <= start]
            if order:
                start += self.grown(before[-1] if before else order[0], 0)
        else:
            # What the game starts at the line is heard after what its mixer
            # kept queued then, beyond the start's ring (more on a busy
            # machine).
            start = self.at(int(line)) + self.grown(int(line), 0)
        begin = start + int(secs * self.rate)
        end = begin + int(lasting * self.rate)
        if end > len(self.mono):
            return False, "the recording ends too early"
        size = 1 << round(math.log2(self.rate * 0.2))
        hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / size) for i in range(size)]
        found = []
        for start in range(begin, end - size + 1, size):
            spectrum = fft([complex(self.mono[start + i] * hann[i]) for i in range(size)])
            power = [abs(v) for v in spectrum[1:size // 2]]
            found.append((power.index(max(power)) + 1) * self.rate / size)
        if not found:
            return False, "no window to look at"
        near = sum(abs(f - hz) <= 0.03 * hz for f in found)
        part = self.samples[begin:end]
        peak = dbfs(max(part))
        rms = dbfs(math.sqrt(sum(x * x for x in part) / len(part)))
        median = sorted(found)[len(found) // 2]
        return near >= 0.8 * len(found), (f"{near} of {len(found)} windows at {hz:g} Hz (median {median:.0f} Hz), "
                                          f"peak {peak:.1f} dBFS, RMS {rms:.1f} dBFS")

    def level(self):
        """The whole recording's peak and RMS (dBFS)."""
        peak = max(self.samples) if self.samples else 0
        rms = math.sqrt(sum(x * x for x in self.samples) / max(len(self.samples), 1))
        return f"{self.seconds(len(self.samples)):.1f} s, peak {dbfs(peak):.1f} dBFS, RMS {dbfs(rms):.1f} dBFS"


# The plan of each transform length, made once: for each stage, what picks
# its butterflies' two inputs out of the previous stage's output and their
# twiddle factors, and what picks the result out of the last stage's.
PLANS = {}


def fft_plan(n):
    """Radix 2 in time: stage by stage the butterflies of the iterative
    transform over the input in bit-reversed order, the sums of a stage
    written before its differences, so that each stage is a few passes over
    whole lists."""
    bits = n.bit_length() - 1
    # Where each element of the iterative transform's array is now.
    where = [int(format(i, f"0{bits}b")[::-1], 2) for i in range(n)]
    stages = []
    half = 1
    while half < n:
        first = [start + k for start in range(0, n, 2 * half) for k in range(half)]
        second = [i + half for i in first]
        twiddles = [cmath.exp(-1j * math.pi * (i % half) / half) for i in first]
        stages.append((operator.itemgetter(*(where[i] for i in first)),
                       operator.itemgetter(*(where[i] for i in second)), twiddles))
        for at, i in enumerate(first):
            where[i] = at
        for at, i in enumerate(second):
            where[i] = n // 2 + at
        half *= 2
    return stages, operator.itemgetter(*where)


def fft(x):
    """The discrete Fourier transform of x (its length a power of two, at
    least 4)."""
    n = len(x)
    plan = PLANS.get(n)
    if plan is None:
        plan = PLANS[n] = fft_plan(n)
    stages, result = plan
    out = x
    for first, second, twiddles in stages:
        a = first(out)
        b = list(map(operator.mul, twiddles, second(out)))
        out = list(map(operator.add, a, b)) + list(map(operator.sub, a, b))
    return list(result(out))


# Bands of the spectra, in Hz: a third of an octave each from 100 Hz to
# 11 kHz (both the recording's 24 kHz and a render's rate reach that).
BANDS = [100 * 2 ** (i / 3) for i in range(21)]


def spectra(signal, rate):
    """Band powers (dB) of 1,024-frame Hann windows every ~43 ms at 24 kHz
    (the same times and bands at any rate: windows of rate / 23.4375 frames)."""
    size = 1 << round(math.log2(rate / 23.4375))
    hop = size * 4
    hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / size) for i in range(size)]
    bins = [(int(lo * size / rate), int(hi * size / rate)) for lo, hi in zip(BANDS, BANDS[1:])]
    out = []
    for start in range(0, len(signal) - size + 1, hop):
        spectrum = fft([complex(signal[start + i] * hann[i]) for i in range(size)])
        power = [abs(v) ** 2 for v in spectrum[:size // 2]]
        out.append([sum(power[a:max(b, a + 1)]) for a, b in bins])
    return out


def average(frames):
    """Each band's median level over frames, in dB (a median, so that the
    frames of a dropout weigh nothing)."""
    profile = []
    for band in range(len(BANDS) - 1):
        levels = sorted(10 * math.log10(f[band] + 1e-9) for f in frames)
        profile.append(levels[len(levels) // 2] if levels else -90.0)
    return profile


def distance(a, b):
    """The mean difference of two band profiles (dB), their levels aside."""
    ma, mb = sum(a) / len(a), sum(b) / len(b)
    return sum(abs((x - ma) - (y - mb)) for x, y in zip(a, b)) / len(a)


def longest_sound(levels):
    """The longest run of windows above -60 dBFS that starts above -40 dBFS,
    across gaps of up to 30 ms: (its length, the window after it)."""
    best, best_end, w = 0, None, 0
    while w < len(levels):
        if levels[w] <= -40.0:
            w += 1
            continue
        run, at, gap, last = 0, w, 0, w
        while at < len(levels) and gap <= 30 // WINDOW_MS:
            if levels[at] > -60.0:
                run, gap, last = run + 1, 0, at
            else:
                gap += 1
            at += 1
        if run > best:
            best, best_end = run, last + 1
        w = at
    return best, best_end


# The shortest run of exact zeros counted as a dropout, in ms.
DROPOUT_MS = 0.5
NONZERO = re.compile(rb"[^\x00]")


def dropouts(path, first, last, least):
    """(frame, length) of each run of at least `least` frames of 16-bit
    stereo zeros in the frames first..last of path."""
    found, piece, run_from = [], 1 << 20, None
    with open(path, "rb") as f:
        f.seek(first * 4)
        at = first
        while at < last:
            data = f.read(min(piece, last - at) * 4)
            if not data:
                break
            frames = len(data) // 4
            pos = 0
            while pos < frames:
                if run_from is None:
                    # The next frame of zeros: a zero byte on a frame's
                    # first byte whose frame is all zero.
                    i = data.find(b"\0\0\0\0", pos * 4)
                    while i >= 0 and i % 4:
                        i = data.find(b"\0\0\0\0", i + 4 - i % 4)
                    if i < 0:
                        pos = frames
                        break
                    pos, run_from = i // 4, at + i // 4
                m = NONZERO.search(data, pos * 4)
                if m is None:
                    pos = frames
                    break
                end = m.start() // 4
                if at + end - run_from >= least:
                    found.append((run_from, at + end - run_from))
                run_from, pos = None, end + 1
            at += frames
    if run_from is not None and at - run_from >= least:
        found.append((run_from, at - run_from))
    return found


def check_gaps(raw, trace, first, last):
    lines, rate = read_trace(trace)
    if not rate or first not in lines or last not in lines:
        raise SystemExit(f"the trace gives no played count for lines {first} and {last}")
    (a, under_a), (b, under_b) = lines[first], lines[last]
    found = dropouts(raw, a, b, max(1, int(rate * DROPOUT_MS / 1000)))
    for frame, length in found:
        print(f"dropout at {frame / rate:.3f} s: {length * 1000 / rate:.1f} ms")
    total = sum(length for _, length in found) * 1000 / rate
    longest = max((length for _, length in found), default=0) * 1000 / rate
    print(f"{'ok' if not found else 'FAILED'} gaps: {len(found)} dropouts over {(b - a) / rate / 60:.1f} minutes"
          f" (lines {first} to {last}), {total:.0f} ms in all, the longest {longest:.0f} ms;"
          f" the device ran dry {under_b - under_a} times meanwhile")
    return 1 if found else 0


def check_wav(path, checks):
    """The --wav checks on a mix with no trace."""
    samples, rate = read_wav(path)
    win = rate * WINDOW_MS // 1000
    levels = [dbfs(v) for v in windows(samples, win)]
    music, music_end = longest_sound(levels)
    failed = 0
    for check in checks:
        kind, *args = check.split(":")
        if kind == "music":
            ok = music * WINDOW_MS >= float(args[0]) * 1000
            text = f"the longest sound lasts {music * WINDOW_MS / 1000:.2f} s"
        elif kind == "clicks":
            # A click's attack may put one window between -60 and -50 dBFS:
            # the quiet that counts is the run before the level first rose
            # out of it.
            found, quiet_for, quiet_before, peaks = [], 0, 0, []
            for i in range(music_end or len(levels), len(levels)):
                if levels[i] > -50.0 and quiet_before >= 100 // WINDOW_MS:
                    found.append(i)
                    peaks.append(max(levels[i:i + 20]))
                    quiet_before = 0
                if levels[i] < -60.0:
                    quiet_for += 1
                    quiet_before = quiet_for
                else:
                    quiet_for = 0
            where = ", ".join(f"{i * WINDOW_MS / 1000:.2f} s ({p:.1f} dBFS)" for i, p in zip(found, peaks))
            ok = len(found) >= int(args[0])
            text = f"{len(found)} sounds after the music stopped at {(music_end or 0) * WINDOW_MS / 1000:.2f} s: {where}"
        else:
            raise SystemExit(f"unknown check {check}")
        print(f"{'ok' if ok else 'FAILED'} {check}: {text}")
        failed += not ok
    return 1 if failed else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "--wav":
        return check_wav(argv[2], argv[3:])
    if len(argv) == 6 and argv[1] == "--gaps":
        return check_gaps(argv[2], argv[3], int(argv[4]), int(argv[5]))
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
    print(f"recording: {run.level()}")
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
            ok, text = run.start(int(args[0]))
        elif kind == "norepeat":
            ok, text = run.norepeat(int(args[0]), float(args[1]), float(args[2]))
        elif kind == "tune":
            ok, text = run.tune(int(args[0]), args[1], float(args[2]))
        elif kind == "tone":
            ok, text = run.tone(args[0], float(args[1]), float(args[2]), float(args[3]))
        else:
            raise SystemExit(f"unknown check {check}")
        print(f"{'ok' if ok else 'FAILED'} {check}: {text}")
        failed += not ok
    if run.clicks:
        ok, text = run.clicks_held()
        print(f"{'ok' if ok else 'FAILED'} clicks: {text}")
        failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
