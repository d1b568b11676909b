// The IT effect commands (A to Z with the S sub-commands) and the volume
// column, acting on a channel, its foreground voice and the song.
#include "audx_it_song.h"

namespace AUDX {

namespace {

int clampTo(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A fine slide of D, K, L, N and W on tick 0 (xF up, Fy down; FF up by 15);
// the plain slide on the other ticks. Returns the new value.
int slideValue(int value, uint8_t m, bool tick0, int hi) {
  const int x = m >> 4, y = m & 15;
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
  x.noteVolume = slideValue(x.noteVolume, x.volumeSlideMemory, false, 64);
  voiceOf(c)->control |= kMusicVolume;
}

void SongIT::portamentoIT(MusicChannel& c) {
  ITChannel& x = channelIT(c);
  MusicVirtualChannel* v = voiceOf(c);
  if (x.reached) return;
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
  const int value = waveValue(x.tremoloWave == 3 ? 0 : x.tremoloWave, x.tremoloPosition, false);
  const int d = (value * x.tremoloDepth) >> 6;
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
    case 1: w = (128 - p) >> 1; break;
    case 2: w = p <= 127 ? 64 : -64; break;
    default: w = gFineSineTable[p]; break;
  }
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
  const int b = cell.volume - 1;
  if (b <= 64) {
    if (triggerTick) x.noteVolume = b;
  } else if (b <= 84) {
    if (!triggerTick) return;
    const int m = b <= 74 ? b - 65 : b - 75;
    if (m) x.volumeColumnMemory = static_cast<uint8_t>(m);
    x.noteVolume = clampTo(x.noteVolume + (b <= 74 ? 1 : -1) * x.volumeColumnMemory, 0, 64);
  } else if (b <= 104) {
    const int m = b <= 94 ? b - 85 : b - 95;
    if (m) x.volumeColumnMemory = static_cast<uint8_t>(m);
    if (mTick != 0) x.noteVolume = clampTo(x.noteVolume + (b <= 94 ? 1 : -1) * x.volumeColumnMemory, 0, 64);
  } else if (b <= 114) {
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
      if (foreground && !(mFormatFlags & kFlagOldEffects)) vibratoIT(c, x.vibratoKind == 21);
    } else if (foreground) {
      vibratoIT(c, x.vibratoKind == 21);
    }
  }
}

void SongIT::runEffect(const MusicNote& cell, MusicChannel& c) {
  ITChannel& x = channelIT(c);
  MusicVirtualChannel* v = voiceOf(c);
  const bool foreground = !isDummy(v) && !voiceIT(v).background;
  const bool tick0 = mTick == 0;
  const uint8_t p = cell.parameter;
  const int hi = p >> 4, lo = p & 15;
  switch (cell.effect) {
    case 1:  // A speed
      if (tick0 && p) mSpeed = p;
      break;
    case 2:  // B jump
      if (tick0) {
        mNextOrder = p >= mNumOrders ? 0 : p;
        mNextRow = 0;
        mJumped = true;
      }
      break;
    case 3: {  // C break
      if (!tick0) break;
      mNextRow = p >= rowsAt(mOrder) ? 0 : p;
      if (!mJumped) mNextOrder = mOrder + 1 >= mNumOrders ? 0 : mOrder + 1;
      break;
    }
    case 4:   // D volume slide
    case 11:  // K vibrato and volume slide
    case 12:  // L tone portamento and volume slide
      if (p) x.volumeSlideMemory = p;
      if (cell.effect == 12 && tick0) {
        x.portaTarget = c.notePeriod;
        if (cell.note) x.reached = false;
      }
      if (tick0) {
        x.noteVolume = slideValue(x.noteVolume, x.volumeSlideMemory, true, 64);
        v->control |= kMusicVolume;
        if (cell.effect == 11 && foreground && !(mFormatFlags & kFlagOldEffects)) vibratoIT(c, x.vibratoKind == 21);
      } else {
        if (cell.effect == 11 && foreground) vibratoIT(c, x.vibratoKind == 21);
        if (cell.effect == 12) portamentoIT(c);
        if (foreground) volumeSlide(c);
      }
      break;
    case 5:  // E pitch down
    case 6: {  // F pitch up
      if (p) x.slideMemory = p;
      const int m = x.slideMemory;
      const int sign = cell.effect == 5 ? 1 : -1;
      if (!foreground) break;
      if (tick0) {
        if ((m >> 4) == 15)
          v->period += sign * 4 * (m & 15);
        else if ((m >> 4) == 14)
          v->period += sign * (m & 15);
      } else if (m < 0xE0) {
        v->period += sign * 4 * m;
      }
      if (cell.effect == 6 && v->period < 1)
        v->control |= kMusicStop;
      else
        v->control |= kMusicFrequency;
      break;
    }
    case 7:  // G tone portamento
      if (p) ((mFormatFlags & kFlagSeparatePorta) ? x.portaMemory : x.slideMemory) = p;
      if (tick0) {
        x.portaTarget = c.notePeriod;
        if (cell.note) x.reached = false;
      } else {
        portamentoIT(c);
      }
      break;
    case 8:   // H vibrato
    case 21:  // U fine vibrato
      if (tick0) {
        if (hi) x.vibratoSpeed = static_cast<uint8_t>(hi);
        if (lo) {
          x.vibratoDepth = static_cast<uint8_t>(lo);
        }
        x.vibratoKind = cell.effect == 8 ? 8 : 21;
        if (foreground && !(mFormatFlags & kFlagOldEffects)) vibratoIT(c, x.vibratoKind == 21);
      } else if (foreground) {
        vibratoIT(c, x.vibratoKind == 21);
      }
      break;
    case 9:  // I tremor
      if (p && tick0) {
        x.tremorOn = static_cast<uint8_t>(hi + 1);
        x.tremorOff = static_cast<uint8_t>(lo + 1);
      }
      if (x.tremorOn <= x.tremorCounter) x.volumeDelta = -x.noteVolume;
      if (++x.tremorCounter >= x.tremorOn + x.tremorOff) x.tremorCounter = 0;
      v->control |= kMusicVolume;
      break;
    case 10: {  // J arpeggio
      if (p) x.arpeggioMemory = p;
      if (!x.arpeggioMemory || !foreground) break;
      const int phase = mTick % 3;
      const int k = phase == 1 ? x.arpeggioMemory >> 4 : phase == 2 ? x.arpeggioMemory & 15 : 0;
      if (k) {
        if (mFormatFlags & kFlagLinear)
          v->periodDelta -= 64 * k;
        else
          v->periodDelta += periodOf(c.note + k, v->sample ? v->sample->frequency : 8363) -
                            periodOf(c.note, v->sample ? v->sample->frequency : 8363);
      }
      v->control |= kMusicFrequency;
      break;
    }
    case 13:  // M channel volume
      if (tick0) x.channelVolume = p > 64 ? 64 : p;
      break;
    case 14:  // N channel volume slide
      if (p) x.channelSlideMemory = p;
      x.channelVolume = slideValue(x.channelVolume, x.channelSlideMemory, tick0, 64);
      break;
    case 15:  // O sample offset
      if (tick0 && v->sample && v->sample->sound) {
        if (p) x.offsetMemory = p;
        unsigned int offset = x.offsetMemory * 256u + x.highOffset * 65536u;
        const unsigned int end = v->sample->loopStart + v->sample->loopLength;
        if (end && offset >= end) offset = end - 1;
        v->startOffset = offset;
      }
      break;
    case 17:  // Q retrigger
      if (p && tick0) {
        x.retriggerMode = static_cast<uint8_t>(hi);
        x.retriggerSpeed = static_cast<uint8_t>(lo);
      }
      if (x.retriggerCounter && x.retriggerSpeed && x.retriggerCounter % x.retriggerSpeed == 0) {
        if (x.retriggerMode) {
          x.noteVolume = clampTo(retriggerVolume(x.noteVolume, x.retriggerMode), 0, 64);
          v->control |= kMusicVolume;
        }
        v->control |= kMusicPan | kMusicTrigger;
      }
      ++x.retriggerCounter;
      break;
    case 18:  // R tremolo
      if (tick0) {
        if (hi) x.tremoloSpeed = static_cast<uint8_t>(hi);
        if (lo) x.tremoloDepth = static_cast<uint8_t>(lo);
      }
      tremoloIT(c);
      break;
    case 19: {  // S special
      if (p) x.specialMemory = p;
      const int sx = x.specialMemory >> 4, sy = x.specialMemory & 15;
      if (sx == 0xC) {
        if (!tick0 && mTick == (sy ? sy : 1)) {
          x.noteVolume = 0;
          v->control |= kMusicStop;
        }
        break;
      }
      if (!tick0) break;
      switch (sx) {
        case 3: x.vibratoWave = static_cast<uint8_t>(sy & 3); break;
        case 4: x.tremoloWave = static_cast<uint8_t>(sy & 3); break;
        case 5: x.panbrelloWave = static_cast<uint8_t>(sy & 3); break;
        case 6: mFinePatternDelay = sy; break;
        case 7:
          if (!instruments()) break;
          if (sy <= 2) {
            eachVoice(c, [&](MusicVirtualChannel* w) {
              if (!voiceIT(w).background) return;
              if (sy == 0) w->control |= kMusicStop;
              if (sy == 1) keyOff(w);
              if (sy == 2) voiceIT(w).fade = true;
            });
          } else if (sy <= 6) {
            voiceIT(v).newNoteAction = static_cast<uint8_t>(sy - 3);
          } else if (sy == 7) {
            voiceIT(v).envelopeFlags &= static_cast<uint8_t>(~1);
          } else if (sy == 8) {
            voiceIT(v).envelopeFlags |= 1;
          }
          break;
        case 8:
          x.pan = 4 * sy;
          if (foreground) {
            v->pan = x.pan;
            v->control |= kMusicPan;
          }
          break;
        case 9:
          if (foreground && (sy == 14 || sy == 15)) {
            voiceIT(v).direction = sy == 14 ? 1 : -1;
            v->control |= kMusicFrequency;
          }
          break;
        case 0xA: x.highOffset = static_cast<uint8_t>(sy); break;
        case 0xB: patternLoop(c, sy); break;
        case 0xE: mRowDelay = sy * mSpeed; break;
        default: break;
      }
      break;
    }
    case 20:  // T tempo
      if (tick0 && p >= 0x20) {
        setBPM(p);
      } else if (p < 0x20) {
        if (hi == 0) setBPM(mTempo - lo);
        if (hi == 1) setBPM(mTempo + lo);
      }
      break;
    case 22:  // V global volume
      if (tick0) mGlobalVolume = p > 128 ? 128 : p;
      break;
    case 23:  // W global volume slide
      if (p) mGlobalSlideMemory = p;
      mGlobalVolume = slideValue(mGlobalVolume, mGlobalSlideMemory, tick0, 128);
      break;
    case 24:  // X pan
      if (tick0) {
        x.pan = p / 4;
        if (foreground) {
          v->pan = x.pan;
          v->control |= kMusicPan;
        }
      }
      break;
    case 25:  // Y panbrello
      if (tick0) {
        if (hi) x.panbrelloSpeed = static_cast<uint8_t>(hi);
        if (lo) x.panbrelloDepth = static_cast<uint8_t>(lo);
      }
      panbrello(c);
      break;
    default:  // P, Z and the empty effect do nothing
      break;
  }
}

}  // namespace AUDX
