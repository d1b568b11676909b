// Shore waves: tracing the shores of the terrain map, cutting them into
// waves, and the two-channel animation.
#include "game/view/tarnwick_geomwaves.h"

#include <cmath>
#include <cstring>
#include <deque>

#include "game/shell/tarnwick_game.h"
#include "game/view/tarnwick_terrainmap.h"
#include "gfx/asset/gfxAssetBufferVertex.h"
#include "platform/file/File.h"
#include "platform_linux/iPhoneRandomSeed.h"

namespace Tarnwick {

// Turns the shore tiles of a terrain map into waves and animates them. refresh marks the wet tiles
// beside dry ones, has ShoreTracer order them into lines, and cuts the lines with makeWave into
// waves that share sets. From then on update calls animate, which moves the two channels of a set,
// writes the vertices anew through buildVertexBuffer and changes phases after that. During a
// rebuild m_sets may be longer than m_used; the sets past it are spares.
HX_CLASS_IMPL_EX(geomWaves, "geomWaves", &Tarnwick::s_typeInfo, &enGeometryList::s_typeInfo, HX_ALLOC, 0) {}

namespace {
const int kXIncrement[9] = {0, -1, -1, -1, 0, 1, 1, 1, 0};
const int kZIncrement[9] = {-1, -1, 0, 1, 1, 1, 0, -1, 0};
constexpr int kVertexSize = 20;

// Equality counts as wet on purpose: TerrainMap::updateTile raises a shore tile's land to its
// surface, so a flooded vertex ends with land equal to water. Only the tile's first vertex is
// looked at.
bool isWet(const TerrainTile_Core* t) { return t->water[0] >= t->land[0]; }

float uniform(RandomState& random) { return (float)((double)mt_rand(random) * 0x1p-32); }

// A shore of marked tiles, traced from one of them both ways.
class ShoreTracer {
public:
  explicit ShoreTracer(TerrainMap& map) : m_map(map) {}

  TerrainTile_Extra* at(int r, int c) const { return m_map.getExtraTile(r, c); }

  // The start is marked as traced before either walk, so neither adds it again. One walk fills the
  // front and the other the back, which leaves one line in shore order. The start must be a tile
  // of the map.
  void trace(int r, int c, std::deque<Vec2i>& out) {
    out.clear();
    out.push_back(Vec2i{c, r});
    at(r, c)->flags |= TerrainTile_Extra::kTraced;
    walk(r, c, out, false);
    walk(r, c, out, true);
  }

private:
  // Walks from (r, c): left puts tiles at the front searching directions
  // downward, right at the back searching upward.
  void walk(int r, int c, std::deque<Vec2i>& out, bool right) {
    // The turn has to begin at open water, wet but not shore. Without such a neighbour nothing is
    // added: a pond of one tile gives a line of one entry.
    int start = -1;
    for (int i = 0; i < 8; ++i) {
      const int k = right ? i : 7 - i;
      const TerrainTile_Extra* n = at(r + kZIncrement[k], c + kXIncrement[k]);
      if (n && isWet(n) && !(n->flags & TerrainTile_Extra::kShoreTile)) {
        start = k;
        break;
      }
    }
    if (start < 0) return;
    int from = start;
    for (;;) {
      bool moved = false;
      for (int step = 1; step < 8; ++step) {
        const int k = right ? (from + step) & 7 : (from - step + 8) & 7;
        TerrainTile_Extra* n = at(r + kZIncrement[k], c + kXIncrement[k]);
        if (!n) continue;
        const bool marked = (n->flags & TerrainTile_Extra::kShoreTile) != 0;
        if (marked && !(n->flags & TerrainTile_Extra::kTraced)) {
          n->flags |= TerrainTile_Extra::kTraced;
          r += kZIncrement[k];
          c += kXIncrement[k];
          if (right) out.push_back(Vec2i{c, r});
          else out.push_front(Vec2i{c, r});
          // Direction back to the tile just left: after a move by 6 (x + 1) it is 2 (x - 1). The
          // next turn starts beside it.
          from = (k + 4) & 7;
          moved = true;
          break;
        }
        if (!marked && !isWet(n)) return;
      }
      if (!moved) return;
    }
  }

  TerrainMap& m_map;
};

// One wave from shore entries a and b; false when it would turn more than
// 45 degrees from the last wave.
bool makeWave(TerrainMap& map, geomWaves& waves, const std::deque<Vec2i>& shore, int a, int b) {
  const Vec2i A = shore[(size_t)a], B = shore[(size_t)b];
  const float mc = (A.x + B.x) * 0.5f, mr = (A.y + B.y) * 0.5f;
  // Both ends move out from the midpoint, so waves that follow each other overlap: columns 0 and 3
  // become -0.45 and 3.45.
  const float ac = mc + 1.3f * (A.x - mc), ar = mr + 1.3f * (A.y - mr);
  const float bc = mc + 1.3f * (B.x - mc), br = mr + 1.3f * (B.y - mr);
  float ec = bc - ac, er = br - ar;
  const float len = std::sqrt(ec * ec + er * er);
  if (len > 0.0f) {
    ec /= len;
    er /= len;
  } else {
    ec = er = 0.0f;
  }
  // A quarter turn of the unit vector from A to B: sine -1 and cosine 0 give (-er, ec). A wave
  // running along the columns, (1, 0), is thus set off by one row, (0, 1).
  const float theta = -1.5707964f;
  const float s = std::sin(theta), co = std::cos(theta);
  const float oc = er * s + ec * co, orow = er * co - ec * s;
  const TerrainTile_Core* ta = map.getTile(A.y, A.x);
  const TerrainTile_Core* tb = map.getTile(B.y, B.x);
  geomWaves::WaveData w{};
  Vec2f pa, pb, pa0;
  Game::getVertexCoordinate(ac + oc, ar + orow, (float)ta->altitude, pa);
  Game::getVertexCoordinate(bc + oc, br + orow, (float)tb->altitude, pb);
  Game::getVertexCoordinate(ac, ar, (float)ta->altitude, pa0);
  w.a[0] = pa.x;
  w.a[1] = pa.y;
  w.b[0] = pb.x;
  w.b[1] = pb.y;
  float dx = pa0.x - pa.x, dy = pa0.y - pa.y;
  const float dl = std::sqrt(dx * dx + dy * dy);
  if (dl > 0.0f) {
    dx /= dl;
    dy /= dl;
  } else {
    dx = dy = 0.0f;
  }
  w.direction[0] = dx;
  w.direction[1] = dy;
  if (const geomWaves::WaveData* last = waves.getLastWave()) {
    float dot = last->direction[0] * dx + last->direction[1] * dy;
    // Rounding can take the dot product of two unit vectors just past 1, where acos gives NaN. The
    // comparison below would then be false and the angle limit would not apply.
    dot = dot > 1.0f ? 1.0f : dot < -1.0f ? -1.0f : dot;
    if (std::fabs(std::acos(dot) * 57.29578f) > 45.0f) return false;
  }
  waves.addWave(w);
  return true;
}
}  // namespace

geomWaves::geomWaves()
    : m_write(nullptr), m_written(0), m_drawable(0), m_used(0), m_colour(0xFFFFFFFFu), m_last{}, m_hasLast(false),
      m_spriteTried(false) {
  mt_srand(iphone_randomSeed(), m_random);
}

geomWaves::~geomWaves() {
  for (WaveSet* s : m_sets) delete s;
}

bool geomWaves::lockBuffer() {
  if (!enGeometryList::lockBuffer()) return false;
  m_write = static_cast<uint8_t*>(m_lockedData);
  m_written = 0;
  return true;
}

bool geomWaves::unlockBuffer() {
  m_drawable = m_written;
  m_write = nullptr;
  m_written = 0;
  enGeometryList::unlockBuffer();
  return m_drawable != 0;
}

gfxAsset::Info* geomWaves::_createAssetInfo(unsigned long count) {
  auto* info = new gfxAssetBufferVertex::Info();
  if (!info->setElemCount(3)) {
    delete info;
    return nullptr;
  }
  // The three elements take 8 + 4 + 8 = 20 bytes, which must stay equal to kVertexSize and to the
  // offsets copied in _setWaveVertices.
  info->setElement(0, gfx::ELEM_FLOAT2, gfx::USAGE_POSITION, 0);
  info->setElement(1, gfx::ELEM_COLOR, gfx::USAGE_COLOR, 0);
  info->setElement(2, gfx::ELEM_FLOAT2, gfx::USAGE_TEXCOORD, 0);
  info->setCount(count);
  info->m_clientMemory = true;
  return info;
}

void geomWaves::appendSet() {
  if (m_used < (int)m_sets.size()) {
    ++m_used;
    return;
  }
  m_sets.push_back(new WaveSet());
  ++m_used;
}

void geomWaves::addWave(WaveData& wave) {
  if (m_used == 0) return;
  wave.colour = m_colour;
  m_sets[(size_t)m_used - 1]->waves.push_back(wave);
  m_last = wave;
  m_hasLast = true;
}

void geomWaves::resetWaves() {
  for (WaveSet* s : m_sets) {
    s->waves.clear();
    // A zero duration makes animate start the channel's time afresh. The phase is kept, so a set
    // reused by appendSet goes on from the phase it had reached.
    s->channel[0].duration = 0.0f;
    s->channel[1].duration = 0.0f;
  }
  m_used = 0;
  m_hasLast = false;
}

void geomWaves::trimSets() {
  while ((int)m_sets.size() > m_used) {
    delete m_sets.back();
    m_sets.pop_back();
  }
}

int geomWaves::getWaveCount() const {
  int n = 0;
  for (int i = 0; i < m_used; ++i) n += (int)m_sets[(size_t)i]->waves.size();
  return n;
}

bool geomWaves::refresh(TerrainMap& map) {
  resetWaves();
  const int rows = map.getRowCount(), cols = map.getColumnCount();
  if (!map.isDetailed()) {
    trimSets();
    return true;
  }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) map.getExtraTile(r, c)->flags = 0;
  static const int kNear[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      TerrainTile_Extra* t = map.getExtraTile(r, c);
      if (!isWet(t)) continue;
      for (const auto& d : kNear) {
        const TerrainTile_Core* n = map.getTile(r + d[0], c + d[1]);
        if (n && !isWet(n)) {
          t->flags |= TerrainTile_Extra::kShoreTile;
          break;
        }
      }
    }
  ShoreTracer tracer(map);
  std::deque<Vec2i> shore;
  // An empty last set is filled by whatever comes next instead of opening another. With no set in
  // use the answer is true, so that the first one gets opened.
  auto lastHoldsWaves = [&]() { return m_used == 0 || !m_sets[(size_t)m_used - 1]->waves.empty(); };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const TerrainTile_Extra* t = map.getExtraTile(r, c);
      if (!(t->flags & TerrainTile_Extra::kShoreTile) || (t->flags & TerrainTile_Extra::kTraced)) continue;
      tracer.trace(r, c, shore);
      if (!shore.empty() && lastHoldsWaves()) appendSet();
      if (shore.size() <= 3) continue;
      // m and d are the entries at the two ends of a wave. Ten entries with no wave refused give
      // 0-3, 3-6 and 6-9, and the third opens a new set.
      int m = 0, d = 3, k = 0;
      while (d < (int)shore.size()) {
        if (makeWave(map, *this, shore, m, d)) {
          if (++k == 3) {
            if (lastHoldsWaves()) appendSet();
            k = 0;
          }
          m = d;
          d += 3;
        } else {
          // A refused wave shifts both ends by two, 3-6 to 5-8, leaving a gap at the corner.
          // Forgetting the last wave lets the next one take any direction.
          m += 2;
          d += 2;
          forgetLastWave();
          if (lastHoldsWaves()) appendSet();
        }
      }
    }
  trimSets();
  buildVertexBuffer();
  return true;
}

void geomWaves::buildVertexBuffer() {
  const int waves = getWaveCount();
  clearCommandQueue();
  if (waves == 0) {
    m_drawable = 0;
    return;
  }
  if (!m_spriteTried) {
    m_spriteTried = true;
    setupSprite(File::registerFilename(kWaveSprite, true), -1, nullptr);
  }
  // The buffer is set up again only when the number of waves changes; 5 waves need 60 vertices. On
  // failure the queue, already cleared, draws nothing.
  if ((int)getVertexCount() != waves * kVerticesPerWave && !setupBuffer((unsigned long)waves * kVerticesPerWave))
    return;
  if (!lockBuffer()) return;
  for (int i = 0; i < m_used; ++i)
    for (const WaveData& w : m_sets[(size_t)i]->waves) _setWaveVertices(&w, m_sets[(size_t)i]);
  unlockBuffer();
  if (m_drawable) submitCommand(gfx::PRIM_TRIANGLE_LIST, 0, m_drawable);
}

// Writes a quad of six vertices per channel, 12 in all, whatever the phase. In a pause s and alpha
// are both 0, so the quad has no area but still fills its place and the count matches the buffer.
void geomWaves::_setWaveVertices(const WaveData* w, const WaveSet* set) {
  for (const Channel& ch : set->channel) {
    const float t = ch.time > 0.0f ? ch.time : 0.0f, T = ch.duration;
    float s = 0.0f, alpha = 0.0f;
    if (T != 0.0f) {
      if (ch.phase == kRunUp) {
        // Opacity climbs for three quarters of the run-up and then holds: with T = 3, t = 2.25
        // gives 0.8 * 0.375 * 255 = 76.5, stored as 76. The fade begins at that level and at s =
        // 6, where the run-up ends, so nothing jumps between them.
        const float h = t / (0.75f * T);
        const float level = h > 1.0f ? 0.8f : 0.8f * h;
        alpha = level * 0.375f * 255.0f;
        s = 2.0f + 4.0f * t / T;
      } else if (ch.phase == kFade) {
        alpha = (0.8f * (T - t) / T) * 0.375f * 255.0f;
        s = 6.0f;
      }
    }
    const uint32_t colour = (w->colour & 0x00FFFFFFu) | (uint32_t)(uint8_t)alpha << 24;
    const float ax = w->a[0] + s * w->direction[0], ay = w->a[1] + s * w->direction[1];
    const float bx = w->b[0] + s * w->direction[0], by = w->b[1] + s * w->direction[1];
    const float v[6][4] = {{ax, ay, 0, 0}, {bx, by, 1, 0}, {w->a[0], w->a[1], 0, 1},
                           {w->a[0], w->a[1], 0, 1}, {bx, by, 1, 0}, {w->b[0], w->b[1], 1, 1}};
    for (const auto& q : v) {
      if (!m_write || m_written >= (uint32_t)getVertexCount()) return;
      uint8_t* p = m_write + (size_t)m_written * kVertexSize;
      std::memcpy(p, &q[0], 8);
      std::memcpy(p + 8, &colour, 4);
      std::memcpy(p + 12, &q[2], 8);
      ++m_written;
    }
  }
}

namespace {
float phaseDuration(int32_t phase, RandomState& random) {
  const float r = uniform(random);
  return phase == geomWaves::kRunUp ? 3.0f : phase == geomWaves::kFade ? 0.75f + 0.25f * r : r;
}
}  // namespace

void geomWaves::animate(float dt) {
  for (int i = 0; i < m_used; ++i) {
    WaveSet* set = m_sets[(size_t)i];
    Channel& one = set->channel[0];
    Channel& two = set->channel[1];
    one.finished = false;
    if (one.duration == 0.0f) {
      one.time = 0.0f;
      one.duration = phaseDuration(one.phase, m_random);
    }
    two.finished = false;
    if (two.duration == 0.0f) {
      // When both channels begin a run-up together, the second waits for the first: its time
      // starts at -3 and reaches 0 as the first ends. Until then _setWaveVertices clamps it to 0,
      // which gives alpha 0.
      if (two.phase == kRunUp && one.phase == kRunUp && one.time <= 0.0f) {
        two.time = -one.duration;
        two.duration = 3.0f;
      } else {
        two.time = 0.0f;
        two.duration = phaseDuration(two.phase, m_random);
      }
    }
    for (Channel* ch : {&one, &two}) {
      ch->time += dt;
      if (ch->time > ch->duration) {
        ch->time = ch->duration;
        ch->finished = true;
      }
    }
  }
  // The vertices are written before finished channels change phase. With the duration already set
  // to 0 they would come out transparent, and a wave would blink off at the end of its run-up.
  buildVertexBuffer();
  for (int i = 0; i < m_used; ++i)
    for (Channel& ch : m_sets[(size_t)i]->channel)
      if (ch.finished) {
        ch.duration = 0.0f;
        ch.phase = (ch.phase + 1) % 3;
      }
}

bool geomWaves::update(const DeltaTime& dt) {
  animate(dt.step);
  return enGeometryList::update(dt);
}

}  // namespace Tarnwick
