// The spectrum: the cosine table's quadrants, a 1 kHz peak, the bound on
// magnitudes, a unit's history, and callers on two threads taking turns.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "audx_dspfft.h"
#include "audx_dspi.h"
#include "audx_systemi.h"

namespace {

using AUDX::DSPFFT;

std::vector<float> sineHistory(unsigned int frames, int channels, float freq, float amplitude) {
  std::vector<float> h(static_cast<size_t>(frames) * channels, 0.0f);
  for (unsigned int n = 0; n < frames; ++n)
    h[static_cast<size_t>(n) * channels] =
        amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * freq * n / 48000.0));
  return h;
}

TEST(AudxFFT, CosineTableQuadrants) {
  DSPFFT& fft = DSPFFT::instance();
  EXPECT_EQ(fft.cosine(0.0f), 1.0f);
  EXPECT_NEAR(fft.cosine(0.25f), -0.0002f, 0.0001f);
  EXPECT_EQ(fft.cosine(0.5f), -1.0f);
  EXPECT_NEAR(fft.cosine(0.125f), std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(fft.cosine(-0.125f), std::sqrt(0.5f), 1e-3f);
}

TEST(AudxFFT, AOneKilohertzSinePeaksAtBin21UnderEveryWindow) {
  std::vector<float> h = sineHistory(2048, 2, 1000.0f, 1.0f);
  std::vector<float> spectrum(512);
  for (int w = 0; w <= 6; ++w) {
    SCOPED_TRACE(w);
    ASSERT_EQ(DSPFFT::instance().getSpectrum(h.data(), 100, 2048, spectrum.data(), 1024, 0, 2,
                                             static_cast<AUDX::AUDX_DSP_FFT_WINDOW>(w)),
              AUDX_OK);
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 21);
    for (float v : spectrum) ASSERT_LE(v, 1.0f);
  }
  // A full-scale square wave would pass 1 without the bound.
  std::vector<float> loud(1024);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i / 8) % 2 ? 1.0f : -1.0f;
  DSPFFT::instance().getSpectrum(loud.data(), 0, 1024, spectrum.data(), 1024, 0, 1, AUDX::AUDX_DSP_FFT_WINDOW_RECT);
  EXPECT_EQ(*std::max_element(spectrum.begin(), spectrum.end()), 1.0f);
  EXPECT_EQ(DSPFFT::instance().getSpectrum(h.data(), 0, 2048, spectrum.data(), 1000, 0, 2,
                                           AUDX::AUDX_DSP_FFT_WINDOW_RECT),
            AUDX_ERR_INVALID_PARAM);
}

// Every size against a direct transform in double precision: a wrong
// butterfly, twiddle or bin order in any stage shows as a bin far off.
TEST(AudxFFT, MagnitudesMatchADirectTransformAtEverySize) {
  for (int points : {2, 4, 8, 64, 1024, 16384}) {
    SCOPED_TRACE(points);
    std::vector<float> h(static_cast<size_t>(points));
    uint32_t seed = 5;
    for (float& v : h) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(seed >> 8) / 16777216.0f * 0.6f - 0.3f;
    }
    h[1] += 0.25f;  // something above the noise in every size
    std::vector<float> spectrum(static_cast<size_t>(points / 2));
    ASSERT_EQ(DSPFFT::instance().getSpectrum(h.data(), 0, static_cast<unsigned int>(points), spectrum.data(), points,
                                             0, 1, AUDX::AUDX_DSP_FFT_WINDOW_RECT),
              AUDX_OK);
    // The direct sums cost points^2: every bin of the small sizes, a spread
    // of bins of the large ones.
    const int step = points <= 1024 ? 1 : 97;
    for (int k = 0; k < points / 2; k += step) {
      double re = 0, im = 0;
      for (int n = 0; n < points; ++n) {
        const double a = 2.0 * 3.14159265358979323846 * k * n / points;
        re += h[static_cast<size_t>(n)] * std::cos(a);
        im -= h[static_cast<size_t>(n)] * std::sin(a);
      }
      const double expected = std::min(1.0, 2.5 * std::sqrt(re * re + im * im) / points);
      ASSERT_NEAR(spectrum[static_cast<size_t>(k)], expected, 2e-4) << "bin " << k;
    }
  }
}

// A history ring read across its end gives what the same frames laid out in
// order give, one channel or several, under every window.
TEST(AudxFFT, ARingReadAcrossItsEndIsTheFramesInOrder) {
  for (int channels : {1, 3}) {
    const std::vector<float> straight = sineHistory(256, channels, 3000.0f, 0.7f);
    // The same frames rotated: frame f of the ring is frame (f + 200) % 256.
    std::vector<float> ring(straight.size());
    for (size_t f = 0; f < 256; ++f)
      for (int c = 0; c < channels; ++c)
        ring[f * channels + c] = straight[((f + 200) % 256) * channels + c];
    for (int w = 0; w <= 5; ++w) {
      SCOPED_TRACE(channels * 10 + w);
      std::vector<float> want(64), got(64);
      const auto window = static_cast<AUDX::AUDX_DSP_FFT_WINDOW>(w);
      ASSERT_EQ(DSPFFT::instance().getSpectrum(straight.data(), 100, 256, want.data(), 128, 0, channels, window),
                AUDX_OK);
      ASSERT_EQ(DSPFFT::instance().getSpectrum(ring.data(), 156, 256, got.data(), 128, 0, channels, window), AUDX_OK);
      EXPECT_EQ(got, want);
    }
  }
}

TEST(AudxFFT, AUnitKeepsItsHistoryRing) {
  AUDX::SystemI sys;
  sys.mDSPBlockSize = 16;
  ASSERT_EQ(sys.initMixer(), AUDX_OK);
  AUDX::DSPFilter unit;
  unit.mSystem = &sys;
  ASSERT_EQ(unit.startBuffering(40), AUDX_OK);
  float* first = nullptr;
  unit.getHistoryBuffer(&first, nullptr, nullptr);
  ASSERT_EQ(unit.startBuffering(40), AUDX_OK);
  float* again = nullptr;
  unsigned int position = 0, length = 0;
  unit.getHistoryBuffer(&again, &position, &length);
  EXPECT_EQ(first, again) << "the same length keeps the history";
  EXPECT_EQ(length, 40u);
  std::vector<float> buf(16 * 2);
  for (unsigned int tick = 1; tick <= 3; ++tick) {
    float* data = nullptr;
    unsigned int len = 16;
    int ch = 0;
    unit.execute(buf.data(), &data, &len, 2, &ch, AUDX_SPEAKERMODE_STEREO, tick);
  }
  unit.getHistoryBuffer(nullptr, &position, nullptr);
  EXPECT_EQ(position, 8u) << "48 frames into a ring of 40";
  unit.release(false);
}

TEST(AudxFFT, TwoThreadsAskingAtOnceEachGetTheirOwnSpectrum) {
  std::vector<float> low = sineHistory(1024, 1, 1000.0f, 0.5f), high = sineHistory(1024, 1, 6000.0f, 0.5f);
  auto run = [](const std::vector<float>* h, long want, bool* ok) {
    std::vector<float> s(512);
    *ok = true;
    for (int i = 0; i < 40; ++i) {
      DSPFFT::instance().getSpectrum(h->data(), 0, 1024, s.data(), 1024, 0, 1, AUDX::AUDX_DSP_FFT_WINDOW_HANNING);
      if (std::max_element(s.begin(), s.end()) - s.begin() != want) *ok = false;
    }
  };
  bool a = false, b = false;
  std::thread t1(run, &low, 21L, &a), t2(run, &high, 128L, &b);
  t1.join();
  t2.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
}

}  // namespace
