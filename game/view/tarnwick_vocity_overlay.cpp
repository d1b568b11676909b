// The city view's data overlays: choosing one, the listeners that collect
// the changed cells, and the colour codes of each overlay.
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gocrimelayer.h"
#include "game/sim/tarnwick_goflammabilitylayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_voterrainlayer.h"

namespace Tarnwick {

namespace {
// Inverted bounds, so the rectangle counts as empty: _growOverlayDirty takes minima and maxima,
// and the first area added replaces all four values. _buildOverlay rejects it because x1 <= x0.
constexpr Recti kEmpty{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
// The "no colour" code. Real codes stay small (0 to 45 here), so it cannot clash with one.
constexpr uint16_t kNone = 0xFFFF;

// The overlay colour of each zone type.
const uint16_t scZoneColor[23] = {kNone, 0x1A, 0x19, 0x18, kNone, 0x1D, 0x1C, 0x1B, kNone, 0x17, 0x16, 0x15,
                                  kNone, 0x21, 0x1E, 0x1F, 0x22, 0x20, 0x21, 0x21, 0x21, 0x21, 0x22};
}  // namespace

// ---------------------------------------------------------------------------
// Code scales

uint16_t voCity::scaledCode(uint32_t v) {
  // The cast truncates instead of rounding: 128 * 31/255 is about 15.56 and gives 15. Callers keep
  // v within 0..255 where they compute it as a difference.
  const float k = 31.0f / 255.0f;
  return (uint16_t)(uint32_t)((float)v * k);
}

// The scale is inverted, so the heaviest pollution gets code 0. With a maximum of 101, g = 51
// gives 50 * 0.31 = 15.5, hence 15, and anything from 101 up gives 0. The maximum must be above 1,
// since maximum - 1 is the divisor. The cap must come before the subtraction, which is unsigned
// and would wrap.
uint16_t voCity::pollutionCode(uint32_t g, uint32_t maximum) {
  if (g <= 1) return kNone;
  if (g > maximum) g = maximum;
  return (uint16_t)(uint32_t)((float)(maximum - g) * (31.0f / (float)(maximum - 1)));
}

// The byte holds a signed value. Adding 127 modulo 256 moves -127..127 to 0..254, and the
// subtraction turns the scale round: 127 becomes 254, then 1, and gives code 0, while a neutral 0
// becomes 127, then 128, and gives 15.
uint16_t voCity::auraCode(uint8_t v) { return scaledCode((uint32_t)(255 - ((v + 127) & 0xFF))); }

uint16_t voCity::densityCode(uint8_t d) {
  if (d == 0) return kNone;
  // Densities above 160 share the code of 160; without this test 160u - d would wrap to a huge
  // unsigned number. The codes therefore run from 19 (d = 1) down to 0.
  if (d > 160) return 0;
  return scaledCode(160u - d);
}

// In whole numbers the threshold means 25 and up: 24 has no colour, 25 gives 230 * 31/255,
// truncated to 27, and 255 gives 0.
uint16_t voCity::fireHazardCode(uint8_t f) { return (float)f > 24.677418f ? scaledCode(255u - f) : kNone; }

uint8_t voCity::_overlayPalette(e_Overlay overlay) {
  // A code only has meaning together with this palette, so both must be chosen for the same
  // overlay, as _buildOverlay does.
  switch (overlay) {
    case OVERLAY_ZONES:
    case OVERLAY_WATER: return 0;
    case OVERLAY_FIRE_HAZARD:
    case OVERLAY_AIR_POLLUTION:
    case OVERLAY_WATER_POLLUTION:
    case OVERLAY_GARBAGE: return 2;
    default: return 1;
  }
}

// The layer whose updates an overlay follows.
goCityLayer* voCity::_overlayLayer(e_Overlay overlay) const {
  goCity* city = getCity();
  if (!city) return nullptr;
  switch (overlay) {
    case OVERLAY_ZONES: return city->m_zoneLayer;
    case OVERLAY_POWER: return city->m_powerLayer;
    case OVERLAY_WATER: return city->m_plumbingLayer;
    case OVERLAY_AURA: return city->m_auraLayer;
    case OVERLAY_CRIME: return city->m_crimeLayer;
    case OVERLAY_FIRE_HAZARD: return city->m_flammabilityLayer;
    case OVERLAY_TRAFFIC: return city->m_trafficLayer;
    // The three pollution overlays share one layer, so an update of that layer marks cells dirty
    // whichever of the three is shown.
    case OVERLAY_AIR_POLLUTION:
    case OVERLAY_WATER_POLLUTION:
    case OVERLAY_GARBAGE: return city->m_pollutionLayer;
    case OVERLAY_DENSITY: return city->m_valveLayer;
    case OVERLAY_LAND_VALUE: return city->m_landValueLayer;
    default: return nullptr;
  }
}

uint16_t voCity::_overlayCode(e_Overlay overlay, int x, int z) const {
  goCity* city = getCity();
  if (!city) return kNone;
  const uint32_t ux = (uint32_t)x, uz = (uint32_t)z;
  // Stays 0 without a zone layer, so the overlays that need a zoned cell then show no colour
  // anywhere.
  uint8_t zone = 0;
  if (city->m_zoneLayer) city->m_zoneLayer->GetValue(ux, uz, zone);
  const bool zoned = zone != 0;
  switch (overlay) {
    case OVERLAY_ZONES: return (zone >= 1 && zone <= 22) ? scZoneColor[zone] : kNone;
    case OVERLAY_POWER: {
      if (!zoned) return kNone;
      bool powered = false;
      if (city->m_powerLayer) city->m_powerLayer->GetValue(ux, uz, powered);
      return powered ? 31 : 0;
    }
    case OVERLAY_WATER: {
      const bool watered = city->m_plumbingLayer && city->m_plumbingLayer->IsWatered(ux, uz);
      goOccupant* occ = nullptr;
      goOccupantManager* surface = city->GetOccupantManager(0);
      // An occupant decides the colour before the zone is looked at, so a building on unzoned land
      // is coloured too. Code 42 needs a building with water; a dry building and any other kind of
      // occupant both get 43.
      if (surface && surface->GetOccupantAtCell(ux, uz, &occ) && occ)
        return (hxIsA<goBuilding>(occ) && watered) ? 42 : 43;
      // Empty cells count only when zoned, and landfill is left out; the rest get 44 with water
      // and 45 without.
      if (zone == 0 || zone == goZoneLayer::kLandfill) return kNone;
      return watered ? 44 : 45;
    }
    case OVERLAY_AURA: {
      if (!zoned) return kNone;
      int8_t v = 0;
      if (city->m_auraLayer) city->m_auraLayer->GetValue(ux, uz, v);
      // The cast keeps the bit pattern of the signed value, which auraCode expects. Without an
      // aura layer v is 0 and zoned cells get the neutral code 15.
      return auraCode((uint8_t)v);
    }
    case OVERLAY_CRIME: {
      if (!zoned) return kNone;
      uint8_t v = 0;
      if (city->m_crimeLayer) city->m_crimeLayer->GetValue(ux, uz, v);
      // Inverted, so the highest crime gives code 0.
      return scaledCode(255u - v);
    }
    case OVERLAY_FIRE_HAZARD: {
      uint8_t f = 0;
      if (city->m_flammabilityLayer) city->m_flammabilityLayer->GetValue(ux, uz, f);
      return fireHazardCode(f);
    }
    case OVERLAY_TRAFFIC: {
      // HasTransit takes city coordinates, 256 units to a cell: cell 3 starts at 768. Cells
      // without transit get no colour, whatever their traffic.
      if (!city->m_transitLayer || !city->m_transitLayer->HasTransit(cTW3CityCoord(x * 256, z * 256, 0))) return kNone;
      uint8_t a = 0, b = 0;
      if (city->m_trafficLayer) {
        city->m_trafficLayer->GetTrafficDensity(ux, uz, a, 0x15);
        city->m_trafficLayer->GetTrafficDensity(ux, uz, b, 0x02);
      }
      // The two queries use masks with no bit in common, and the busier result wins: 100 and 40
      // give 255 - 100 = 155, hence code 18.
      return scaledCode(255u - (a > b ? a : b));
    }
    case OVERLAY_AIR_POLLUTION:
    case OVERLAY_WATER_POLLUTION:
    case OVERLAY_GARBAGE: {
      uint32_t g = 0;
      goPollutionLayer* p = city->m_pollutionLayer;
      if (!p) return kNone;
      if (overlay == OVERLAY_AIR_POLLUTION) {
        p->GetAirValue(ux, uz, g);
        return pollutionCode(g, goPollutionLayer::kMaxAirPolluteForUI);
      }
      if (overlay == OVERLAY_WATER_POLLUTION) {
        p->GetWaterValue(ux, uz, g);
        return pollutionCode(g, goPollutionLayer::kMaxWaterPolluteForUI);
      }
      p->GetGarbageValue(ux, uz, g);
      return pollutionCode(g, goPollutionLayer::kMaxGarbagePolluteForUI);
    }
    case OVERLAY_DENSITY: {
      uint8_t d = 0;
      if (city->m_valveLayer) city->m_valveLayer->GetDensity(ux, uz, d);
      return densityCode(d);
    }
    case OVERLAY_LAND_VALUE:
      if (!zoned) return kNone;
      // Not inverted, unlike crime or traffic: a higher land value gives a higher code.
      return scaledCode(city->m_landValueLayer ? city->m_landValueLayer->GetValue(ux, uz) : 0u);
    default: return kNone;
  }
}

// ---------------------------------------------------------------------------
// Choosing and building

void voCity::_setOverlayListeners(bool on) {
  goCity* city = getCity();
  if (!city) return;
  goOccupantManager* surface = city->GetOccupantManager(0);
  goZoneLayer* zones = city->m_zoneLayer;
  if (!on) {
    if (surface) surface->removeListeners(this);
    if (zones) zones->removeListeners(this);
    // Uses the layer remembered when the listeners were added, not one looked up from the active
    // overlay, so the layer released is the one that was subscribed.
    if (m_overlayLayer) m_overlayLayer->removeListeners(this);
    m_overlayLayer = nullptr;
    return;
  }
  m_overlayLayer = _overlayLayer(m_activeOverlay);
  if (m_overlayLayer) m_overlayLayer->addUniqueListener<&voCity::_onOverlayLayerUpdated>(this);
  // Occupants and zones are followed for every overlay, not just their own, because _overlayCode
  // also reads them elsewhere: the water overlay looks at surface occupants, and several overlays
  // colour only zoned cells.
  if (surface) {
    surface->addUniqueListener<&voCity::_onOccupantInserted>(this);
    surface->addUniqueListener<&voCity::_onOccupantRemoved>(this);
  }
  if (zones) {
    zones->addUniqueListener<&voCity::_onZoneCellChange>(this);
    zones->addUniqueListener<&voCity::_onZoneCellsChange>(this);
    zones->addUniqueListener<&voCity::_onZoneAllCellsChange>(this);
  }
}

void voCity::setActiveOverlay(e_Overlay overlay) {
  if (overlay == m_activeOverlay) return;
  // The old listeners go before m_activeOverlay changes, and the new ones are added after it,
  // since _setOverlayListeners(true) picks its layer from that member.
  if (m_activeOverlay != OVERLAY_NONE) _setOverlayListeners(false);
  m_activeOverlay = overlay;
  goCity* city = getCity();
  if (city && city->IsTracing())
    city->_trace("day %u view overlay %s", city->GetSimDate().DayNumber(), s_cvt_e_Overlay_.nameOf(int(overlay)));
  const int nx = city ? (int)city->CellCountX() : 0, nz = city ? (int)city->CellCountZ() : 0;
  if (overlay == OVERLAY_NONE) {
    // _buildOverlay does nothing for OVERLAY_NONE, so the old colours are wiped here by writing
    // "no colour" to every cell.
    if (m_terrainLayer && nx > 0 && nz > 0) {
      std::vector<uint16_t> none((size_t)nx * (size_t)nz, kNone);
      m_terrainLayer->setTileDataColors(0, none.data(), Recti{0, 0, nx, nz});
    }
  } else {
    _setOverlayListeners(true);
    _buildOverlay(Recti{0, 0, nx, nz});
    setActiveView(VIEW_SURFACE, false);
  }
  // The whole map has just been written, so changes collected earlier need no second rebuild.
  m_overlayDirty = kEmpty;
  m_refreshRequested = true;
}

void voCity::_buildOverlay(const Recti& rect) {
  // The emptiness test also comes before the size arithmetic, where the inverted empty rectangle
  // would overflow. The rectangle is not clipped to the map here.
  if (m_activeOverlay == OVERLAY_NONE || !m_terrainLayer || rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return;
  std::vector<uint16_t> codes((size_t)(rect.x1 - rect.x0) * (size_t)(rect.y1 - rect.y0));
  size_t i = 0;
  // Rows run along x, with no gap between them: the rectangle {2, 3, 5, 5} makes six codes, three
  // for z = 3 and then three for z = 4.
  for (int z = rect.y0; z < rect.y1; ++z)
    for (int x = rect.x0; x < rect.x1; ++x) codes[i++] = _overlayCode(m_activeOverlay, x, z);
  m_terrainLayer->setTileDataColors(_overlayPalette(m_activeOverlay), codes.data(), rect);
}

// ---------------------------------------------------------------------------
// Changed cells (x1 and z1 exclusive in the dirty rectangle)

void voCity::_growOverlayDirty(int x0, int z0, int x1, int z1) {
  // Keeps one bounding box, so cells between two distant changes are rebuilt as well: x 3..6
  // joined with 10..11 becomes 3..11. Each axis is tested alone, and an inverted range leaves its
  // axis unchanged. Both bounds are checked independently because the first area must replace
  // both.
  if (x1 >= x0) {
    if (x0 < m_overlayDirty.x0) m_overlayDirty.x0 = x0;
    if (x1 > m_overlayDirty.x1) m_overlayDirty.x1 = x1;
  }
  if (z1 >= z0) {
    if (z0 < m_overlayDirty.y0) m_overlayDirty.y0 = z0;
    if (z1 > m_overlayDirty.y1) m_overlayDirty.y1 = z1;
  }
}

// The layers report their areas with inclusive maxima: the last cell counts.
e_evResult voCity::_onOverlayLayerUpdated(const goCityLayer::geAreaUpdated* ev) {
  _growOverlayDirty(ev->left, ev->top, ev->right + 1, ev->bottom + 1);
  return EV_RESULT_HANDLED;
}

e_evResult voCity::_onZoneCellChange(const ICityChangeSender::geCellChanged* ev) {
  _growOverlayDirty((int)ev->x, (int)ev->z, (int)ev->x + 1, (int)ev->z + 1);
  return EV_RESULT_HANDLED;
}

e_evResult voCity::_onZoneCellsChange(const ICityChangeSender::geCellsChanged* ev) {
  _growOverlayDirty((int)ev->x0, (int)ev->z0, (int)ev->x1 + 1, (int)ev->z1 + 1);
  return EV_RESULT_HANDLED;
}

e_evResult voCity::_onZoneAllCellsChange(const ICityChangeSender::geAllCellsChanged*) {
  goCity* city = getCity();
  // The counts already are exclusive ends, so nothing is added to them.
  if (city) _growOverlayDirty(0, 0, (int)city->CellCountX(), (int)city->CellCountZ());
  return EV_RESULT_HANDLED;
}

// The y members of the result hold z. The maxima stay inclusive, so a caller that needs exclusive
// ends must add 1 itself.
Recti voCity::occupantCells(const goOccupant* occupant) {
  sIGZRectUint32 r;
  occupant->GetBoundingRectInCellCoords(r);
  return Recti{(int)r.x0, (int)r.z0, (int)r.x1, (int)r.z1};
}

namespace {
void growBy(voCity* view, const goOccupant* occupant) {
  if (!occupant) return;
  const Recti r = voCity::occupantCells(occupant);
  // An occupant on cells 4 to 5 along both axes marks {4, 4, 6, 6}.
  view->_growOverlayDirty(r.x0, r.y0, r.x1 + 1, r.y1 + 1);
}
}  // namespace

e_evResult voCity::_onOccupantInserted(const goOccupantManager::geInserted* ev) {
  growBy(this, ev->occupant);
  return EV_RESULT_HANDLED;
}

e_evResult voCity::_onOccupantRemoved(const goOccupantManager::geRemoved* ev) {
  // The cells are read from the occupant itself, so it must still report its old rectangle when
  // this event arrives.
  growBy(this, ev->occupant);
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
