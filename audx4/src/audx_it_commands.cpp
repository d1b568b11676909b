// The IT effect commands (A to Z with the S sub-commands) and the volume
// column, acting on a channel, its foreground voice and the song.
#include "audx_it_song.h"

namespace AUDX {

namespace {

// Turns the effect and volume columns of a pattern cell into changes of channel memory, the
// foreground voice and song state. runEffect packs the cell, channel, voice and tick into an
// EffectCell and picks a handler; processVolumeByte does the same work for the volume column and
// shares the portamento and vibrato helpers. Lasting values such as noteVolume and period are
// changed in place, while vibrato, tremolo, arpeggio and panbrello write separate deltas. The
// control bits record what has changed on the voice. Handlers are meant to run on every tick and
// test for tick 0 themselves.
int clampTo(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A fine slide of D, K, L, N and W on tick 0 (xF up, Fy down; FF up by 15);
// the plain slide on the other ticks. Returns the new value.
int slideValue(int value, uint8_t m, bool tick0, int hi) {
  const int x = m >> 4, y = m & 15;
  // 1F adds 1 here and nothing on later ticks. 0F and F0 do nothing here, as the other digit is 0,
  // and act as plain slides by 15 afterwards.
  if (tick0) {
    if (y == 15 && x) return clampTo(value + x, 0, hi);
    if (x == 15 && y) return clampTo(value - y, 0, hi);
    return value;
  }
  if (y == 0) return clampTo(value + x, 0, hi);
  if (x == 0) return clampTo(value - y, 0, hi);
  return value;
}

}  // namespace

void SongIT::volumeSlide(MusicChannel& c) {
  ITChannel& x = channelIT(c);
  // Passes false for tick 0, so it belongs on later ticks only; effectVolumeSlide handles tick 0
  // itself.
  x.noteVolume = slideValue(x.noteVolume, x.volumeSlideMemory, false, 64);
  voiceOf(c)->control |= kMusicVolume;
}

void SongIT::portamentoIT(MusicChannel& c) {
  ITChannel& x = channelIT(c);
  MusicVirtualChannel* v = voiceOf(c);
  if (x.reached) return;
  // A larger period is a lower pitch. With memory 4 the step is 16: from 1000 towards 1030 the
  // period goes to 1016, then would reach 1032 and is held at 1030. Once reached is set, further
  // calls do nothing until a cell with a note clears it.
  const int s = 4 * ((mFormatFlags & kFlagSeparatePorta) ? x.portaMemory : x.slideMemory);
  if (v->period < x.portaTarget) {
    v->period += s;
    if (v->period >= x.portaTarget) {
      v->period = x.portaTarget;
      x.reached = true;
    }
  } else if (v->period > x.portaTarget) {
    v->period -= s;
    if (v->period < x.portaTarget) {
      v->period = x.portaTarget;
      x.reached = true;
    }
  } else {
    x.reached = true;
  }
  if (!x.reached) v->control |= kMusicFrequency;
}

void SongIT::vibratoIT(MusicChannel& c, bool fine) {
  ITChannel& x = channelIT(c);
  MusicVirtualChannel* v = voiceOf(c);
  const int value = waveValue(x.vibratoWave, x.vibratoPosition, true);
  // A wave value of 128 at depth 4 gives 4 for fine vibrato and 8 for the plain kind, each doubled
  // again under kFlagOldEffects. The result goes to periodDelta, so the voice's own period is not
  // disturbed.
  int d = (value * x.vibratoDepth) >> 7;
  if (!fine) d *= 2;
  if (mFormatFlags & kFlagOldEffects) d *= 2;
  if (fine) {
    v->periodDelta += x.vibratoPosition >= 0 ? d : -d;
    x.vibratoPosition = advance(x.vibratoPosition, x.vibratoSpeed);
  } else {
    x.vibratoPosition = advance(x.vibratoPosition, x.vibratoSpeed);
    v->periodDelta += x.vibratoPosition >= 0 ? -d : d;
  }
  v->control |= kMusicFrequency;
}

void SongIT::tremoloIT(MusicChannel& c) {
  ITChannel& x = channelIT(c);
  // S4 can store wave 3, which is played as wave 0 here.
  const int value = waveValue(x.tremoloWave == 3 ? 0 : x.tremoloWave, x.tremoloPosition, false);
  const int d = (value * x.tremoloDepth) >> 6;
  // The delta is cut so that note volume plus delta stays within 0 to 64: at volume 60 a swing of
  // 10 becomes 4.
  if (x.tremoloPosition >= 0)
    x.volumeDelta = x.noteVolume + d > 64 ? 64 - x.noteVolume : d;
  else
    x.volumeDelta = x.noteVolume - d < 0 ? -x.noteVolume : -d;
  x.tremoloPosition = advance(x.tremoloPosition, x.tremoloSpeed);
  voiceOf(c)->control |= kMusicVolume;
}

void SongIT::panbrello(MusicChannel& c) {
  ITChannel& x = channelIT(c);
  MusicVirtualChannel* v = voiceOf(c);
  const int p = x.panbrelloPosition & 255;
  int w = 0;
  switch (x.panbrelloWave) {
    // A falling ramp from 64 at position 0 through 0 at 128 to -64 at 255, matching the square
    // wave's range.
    case 1: w = (128 - p) >> 1; break;
    case 2: w = p <= 127 ? 64 : -64; break;
    default: w = gFineSineTable[p]; break;
  }
  // A wave value of 64 at depth 8 shifts the pan by 16. The shift is kept in panDelta and the
  // voice's pan stays as set.
  int d = (w * x.panbrelloDepth) >> 5;
  if (v->pan + d > 64) d = 64 - v->pan;
  voiceIT(v).panDelta = d;
  x.panbrelloPosition += x.panbrelloSpeed;
  while (x.panbrelloPosition > 255) x.panbrelloPosition -= 256;
  v->control |= kMusicPan;
}

void SongIT::processVolumeByte(const MusicNote& cell, MusicChannel& c, bool triggerTick) {
  ITChannel& x = channelIT(c);
  MusicVirtualChannel* v = voiceOf(c);
  const bool foreground = !isDummy(v) && !voiceIT(v).background;
  // The column stores its value plus one, so bytes 1 to 65 set volumes 0 to 64. The cell must have
  // a nonzero volume byte. Values 125 to 127 and those above 212 match no range and do nothing.
  const int b = cell.volume - 1;
  if (b <= 64) {
    if (triggerTick) x.noteVolume = b;
  } else if (b <= 84) {
    if (!triggerTick) return;
    // Ten values slide up and ten down, so 68 means up by 3. An amount of 0 repeats
    // volumeColumnMemory, which the slides on later ticks below share.
    const int m = b <= 74 ? b - 65 : b - 75;
    if (m) x.volumeColumnMemory = static_cast<uint8_t>(m);
    x.noteVolume = clampTo(x.noteVolume + (b <= 74 ? 1 : -1) * x.volumeColumnMemory, 0, 64);
  } else if (b <= 104) {
    const int m = b <= 94 ? b - 85 : b - 95;
    if (m) x.volumeColumnMemory = static_cast<uint8_t>(m);
    if (mTick != 0) x.noteVolume = clampTo(x.noteVolume + (b <= 94 ? 1 : -1) * x.volumeColumnMemory, 0, 64);
  } else if (b <= 114) {
    // Uses the same memory as effects E and F, so a slide here also sets what a later E00 or F00
    // repeats. Value 107 stores 2 and adds 32 to the period.
    if (b - 105) x.slideMemory = static_cast<uint8_t>(b - 105);
    v->period += 16 * x.slideMemory;
    v->control |= kMusicFrequency;
  } else if (b <= 124) {
    if (b - 115) x.slideMemory = static_cast<uint8_t>(b - 115);
    v->period -= 16 * x.slideMemory;
    if (v->period <= 0)
      v->control |= kMusicStop;
    else
      v->control |= kMusicFrequency;
  } else if (b >= 128 && b <= 192) {
    if (!triggerTick) return;
    x.pan = v->pan = b - 128;
    v->control |= kMusicPan;
  } else if (b >= 193 && b <= 202) {
    if (mTick == 0) {
      const int s = b - 193;
      // Scaled by 16 to fit the memory that effect G fills: value 195 stores 32, which
      // portamentoIT turns into steps of 128.
      if (s) ((mFormatFlags & kFlagSeparatePorta) ? x.portaMemory : x.slideMemory) = static_cast<uint8_t>(16 * s);
      x.portaTarget = c.notePeriod;
      if (cell.note) x.reached = false;
    } else {
      portamentoIT(c);
    }
  } else if (b >= 203 && b <= 212) {
    if (mTick == 0) {
      if (b - 203) {
        x.vibratoDepth = static_cast<uint8_t>(b - 203);
        x.vibratoKind = 8;
      }
      // Without kFlagOldEffects vibrato also moves on tick 0; with it, only on the later ticks. A
      // depth digit of 0 keeps both the old depth and the old kind.
      if (foreground && !(mFormatFlags & kFlagOldEffects)) vibratoIT(c, x.vibratoKind == 21);
    } else if (foreground) {
      vibratoIT(c, x.vibratoKind == 21);
    }
  }
}

SongIT::EffectCell SongIT::effectCell(const MusicNote& cell, MusicChannel& c) {
  MusicVirtualChannel* v = voiceOf(c);
  // The voice is used without a null test, so voiceOf must give one even for a silent channel. The
  // dummy voice fills that role, and the foreground field is false for it and for background
  // voices.
  return EffectCell{cell, c, channelIT(c), v, !isDummy(v) && !voiceIT(v).background, mTick == 0, cell.parameter};
}

void SongIT::runEffect(const MusicNote& cell, MusicChannel& c) {
  const EffectCell e = effectCell(cell, c);
  switch (cell.effect) {
    case 1:   // A speed
    case 2:   // B jump
    case 3:   // C break
      effectOrder(e);
      break;
    case 4:   // D volume slide
    case 11:  // K vibrato and volume slide
    case 12:  // L tone portamento and volume slide
      effectVolumeSlide(e);
      break;
    case 5:   // E pitch down
    case 6:   // F pitch up
      effectPitchSlide(e);
      break;
    case 7:   // G tone portamento
      effectTonePortamento(e);
      break;
    case 8:   // H vibrato
    case 21:  // U fine vibrato
      effectVibrato(e);
      break;
    case 9:   // I tremor
      effectTremor(e);
      break;
    case 10:  // J arpeggio
      effectArpeggio(e);
      break;
    case 13:  // M channel volume
    case 14:  // N channel volume slide
      effectChannelVolume(e);
      break;
    case 15:  // O sample offset
      effectSampleOffset(e);
      break;
    case 17:  // Q retrigger
      effectRetrigger(e);
      break;
    case 19:  // S special
      effectSpecial(e);
      break;
    case 20:  // T tempo
    case 22:  // V global volume
    case 23:  // W global volume slide
      effectGlobal(e);
      break;
    case 18:  // R tremolo
    case 24:  // X pan
    case 25:  // Y panbrello
      effectPanAndTremolo(e);
      break;
    default:  // P, Z and the empty effect do nothing
      break;
  }
}

void SongIT::effectOrder(const EffectCell& e) {
  if (!e.tick0) return;
  const uint8_t p = e.p;
  if (e.cell.effect == 1) {
    if (p) mSpeed = p;
  } else if (e.cell.effect == 2) {
    // An order past the end wraps to the first. This also resets the row, so on one row a C that
    // runs after B picks the row within B's target order, while a B that runs after C starts at
    // row 0.
    mNextOrder = p >= mNumOrders ? 0 : p;
    mNextRow = 0;
    mJumped = true;
  } else {
    // The row is checked against the length of the current order's pattern; one beyond it becomes
    // 0.
    mNextRow = p >= rowsAt(mOrder) ? 0 : p;
    if (!mJumped) mNextOrder = mOrder + 1 >= mNumOrders ? 0 : mOrder + 1;
  }
}

void SongIT::effectVolumeSlide(const EffectCell& e) {
  ITChannel& x = e.x;
  MusicVirtualChannel* v = e.v;
  const int effect = e.cell.effect;
  if (e.p) x.volumeSlideMemory = e.p;
  if (effect == 12 && e.tick0) {
    // The target is the channel's note period, and only a cell with a note restarts a glide that
    // has already arrived.
    x.portaTarget = e.c.notePeriod;
    if (e.cell.note) x.reached = false;
  }
  if (e.tick0) {
    x.noteVolume = slideValue(x.noteVolume, x.volumeSlideMemory, true, 64);
    v->control |= kMusicVolume;
    if (effect == 11 && e.foreground && !(mFormatFlags & kFlagOldEffects)) vibratoIT(e.c, x.vibratoKind == 21);
  } else {
    if (effect == 11 && e.foreground) vibratoIT(e.c, x.vibratoKind == 21);
    if (effect == 12) portamentoIT(e.c);
    if (e.foreground) volumeSlide(e.c);
  }
}

void SongIT::effectPitchSlide(const EffectCell& e) {
  if (e.p) e.x.slideMemory = e.p;
  const int m = e.x.slideMemory;
  const int sign = e.cell.effect == 5 ? 1 : -1;
  if (!e.foreground) return;
  MusicVirtualChannel* v = e.v;
  if (e.tick0) {
    // On tick 0, F3 moves the period by 12 and E3 by 3, once for the row. A value below E0 waits
    // for the later ticks, where hex 23 (35) moves it by 140 each time.
    if ((m >> 4) == 15)
      v->period += sign * 4 * (m & 15);
    else if ((m >> 4) == 14)
      v->period += sign * (m & 15);
  } else if (m < 0xE0) {
    v->period += sign * 4 * m;
  }
  // Sliding up shrinks the period, so a voice pushed below 1 is stopped instead of being given a
  // frequency.
  if (e.cell.effect == 6 && v->period < 1)
    v->control |= kMusicStop;
  else
    v->control |= kMusicFrequency;
}

void SongIT::effectTonePortamento(const EffectCell& e) {
  // Without kFlagSeparatePorta the speed is shared with E and F, so a G00 after E10 glides at hex
  // 10.
  if (e.p) ((mFormatFlags & kFlagSeparatePorta) ? e.x.portaMemory : e.x.slideMemory) = e.p;
  if (e.tick0) {
    e.x.portaTarget = e.c.notePeriod;
    if (e.cell.note) e.x.reached = false;
  } else {
    portamentoIT(e.c);
  }
}

void SongIT::effectVibrato(const EffectCell& e) {
  ITChannel& x = e.x;
  if (e.tick0) {
    if (e.p >> 4) x.vibratoSpeed = static_cast<uint8_t>(e.p >> 4);
    if (e.p & 15) x.vibratoDepth = static_cast<uint8_t>(e.p & 15);
    // Remembered because K and the volume column's vibrato carry no kind of their own and repeat
    // the last one used.
    x.vibratoKind = e.cell.effect == 8 ? 8 : 21;
    if (e.foreground && !(mFormatFlags & kFlagOldEffects)) vibratoIT(e.c, x.vibratoKind == 21);
  } else if (e.foreground) {
    vibratoIT(e.c, x.vibratoKind == 21);
  }
}

void SongIT::effectTremor(const EffectCell& e) {
  ITChannel& x = e.x;
  if (e.p && e.tick0) {
    // Each digit counts one more tick than it shows. I21 gives 3 ticks on and 2 off: counter
    // values 0 to 2 sound, 3 and 4 are silent, then it wraps to 0. Silence is made through
    // volumeDelta, which leaves noteVolume ready for the next tick on.
    x.tremorOn = static_cast<uint8_t>((e.p >> 4) + 1);
    x.tremorOff = static_cast<uint8_t>((e.p & 15) + 1);
  }
  if (x.tremorOn <= x.tremorCounter) x.volumeDelta = -x.noteVolume;
  if (++x.tremorCounter >= x.tremorOn + x.tremorOff) x.tremorCounter = 0;
  e.v->control |= kMusicVolume;
}

void SongIT::effectArpeggio(const EffectCell& e) {
  ITChannel& x = e.x;
  MusicVirtualChannel* v = e.v;
  if (e.p) x.arpeggioMemory = e.p;
  if (!x.arpeggioMemory || !e.foreground) return;
  // J37 cycles through the plain note, 3 semitones up and 7 semitones up as the tick count runs.
  const int phase = mTick % 3;
  const int k = phase == 1 ? x.arpeggioMemory >> 4 : phase == 2 ? x.arpeggioMemory & 15 : 0;
  if (k) {
    // Linear periods have 64 units per semitone, so 3 semitones subtract 192. Otherwise a
    // semitone's size depends on the note, and the delta is the difference of two computed
    // periods.
    if (mFormatFlags & kFlagLinear)
      v->periodDelta -= 64 * k;
    else
      v->periodDelta += periodOf(e.c.note + k, v->sample ? v->sample->frequency : 8363) -
                        periodOf(e.c.note, v->sample ? v->sample->frequency : 8363);
  }
  v->control |= kMusicFrequency;
}

void SongIT::effectChannelVolume(const EffectCell& e) {
  ITChannel& x = e.x;
  if (e.cell.effect == 13) {
    if (e.tick0) x.channelVolume = e.p > 64 ? 64 : e.p;
    return;
  }
  if (e.p) x.channelSlideMemory = e.p;
  x.channelVolume = slideValue(x.channelVolume, x.channelSlideMemory, e.tick0, 64);
}

void SongIT::effectSampleOffset(const EffectCell& e) {
  MusicVirtualChannel* v = e.v;
  if (!e.tick0 || !v->sample || !v->sample->sound) return;
  if (e.p) e.x.offsetMemory = e.p;
  // The parameter counts blocks of 256 and the SA digit blocks of 65536: O08 after SA1 starts at
  // 67584.
  unsigned int offset = e.x.offsetMemory * 256u + e.x.highOffset * 65536u;
  const unsigned int end = v->sample->loopStart + v->sample->loopLength;
  // An offset at or past the loop's end falls back to the last position before it. An end of 0
  // skips the test, since end - 1 would wrap to a huge unsigned number.
  if (end && offset >= end) offset = end - 1;
  v->startOffset = offset;
}

void SongIT::effectRetrigger(const EffectCell& e) {
  ITChannel& x = e.x;
  if (e.p && e.tick0) {
    x.retriggerMode = static_cast<uint8_t>(e.p >> 4);
    x.retriggerSpeed = static_cast<uint8_t>(e.p & 15);
  }
  // Counter 0 never fires, so counting from 0 at speed 3 the fourth and seventh calls retrigger.
  // The speed test also guards the remainder against division by zero.
  if (x.retriggerCounter && x.retriggerSpeed && x.retriggerCounter % x.retriggerSpeed == 0) {
    if (x.retriggerMode) {
      x.noteVolume = clampTo(retriggerVolume(x.noteVolume, x.retriggerMode), 0, 64);
      e.v->control |= kMusicVolume;
    }
    e.v->control |= kMusicPan | kMusicTrigger;
  }
  ++x.retriggerCounter;
}

void SongIT::effectSpecial(const EffectCell& e) {
  ITChannel& x = e.x;
  MusicVirtualChannel* v = e.v;
  if (e.p) x.specialMemory = e.p;
  const int sx = x.specialMemory >> 4, sy = x.specialMemory & 15;
  // Handled ahead of the tick 0 test below because a cut falls on a later tick, while the other
  // sub-commands act on tick 0 only.
  if (sx == 0xC) {
    // Note cut, on tick sy (tick 1 for 0).
    if (!e.tick0 && mTick == (sy ? sy : 1)) {
      x.noteVolume = 0;
      v->control |= kMusicStop;
    }
    return;
  }
  if (!e.tick0) return;
  switch (sx) {
    case 3: x.vibratoWave = static_cast<uint8_t>(sy & 3); break;
    case 4: x.tremoloWave = static_cast<uint8_t>(sy & 3); break;
    case 5: x.panbrelloWave = static_cast<uint8_t>(sy & 3); break;
    case 6: mFinePatternDelay = sy; break;
    case 7: effectNoteActions(e, sy); break;
    // Scales the digit to the 0 to 64 pan range: 0 gives 0, 8 gives 32 and 15 gives 60.
    case 8: setChannelPan(e, 4 * sy); break;
    case 9:
      if (e.foreground && (sy == 14 || sy == 15)) {
        voiceIT(v).direction = sy == 14 ? 1 : -1;
        v->control |= kMusicFrequency;
      }
      break;
    case 0xA: x.highOffset = static_cast<uint8_t>(sy); break;
    case 0xB: patternLoop(e.c, sy); break;
    // SE2 at speed 6 stores 12. The speed is read now, so an A command run afterwards does not
    // alter the delay.
    case 0xE: mRowDelay = sy * mSpeed; break;
    default: break;
  }
}

void SongIT::effectNoteActions(const EffectCell& e, int sy) {
  if (!instruments()) return;
  MusicVirtualChannel* v = e.v;
  if (sy <= 2) {
    // The channel's background voices stop, are let go or fade.
    eachVoice(e.c, [&](MusicVirtualChannel* w) {
      if (!voiceIT(w).background) return;
      if (sy == 0) w->control |= kMusicStop;
      if (sy == 1) keyOff(w);
      if (sy == 2) voiceIT(w).fade = true;
    });
  } else if (sy <= 6) {
    // Digits 3 to 6 become actions 0 to 3 on the current voice only; 7 and 8 clear and set the
    // lowest envelope flag.
    voiceIT(v).newNoteAction = static_cast<uint8_t>(sy - 3);
  } else if (sy == 7) {
    voiceIT(v).envelopeFlags &= static_cast<uint8_t>(~1);
  } else if (sy == 8) {
    voiceIT(v).envelopeFlags |= 1;
  }
}

void SongIT::setChannelPan(const EffectCell& e, int pan) {
  // Kept on the channel even with no foreground voice to apply it to.
  e.x.pan = pan;
  if (!e.foreground) return;
  e.v->pan = e.x.pan;
  e.v->control |= kMusicPan;
}

void SongIT::effectGlobal(const EffectCell& e) {
  const uint8_t p = e.p;
  const int hi = p >> 4, lo = p & 15;
  switch (e.cell.effect) {
    case 20:
      // From hex 20 up the value is the tempo itself, set once on tick 0. Below that it is a slide
      // made on every call: T05 lowers the tempo by 5 each time and T13 raises it by 3.
      if (e.tick0 && p >= 0x20) {
        setBPM(p);
      } else if (p < 0x20) {
        if (hi == 0) setBPM(mTempo - lo);
        if (hi == 1) setBPM(mTempo + lo);
      }
      break;
    case 22:
      if (e.tick0) mGlobalVolume = p > 128 ? 128 : p;
      break;
    default:
      if (p) mGlobalSlideMemory = p;
      // Follows the same digit rules as the D slide, with a ceiling of 128 instead of 64.
      mGlobalVolume = slideValue(mGlobalVolume, mGlobalSlideMemory, e.tick0, 128);
      break;
  }
}

void SongIT::effectPanAndTremolo(const EffectCell& e) {
  ITChannel& x = e.x;
  const int hi = e.p >> 4, lo = e.p & 15;
  switch (e.cell.effect) {
    case 24:
      // Brings a byte down to the pan scale: 128 becomes 32 and 255 becomes 63.
      if (e.tick0) setChannelPan(e, e.p / 4);
      break;
    case 18:
      if (e.tick0) {
        if (hi) x.tremoloSpeed = static_cast<uint8_t>(hi);
        if (lo) x.tremoloDepth = static_cast<uint8_t>(lo);
      }
      // Tremolo, like panbrello below, runs on tick 0 too, after the new digits are stored; a
      // digit of 0 keeps the earlier speed or depth.
      tremoloIT(e.c);
      break;
    default:
      if (e.tick0) {
        if (hi) x.panbrelloSpeed = static_cast<uint8_t>(hi);
        if (lo) x.panbrelloDepth = static_cast<uint8_t>(lo);
      }
      panbrello(e.c);
      break;
  }
}

}  // namespace AUDX
