// Fixture scene nodes of tw-render nodes: registration and how each turns
// its data into items, vertices or cells.
#include "twSceneFixtures.h"

#include <cmath>

#include "gfx/asset/gfxAssetBufferVertex.h"
#include "gfx/submit/gfxSubmitter.h"

// Registers the data names of the fixture nodes and turns their loaded values into drawable
// content at the first update. Each _update does that work once behind m_applied, then returns
// what the base class's _update returns. The two lists copy their child records into items, the
// strip fills one vertex buffer and submits one draw command, and the grid places its children in
// cells. Nothing here clears m_applied, so values changed after they were applied do not reach the
// items.
HX_CLASS_IMPL(twLine, objNode) {
  REG_VALUE("From", m_from);
  REG_VALUE("To", m_to);
  REG_VALUE("Color", m_color);
}

HX_CLASS_IMPL(twPoint, objNode) {
  REG_VALUE("Position", m_position);
  REG_VALUE("Color", m_color);
}

HX_CLASS_IMPL(twLines, enLineList) {}
HX_CLASS_IMPL(twPoints, enPointList) {}

HX_CLASS_IMPL(twStrip, enGeometryList) {
  REG_FILE("Sprite", m_spriteFile);
  REG_VALUE("Anim", m_anim);
  REG_VALUE("Segments", m_segments, 8);
  REG_VALUE("Size", m_size);
  REG_VALUE("Wave", m_wave, 0.0f);
}

HX_CLASS_IMPL(twGridCell, enSprite) {
  REG_VALUE("Cell", m_cell);
}

HX_CLASS_IMPL(twGrid, enGridSorter) {
  REG_VALUE("GridSize", m_gridSize);
  REG_VALUE("Pitch", m_pitch);
  REG_VALUE("Visible", m_visible);
}

namespace {
Vec3f vec(const float* v) { return {v[0], v[1], v[2]}; }
RGBAf rgba(const float* v) { return {v[0], v[1], v[2], v[3]}; }
}  // namespace

// Sizes the list to its children of class C, then writes each (index, child).
template <class C, class List, class Write>
void s_fillFromChildren(List& list, Write write) {
  // Counts first, because the list needs its size before items are written. Both passes walk the
  // children in the same order, so the indexes run from 0 to n - 1; without children the count
  // becomes 0 and write is not called.
  unsigned long n = 0;
  for (C* c = list.template findChild<C>(); c; c = list.template findChild<C>(c)) ++n;
  list.setCount(n);
  n = 0;
  for (C* c = list.template findChild<C>(); c; c = list.template findChild<C>(c)) write(n++, c);
}

bool twLines::_update(float seconds) {
  if (!m_applied) {
    m_applied = true;
    s_fillFromChildren<twLine>(*this, [&](unsigned long i, twLine* l) {
      setLine(i, vec(l->m_from), vec(l->m_to), rgba(l->m_color));
    });
  }
  return enLineList::_update(seconds);
}

bool twPoints::_update(float seconds) {
  if (!m_applied) {
    m_applied = true;
    s_fillFromChildren<twPoint>(*this, [&](unsigned long i, twPoint* p) {
      setPoint(i, vec(p->m_position), rgba(p->m_color));
    });
  }
  return enPointList::_update(seconds);
}

namespace {
// The fields follow the elements _createAssetInfo declares: three floats, a packed colour, two
// floats. _update writes the locked buffer through this struct, so the two must change together.
struct StripVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
}  // namespace

twStrip::~twStrip() { MemoryManager::Free(MEM_MAIN, m_anim); }

gfxAsset::Info* twStrip::_createAssetInfo(unsigned long count) {
  auto* info = new gfxAssetBufferVertex::Info();
  info->setElemCount(3);
  info->setElement(0, gfx::ELEM_FLOAT3, gfx::USAGE_POSITION, 0);
  info->setElement(1, gfx::ELEM_COLOR, gfx::USAGE_COLOR, 0);
  info->setElement(2, gfx::ELEM_FLOAT2, gfx::USAGE_TEXCOORD, 0);
  info->setCount(count);
  return info;
}

bool twStrip::_update(float seconds) {
  // A count outside 1 to 4095 builds nothing and leaves m_applied false; the lower bound also
  // keeps the division by m_segments below valid.
  if (!m_applied && m_segments > 0 && m_segments < 4096) {
    m_applied = true;
    // Segments share their edges, so there is one more edge than segments, with two vertices each:
    // 8 segments make 18 vertices.
    const unsigned long count = 2ul * static_cast<unsigned long>(m_segments + 1);
    if (setupBuffer(count) && setupSprite(m_spriteFile, -1, m_anim) && lockBuffer()) {
      auto* v = static_cast<StripVertex*>(getLockedData());
      const uint32_t white = gfxSubmitter::s_packColour({1, 1, 1, 1});
      for (int i = 0; i <= m_segments; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(m_segments);
        const float x = t * m_size[0];
        // One full wave over the width: with m_wave 10, y is 10 at a quarter of the length and -10
        // at three quarters.
        const float y = m_wave * std::sin(t * 6.2831853f);
        v[2 * i] = {x, y - m_size[1] * 0.5f, 0, white, t, 0};
        v[2 * i + 1] = {x, y + m_size[1] * 0.5f, 0, white, t, 1};
      }
      unlockBuffer();
      clearCommandQueue();
      submitCommand(gfx::PRIM_TRIANGLE_STRIP, 0, count);
    }
  }
  return enGeometryList::_update(seconds);
}

bool twGrid::_update(float seconds) {
  if (!m_applied) {
    m_applied = true;
    if (initGrid(m_gridSize[0], m_gridSize[1])) {
      setVisibleRect({m_visible[0], m_visible[1], m_visible[2], m_visible[3]});
      // Placing a child moves it to the end: collect them first.
      twGridCell* cells[256];
      int n = 0;
      for (twGridCell* c = findChild<twGridCell>(); c && n < 256; c = findChild<twGridCell>(c)) cells[n++] = c;
      for (int i = 0; i < n; ++i) {
        twGridCell* c = cells[i];
        if (!addGridChild(c->m_cell[0], c->m_cell[1], c)) continue;
        // With a pitch of 32 by 32, cell (2, 3) stands at (64, 96). A child the sorter refused was
        // skipped above and keeps its position.
        c->setPosition({static_cast<float>(c->m_cell[0]) * m_pitch[0], static_cast<float>(c->m_cell[1]) * m_pitch[1],
                        0.0f});
      }
    }
  }
  return enGridSorter::_update(seconds);
}

void twGrid::_updateChildWsXform() {
  // The fixture's cells follow the sorter (in the city the visuals place
  // themselves).
  for (enSceneXform* c = findChild<enSceneXform>(); c; c = findChild<enSceneXform>(c)) c->updateWsXform();
}
