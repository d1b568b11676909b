// The land of a new city: a seeded height field (midpoint subdivision over a
// 5 by 5 control grid), a water level for a wanted share of water, lowered
// shores, an optional river, salt water along the shores and scattered
// forests. The maps are computed on a thread of the generator's own; the
// result is written into the terrain layer (and through it the flora and
// pollution layers) on the main thread, by the poll that sees the work done.
#pragma once

#include <cstdint>

#include "game/core/Tarnwick.h"
#include "game/occupant/CellMap.h"
#include "math/RandomState.h"
#include "platform/object/objNode.h"
#include "platform/reflect/CustomValueType.h"
#include "platform_linux/Mutex.h"
#include "platform_linux/Thread.h"

namespace Tarnwick {

class goTerrainLayer;

class TerrainGenerator : public objNode {
  HX_CLASS(TerrainGenerator)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Which map edges are shore, lake, river and mountain (flag set "e_WaterStructure").
  enum e_WaterStructure : uint32_t {
    kFlagShoreNW = 1,     // the z = 0 edge
    kFlagShoreSW = 2,     // the far x edge
    kFlagShoreSE = 4,     // the far z edge
    kFlagShoreNE = 8,     // the x = 0 edge
    kFlagRiverSWNE = 16,  // a river from the x = 0 edge to the far x edge
    kFlagRiverSENW = 32,  // a river from the z = 0 edge to the far z edge
    kFlagLake = 64,       // a low centre control point
    kFlagMountain = 128,  // a high centre control point
    kDefaultWaterStructure = kFlagRiverSENW | kFlagShoreSE,
  };
  static const cvtFlags cvt_e_WaterStructure;

  // The generator's own random state, seeded at every generation.
  static RandomState s_dirtRandom;

  typedef CellMap<MEM_OBJECT, uint8_t> ByteMap;
  typedef CellMap<MEM_OBJECT, bool> BoolMap;

  TerrainGenerator();
  // Waits for a thread that is still running.
  ~TerrainGenerator() override;

  // Starts generating for the city of the nearest terrain layer above (the
  // cell counts are read here, on the calling thread). False when there is
  // no such city or the thread cannot be created: the generator is then
  // finished and failed, so that the poll reports the failure.
  bool startThread();
  // Under the mutex: copies the failed flag out and answers whether the work
  // is done. Called on the main thread: the first poll that sees the maps
  // computed empties the city and writes them into the terrain layer
  // (the city is never touched from the worker thread).
  bool isThreadReady(bool& failed);

  // Releases the four maps, then the node.
  void destroy() override;

  // Vertex-sized maps of cellCountX + 1 by cellCountZ + 1, all 0 (an existing
  // set is released first, with a log line). True when all four exist.
  bool _init(uint32_t cellCountX, uint32_t cellCountZ);
  // The whole map from the seed and the settings (see the .cpp for the
  // steps and their draw order). False without maps.
  bool _generateRandom(uint32_t seed, uint8_t mountainLevel, uint8_t waterLevel, uint8_t floraLevel,
                       uint32_t structure);
  // Writes the maps into the terrain layer above (notifications off): the
  // sea level, the vertex heights (land capped at W + 2), water and salt,
  // flora levels and the light. False without a terrain layer or maps.
  bool _reflectMap();

  // _init and _generateRandom from the registered settings: what the thread
  // runs, callable directly by tools and tests.
  bool Generate(uint32_t cellCountX, uint32_t cellCountZ, uint32_t seed);

  // A fixed seed for the next threaded generation (otherwise the clock's).
  void SetSeed(uint32_t seed) { m_seed = seed; m_hasSeed = true; }

  uint32_t VertexCountX() const { return m_vertexCountX; }
  uint32_t VertexCountZ() const { return m_vertexCountZ; }
  uint8_t GetWaterLevel() const { return m_waterLevel; }
  const ByteMap& DirtMap() const { return m_dirt; }
  const ByteMap& WaterMap() const { return m_water; }
  const ByteMap& FloraMap() const { return m_flora; }
  const BoolMap& SaltMap() const { return m_salt; }

  // Registered settings (public for the registration).
  int32_t m_mountainLevel;  // "MountainLevel"
  int32_t m_waterLevelSetting;  // "WaterLevel"
  int32_t m_floraLevel;     // "FloraLevel"
  uint32_t m_waterStructure;  // "WaterStructure"

  // The steps of _generateRandom.
  void _fixShores(uint32_t structure);
  void _createRivers(uint32_t structure, uint8_t waterLevel);
  void _findSaltWater(uint32_t structure, uint8_t waterLevel);
  void _createFlora(uint8_t floraLevel);
  void _altitudeSubdivision_r(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, int32_t amplitude, int32_t depth);

private:
  static int __s_threadCb(void* generator);
  // The worker: the maps from the settings; sets done and failed.
  bool _doThreadWork();
  // Main thread: the city emptied and the maps written.
  bool _apply();
  void _finish(bool failed);
  void _releaseMaps();

  uint32_t m_vertexCountX;
  uint32_t m_vertexCountZ;
  uint8_t m_waterLevel;  // W
  ByteMap m_dirt;
  ByteMap m_water;
  ByteMap m_flora;
  BoolMap m_salt;
  uint8_t m_done;
  uint8_t m_failed;
  bool m_applyPending;  // computed on the worker, not yet written
  uint32_t m_cellCountX;
  uint32_t m_cellCountZ;
  uint32_t m_seed;
  bool m_hasSeed;
  Thread m_thread;
  Mutex m_mutex;
};

}  // namespace Tarnwick
