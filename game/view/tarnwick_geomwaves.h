// Shore waves: the geometry list of the small translucent waves that run up
// every shore in detailed mode. The terrain map finds the shores and makes the
// waves; the list keeps them in sets that animate together (two channels of
// run-up, fade and pause each), and rewrites its vertices every frame. The
// animation draws from the list's own random stream, seeded with the seed of
// clock-seeded randomness (the program's --seed when given): drawing never
// moves the simulation's shared random state, and a seed replays the waves.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/enGeometryList.h"
#include "game/core/Tarnwick.h"
#include "math/RandomState.h"

namespace Tarnwick {

class TerrainMap;

class geomWaves : public enGeometryList {
  HX_CLASS(geomWaves)
public:
  static constexpr const char* kWaveSprite = "data/game/terrain/wave.spr";
  static constexpr int kVerticesPerWave = 12;
  enum e_Phase : int32_t { kPause = 0, kRunUp = 1, kFade = 2 };

  struct WaveData {
    float a[2];
    float b[2];
    float direction[2];
    uint32_t colour;
  };
  struct Channel {
    float time = 0.0f;
    float duration = 0.0f;
    int32_t phase = kRunUp;
    bool finished = false;
  };
  struct WaveSet {
    std::vector<WaveData> waves;
    Channel channel[2];
  };

  geomWaves();
  ~geomWaves() override;

  bool lockBuffer() override;
  bool unlockBuffer() override;
  gfxAsset::Info* _createAssetInfo(unsigned long count) override;
  bool update(const DeltaTime& dt) override;

  // Rebuilds every wave from the map's tiles; true.
  bool refresh(TerrainMap& map);

  // Appends a set, or takes back the next one emptied by the last reset.
  void appendSet();
  // To the last set, when there is one.
  void addWave(WaveData& wave);
  // Empties every set (their channels restart) and forgets the last wave.
  void resetWaves();
  // Drops the sets that the last rebuild did not use again.
  void trimSets();
  void buildVertexBuffer();
  void _setWaveVertices(const WaveData* wave, const WaveSet* set);
  // Advances the animation of every set by dt seconds.
  void animate(float dt);

  int getSetCount() const { return m_used; }
  const WaveSet* getSet(int i) const { return (i >= 0 && i < m_used) ? m_sets[(size_t)i] : nullptr; }
  int getWaveCount() const;
  const WaveData* getLastWave() const { return m_hasLast ? &m_last : nullptr; }
  void forgetLastWave() { m_hasLast = false; }
  uint32_t getDrawableCount() const { return m_drawable; }

private:
  uint8_t* m_write;
  uint32_t m_written;
  uint32_t m_drawable;
  std::vector<WaveSet*> m_sets;
  int m_used;  // sets in use since the last reset
  uint32_t m_colour;
  WaveData m_last;
  bool m_hasLast;
  bool m_spriteTried;
  RandomState m_random;  // the animation's own stream
};

}  // namespace Tarnwick
