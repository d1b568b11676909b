// The terrain map's mesh builders: terrain and water strips, grid lines, cell
// and data colour cells and the map-edge skirts, chunk by chunk.
#include <climits>

#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_game.h"
#include "game/view/tarnwick_geomterrain.h"
#include "game/view/tarnwick_geomwaves.h"
#include "game/view/tarnwick_terrainmap.h"
#include "math/RGBAf.h"

namespace Tarnwick {

namespace {

uint32_t packScaledAlpha(const RGBAf& c, float alphaScale) {
  return (uint32_t)(uint8_t)(c.r * 255.0f) | (uint32_t)(uint8_t)(c.g * 255.0f) << 8 |
         (uint32_t)(uint8_t)(c.b * 255.0f) << 16 | (uint32_t)(uint8_t)(c.a * alphaScale * 255.0f) << 24;
}

// The water colour of a vertex: the surface colour with an alpha that grows
// with the depth; nothing where the ground is above the water.
uint32_t waterVertexColour(const TerrainTile_Core* t, int v) {
  if (t->land[v] > t->water[v]) return 0;
  const uint32_t d = (uint8_t)(t->water[v] - t->land[v]);
  // Level water starts at half opacity and saturates quickly: depth 0 gives 128, depth 11 gives
  // 249, and depth 12 would give 272 and is capped at 255, so the alpha cannot spill out of its
  // byte.
  const uint32_t a = d * d + 128 < 255 ? d * d + 128 : 255;
  return (t->colour[v] & 0x00FFFFFFu) | a << 24;
}
}  // namespace

uint32_t TerrainMap::gridCapacity(const Recti& r) {
  // Row lines: at most four vertices a cell and two a row; column lines two a
  // cell of the column.
  const int w = r.x1 - r.x0, h = r.y1 - r.y0;
  // A row line takes 4w + 2 vertices and the w column lines take 2h each, so h rows need h(4w + 2)
  // + 2wh. A 16 by 16 chunk needs 16 * 98 = 1568. Any change to what _buildGrid emits must be
  // matched here.
  return (uint32_t)(h * (6 * w + 2));
}

bool TerrainMap::_chunkTouches(const Recti& chunk, const Recti& dirty) const {
  // Touching ends count as overlap: a chunk ending at 16 is rebuilt for a dirty rectangle starting
  // at 16. The builders read the vertex column at x1, which the next chunk shares, so a strict
  // comparison would leave old positions along the seam.
  return chunk.x0 <= dirty.x1 && dirty.x0 <= chunk.x1 && chunk.y0 <= dirty.y1 && dirty.y0 <= chunk.y1;
}

bool TerrainMap::_finishList(geomTerrain* list) {
  // The overrun state is taken while the buffer is still locked, and the unlock follows on either
  // outcome, so a build that did not fit leaves no lock behind.
  const bool fits = !list->isOverrun();
  list->unlockBuffer();
  return fits;
}

// ---------------------------------------------------------------------------
// Terrain and water strips

void TerrainMap::_buildStrips(geomTerrain* list, const Recti& ch, bool water) {
  // Two neighbouring columns are interchangeable in a strip when both their vertices agree in
  // height and colour. Detailed ground and water compare the land heights, the simple ground its
  // altitudes.
  auto key = [&](const TerrainTile_Core* a, const TerrainTile_Core* b) {
    const bool altitudes = (m_detailed || water) ? (a->land[0] == b->land[0] && a->land[1] == b->land[1])
                                                 : (a->altitude == b->altitude && a->altitude1 == b->altitude1);
    return altitudes && a->colour[0] == b->colour[0] && a->colour[1] == b->colour[1];
  };
  auto emitVertex = [&](const TerrainTile_Core* t, int c, int r, int v) {
    const float* pos = t->position[v];
    uint32_t colour = t->colour[v];
    if (water) {
      colour = waterVertexColour(t, v);
    } else if (m_detailed) {
      // The downcast relies on a detailed map holding extra tiles throughout, the same rule
      // getExtraTile uses. Water keeps the core position, since the land position describes the
      // ground below it.
      const auto* e = static_cast<const TerrainTile_Extra*>(t);
      pos = e->landPosition[v];
      colour = e->landColour[v];
    }
    list->setCurrentVertex(Vec2i{c, r + v}, Vec2f{pos[0], pos[1]}, colour);
  };
  auto emitTile = [&](int r, int c) {
    const TerrainTile_Core* t = m_grid[r][c];
    emitVertex(t, c, r, 0);
    emitVertex(t, c, r, 1);
  };
  int lastR = -1, lastC = -1;
  for (int r = ch.y0; r < ch.y1; ++r) {
    // Rows are joined into one strip by repeating the last vertex of the old row and the first of
    // the new one, which makes triangles without area. With these two, a row takes at most 2(w +
    // 1) + 2 vertices, which is what terrainCapacity allows. Adding an even number also keeps the
    // winding order.
    if (lastR >= 0) {
      emitVertex(m_grid[lastR][lastC], lastC, lastR, 1);
      emitVertex(m_grid[r][ch.x0], ch.x0, r, 0);
    }
    emitTile(r, ch.x0);
    lastR = r;
    lastC = ch.x0;
    bool held = false;
    for (int c = ch.x0 + 1; c <= ch.x1; ++c) {
      // Columns equal to their left neighbour are held back. For columns A A A B the strip gets
      // column 0, then at column 3 the held column 2 and column 3 itself; column 1 is dropped.
      if (key(m_grid[r][c], m_grid[r][c - 1])) {
        held = true;
        continue;
      }
      // The last column of a run must be written before the differing one, or the slope or colour
      // blend would stretch across the whole flat run.
      if (held) emitTile(r, c - 1);
      emitTile(r, c);
      lastC = c;
      held = false;
    }
    // A run still open at the end of the row is closed at x1, so that the strip reaches the
    // chunk's right edge.
    if (held) {
      emitTile(r, ch.x1);
      lastC = ch.x1;
    }
  }
}

// ---------------------------------------------------------------------------
// Grid lines

void TerrainMap::_buildGrid(geomTerrain* list, const Recti& ch) {
  auto emit = [&](const TerrainTile_Core* t, int c, int r, int v) {
    list->setCurrentVertex(Vec2i{c, r + v}, Vec2f{t->position[v][0], t->position[v][1]}, t->gridColour[v]);
  };
  // Row lines are vertex pairs for a line list. Altitudes 5 5 7 7 give column 0, column 1 twice,
  // column 2 twice and column 3: the segments 0-1, 1-2 and 2-3. The line at y1 is not drawn here,
  // so adjoining chunks do not draw it twice.
  for (int r = ch.y0; r < ch.y1; ++r) {
    emit(m_grid[r][ch.x0], ch.x0, r, 0);
    for (int c = ch.x0 + 1; c <= ch.x1; ++c) {
      const TerrainTile_Core* p = m_grid[r][c - 1];
      const TerrainTile_Core* t = m_grid[r][c];
      if (t->altitude == p->altitude) continue;
      emit(p, c - 1, r, 0);
      emit(p, c - 1, r, 0);
      emit(t, c, r, 0);
      emit(t, c, r, 0);
    }
    emit(m_grid[r][ch.x1], ch.x1, r, 0);
  }
  // Column x1 is left out for the same reason as the row line at y1.
  for (int c = ch.x0; c < ch.x1; ++c) {
    emit(m_grid[ch.y0][c], c, ch.y0, 0);
    for (int r = ch.y0 + 1; r < ch.y1; ++r) {
      const TerrainTile_Core* t = m_grid[r][c];
      const TerrainTile_Core* above = m_grid[r - 1][c];
      // The point is dropped when it is level with the points above and below it. Otherwise it is
      // written twice, ending one segment and starting the next; an even slope therefore keeps its
      // points.
      if (t->altitude == t->altitude1 && t->altitude == above->altitude) continue;
      emit(t, c, r, 0);
      emit(t, c, r, 0);
    }
    emit(m_grid[ch.y1 - 1][c], c, ch.y1 - 1, 1);
  }
}

// ---------------------------------------------------------------------------
// Cell and data colours

// The chunk's rectangle is read as simulation cells (the frame of the codes
// and of their dirty rectangles) and drawn at the render cells showing them.
// A run of cells of one colour in a render row whose vertex columns stand at
// one height is one quad: the same area as its cells' quads, fewer vertices.
void TerrainMap::_buildColors(geomTerrain* list, const Recti& ch, bool data) {
  const goTerrainLayer* layer = m_layer.get();
  const goCity* city = layer ? layer->GetCity() : nullptr;
  if (data && !m_dataShown) return;
  Recti rr = ch;
  simRectToRender(rr);
  // The packed colour of render cell (c, r); false where it shows none.
  auto colourOf = [&](int c, int r, uint32_t& packed) {
    int x, z;
    renderCellToSim(c, r, x, z);
    // The one grid is read in two frames: codes are found by simulation cell, while the positions
    // below come from the render cell. Under a rotation these are usually different tiles, so the
    // indices must not be mixed.
    const TerrainTile_Core* codes = getTile(z, x);
    if (!codes) return false;
    // For cell colours mark1 wins over value, and 0xFFFF means no code: mark1 0xFFFF with value 7
    // shows 7. A cell with neither is left out of the mesh.
    const uint16_t code = data ? codes->mark2 : codes->mark1 != 0xFFFF ? codes->mark1 : codes->value;
    if (code == 0xFFFF) return false;
    RGBAf colour{0.0f, 0.0f, 0.0f, 0.0f};
    if (city) city->getColorFromPalette(data ? m_dataPalette : 0, code, 0, colour);
    packed = packScaledAlpha(colour, data ? 0.75f : 0.9f);
    return true;
  };
  auto level = [](const TerrainTile_Core* a, const TerrainTile_Core* b) {
    return a->altitude == b->altitude && a->altitude1 == b->altitude1;
  };
  for (int r = rr.y0; r < rr.y1; ++r)
    for (int c = rr.x0; c < rr.x1;) {
      uint32_t packed = 0;
      if (!colourOf(c, r, packed)) {
        ++c;
        continue;
      }
      const TerrainTile_Core* a = m_grid[r][c];
      int e = c + 1;  // the run is cells c..e - 1
      // Cell e lies between vertex columns e and e + 1, so both must be level with the start. The
      // bound is tested first because it keeps e + 1 within the rectangle's last vertex column. If
      // cells 2 to 4 share a colour and columns 2 to 5 are level, e stops at 5 and one quad of 6
      // vertices replaces 18.
      for (uint32_t next = 0; e < rr.x1 && level(m_grid[r][e], a) && level(m_grid[r][e + 1], a) &&
                              colourOf(e, r, next) && next == packed;)
        ++e;
      const TerrainTile_Core* b = m_grid[r][e];
      // The two triangles are a0 a1 b0 and b0 a1 b1. A single cell needs no level ground, as its
      // quad uses its own four corners.
      const TerrainTile_Core* order[6] = {a, a, b, b, a, b};
      const int vertex[6] = {0, 1, 0, 0, 1, 1};
      for (int i = 0; i < 6; ++i) {
        const TerrainTile_Core* t = order[i];
        list->setCurrentVertex(Vec2i{c, r}, Vec2f{t->position[vertex[i]][0], t->position[vertex[i]][1]}, packed);
      }
      c = e;
    }
}

// ---------------------------------------------------------------------------
// Chunks

bool TerrainMap::_rebuildChunk(geomTerrain* list, bool water) {
  if (!list || !_chunkTouches(list->getCellRect(), m_terrainDirty)) return true;
  if (!list->lockBuffer()) return false;
  _buildStrips(list, list->getCellRect(), water);
  return _finishList(list);
}

bool TerrainMap::_rebuildGridChunk(geomTerrain* list) {
  if (!list || !_chunkTouches(list->getCellRect(), m_terrainDirty)) return true;
  if (!list->lockBuffer()) return false;
  _buildGrid(list, list->getCellRect());
  return _finishList(list);
}

bool TerrainMap::_rebuildColorChunk(geomTerrain* list, bool data) {
  // Both colour rectangles are in simulation cells, and so is the chunk's rectangle when it is
  // read for colours; the terrain rectangle would be in the wrong frame here.
  if (!list || !_chunkTouches(list->getCellRect(), data ? m_dataDirty : m_colorDirty)) return true;
  if (!list->lockBuffer()) return false;
  _buildColors(list, list->getCellRect(), data);
  return _finishList(list);
}

bool TerrainMap::refreshTerrain(geomTerrain** terrain, geomTerrain** water, geomTerrain** grid, int count) {
  for (int i = 0; i < count; ++i) {
    // A failure returns before any dirty state is cleared, so the next call goes through every
    // touched chunk again, including those already rebuilt.
    if (!_rebuildChunk(terrain ? terrain[i] : nullptr, false)) return false;
    if (water && !_rebuildChunk(water[i], true)) return false;
    if (!_rebuildGridChunk(grid ? grid[i] : nullptr)) return false;
  }
  m_terrainDirtyFlag = false;
  m_colorDirtyFlag = true;
  m_dataDirtyFlag = true;
  // The colour cells lie on the terrain: the changed part is rebuilt for
  // both kinds, in their own (simulation) frame.
  Recti sim = m_terrainDirty;
  // An empty rectangle, with its ends before its starts, is not converted or merged. The copy has
  // to be taken before m_terrainDirty is reset below.
  if (sim.x1 >= sim.x0 && sim.y1 >= sim.y0) {
    renderRectToSim(sim);
    _growRect(m_colorDirty, sim.x0, sim.y0, sim.x1, sim.y1);
    _growRect(m_dataDirty, sim.x0, sim.y0, sim.x1, sim.y1);
  }
  m_terrainDirty = Recti::empty();
  return true;
}

bool TerrainMap::refreshColor(geomTerrain** lists, int count) {
  for (int i = 0; i < count; ++i)
    if (!_rebuildColorChunk(lists ? lists[i] : nullptr, false)) return false;
  // Reached when every touched list was rebuilt; an earlier failure keeps the rectangle and the
  // flag for another attempt.
  m_colorDirty = Recti::empty();
  m_colorDirtyFlag = false;
  return true;
}

bool TerrainMap::refreshDataColor(geomTerrain** lists, int count) {
  for (int i = 0; i < count; ++i)
    if (!_rebuildColorChunk(lists ? lists[i] : nullptr, true)) return false;
  m_dataDirty = Recti::empty();
  m_dataDirtyFlag = false;
  return true;
}

bool TerrainMap::refreshWaves(geomWaves* waves) { return waves ? waves->refresh(*this) : true; }

// ---------------------------------------------------------------------------
// Map edges

void TerrainMap::_edgeVertex(int i, const TerrainTile_Core* t, int v, int c, int r) {
  Vec2f p;
  Game::getVertexCoordinate((float)c, (float)r, (float)t->land[v], m_edgeTop[i]);
  Game::getVertexCoordinate((float)c, (float)r, (float)t->water[v], m_edgeWater[i]);
  Game::getVertexCoordinate((float)c, (float)r, 0.0f, p);
  m_edgeBottom[i] = p;
  // Kinds 1 and 2 get a water face. A dry vertex still receives a water coordinate of 0, because
  // it can be the far end of a segment that starts wet.
  m_edgeWet[i] = (t->kind == 1 || t->kind == 2) ? 1 : 0;
  m_edgeWaterUV[i] = Vec2f{0.0f, m_edgeWet[i] ? (float)(uint8_t)(t->water[v] - t->land[v]) / 512.0f : 0.0f};
  m_edgeTopUV[i] = Vec2f{0.0f, 0.5f};
  m_edgeBottomUV[i] = Vec2f{0.0f, (512.0f - (float)t->land[v]) / 512.0f};
}

bool TerrainMap::_buildEdge(geomEdge* edge, bool column) {
  if (!edge) return true;
  const int nx = getCellCountX(), nz = getCellCountZ();
  const Recti& ch = edge->getCellRect();
  int first, count = 0;
  if (column) {
    const int c = ch.x1 < nx ? ch.x1 : nx;
    const int r0 = ch.y0 > 0 ? ch.y0 : 0, r1 = ch.y1 < nz ? ch.y1 : nz;
    first = 0;
    // Each row gives its upper vertex, and the last row adds its lower one after the loop: rows 0
    // to 15 give 17 vertices.
    for (int r = r0; r < r1; ++r) _edgeVertex(first + count++, m_grid[r][c], 0, c, r);
    if (r1 > 0) _edgeVertex(first + count++, m_grid[r1 - 1][c], 1, c, r1);
  } else {
    const int r = (ch.y1 < nz ? ch.y1 : nz - 1);
    const int c0 = ch.x0 > 0 ? ch.x0 : 0, c1 = ch.x1 < nx ? ch.x1 : nx;
    // Row vertices are stored behind the nz + 1 slots a full column can fill, so the work arrays
    // need nz + nx + 2 entries. With 8 by 8 cells the row uses slots 9 to 17.
    first = m_columns > 0 ? nz + 1 : 0;
    for (int c = c0; c <= c1; ++c) _edgeVertex(first + count++, m_grid[r][c], 1, c, r + 1);
  }
  if (!edge->lockBuffer()) return false;
  // Each neighbouring pair of vertices makes one segment, so fewer than two vertices draw nothing.
  for (int k = 0; k + 1 < count; ++k) {
    const int i = first + k, j = i + 1;
    // The segment's first vertex decides whether the water face between water level and ground is
    // drawn. A wet segment takes 12 vertices, a dry one 6.
    if (m_edgeWet[i]) {
      const Vec2f zero{0.0f, 0.0f};
      edge->setCurrentVertex(m_edgeWater[i], zero);
      edge->setCurrentVertex(m_edgeTop[i], m_edgeWaterUV[i]);
      edge->setCurrentVertex(m_edgeWater[j], zero);
      edge->setCurrentVertex(m_edgeWater[j], zero);
      edge->setCurrentVertex(m_edgeTop[i], m_edgeWaterUV[i]);
      edge->setCurrentVertex(m_edgeTop[j], m_edgeWaterUV[j]);
    }
    edge->setCurrentVertex(m_edgeTop[i], m_edgeTopUV[i]);
    edge->setCurrentVertex(m_edgeBottom[i], m_edgeBottomUV[i]);
    edge->setCurrentVertex(m_edgeTop[j], m_edgeTopUV[j]);
    edge->setCurrentVertex(m_edgeTop[j], m_edgeTopUV[j]);
    edge->setCurrentVertex(m_edgeBottom[i], m_edgeBottomUV[i]);
    edge->setCurrentVertex(m_edgeBottom[j], m_edgeBottomUV[j]);
  }
  const bool fits = !edge->isOverrun();
  edge->unlockBuffer();
  return fits;
}

bool TerrainMap::refreshEdges(geomEdge** edges, int count) {
  // The array must alternate: even entries are built as column edges and odd ones as row edges. A
  // null array counts as done.
  for (int i = 0; edges && i < count; i += 2) {
    if (!_buildEdge(edges[i], true)) return false;
    if (i + 1 < count && !_buildEdge(edges[i + 1], false)) return false;
  }
  m_edgesDirty = false;
  return true;
}

// ---------------------------------------------------------------------------
// Display lists

void TerrainMap::updateTerrainDisplayLists(geomTerrain** terrain, geomTerrain** water, geomTerrain** grid, int count,
                                           bool showGrid) {
  m_gridShown = showGrid;
  for (int i = 0; i < count; ++i) {
    geomTerrain* lists[2] = {terrain ? terrain[i] : nullptr, water ? water[i] : nullptr};
    for (geomTerrain* l : lists) {
      if (!l) continue;
      // The queue is cleared even for an empty list, so that commands from an earlier build do not
      // remain. The strip primitive must match the vertex order of _buildStrips.
      l->clearCommandQueue();
      if (l->getDrawableCount()) l->submitAll(gfx::PRIM_TRIANGLE_STRIP);
    }
    if (geomTerrain* g = grid ? grid[i] : nullptr) {
      g->clearCommandQueue();
      // Hiding the grid leaves its queue empty but keeps the vertices, so showing it again needs
      // no rebuild.
      if (showGrid && g->getDrawableCount()) g->submitAll(gfx::PRIM_LINE_LIST);
    }
  }
}

void TerrainMap::updateColorDisplayLists(geomTerrain** lists, int count) {
  for (int i = 0; i < count; ++i) {
    if (!lists || !lists[i]) continue;
    lists[i]->clearCommandQueue();
    if (lists[i]->getDrawableCount()) lists[i]->submitAll(gfx::PRIM_TRIANGLE_LIST);
  }
}

// Both kinds come from _buildColors as separate triangles, so they are submitted in the same way.
void TerrainMap::updateDataColorDisplayLists(geomTerrain** lists, int count) { updateColorDisplayLists(lists, count); }

void TerrainMap::updateEdgeDisplayLists(geomEdge** edges, int count) {
  for (int i = 0; i < count; ++i) {
    if (!edges || !edges[i]) continue;
    edges[i]->clearCommandQueue();
    if (edges[i]->getDrawableCount()) edges[i]->submitCommand(gfx::PRIM_TRIANGLE_LIST, 0, edges[i]->getDrawableCount());
  }
  m_edgesDirty = false;
}

}  // namespace Tarnwick
