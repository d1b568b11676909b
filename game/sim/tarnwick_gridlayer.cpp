// The shared parts of the daily grid layers.
#include "game/sim/tarnwick_gridlayer.h"

#include <algorithm>
#include <tuple>

#include "engine/game/enSession.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Gives grid layers their common tools: a table from class to effect, the cell area an occupant
// reaches, histories, and the saving and loading of effect stamps. Fill loads the table and Lookup
// answers from it, storing inherited results in the same map. Stamps share one order, defined by
// stampKey, for sorting, searching and comparing, so a list has to be sorted before LowerStamp is
// used on it. SaveStamps and LoadStamps have to agree on one byte layout.
bool cClassEffectTable::Fill(const char* layer, const Row* rows, size_t count) {
  m_map.clear();
  bool sound = true;
  for (size_t i = 0; i < count; ++i) {
    const Class* cls = Class::getClass(rows[i].name);
    if (!cls) {
      TW_LOG_WARNING("%s: ^Yclass %s is not registered; it has no effect.^^\f", layer, rows[i].name);
      continue;
    }
    // Related classes are refused in both directions, since a building of the derived class would
    // match two rows. The entry is still added, and the result reports the conflict.
    for (const auto* n = m_map.getFirst(); n; n = n->next)
      if (cls->isA(n->key) || n->key->isA(cls)) {
        TW_LOG_ERROR("%s: ^R%s and %s are related: the table's ancestor rule would be ambiguous.^^\f", layer,
                              rows[i].name, n->key->getName());
        sound = false;
      }
    tClassEffect e;
    e.effect = rows[i].effect;
    e.radius = rows[i].radius;
    m_map[cls] = e;
  }
  assert(sound && "a class of the effect table derives from another");
  return sound;
}

// A class's own entry wins, then that of its nearest ancestor; without either the default effect
// is returned.
tClassEffect cClassEffectTable::Lookup(const Class* cls) {
  if (!cls) return tClassEffect();
  if (const tClassEffect* own = m_map.find(cls)) return *own;
  // The parent walk meets the nearest ancestor first.
  tClassEffect found;
  for (const Class* c = cls->getParent(); c; c = c->getParent())
    if (const tClassEffect* e = m_map.find(c)) {
      // The parent's entry may itself be a stored result, even that of a failed search. It already
      // holds the outcome of the parent's own walk, so stopping here gives the same answer.
      found = *e;
      break;
    }
  // Stored even when nothing was found, so the next lookup of this class needs no walk. Fill
  // clears these entries with the rest.
  m_map[cls] = found;
  return found;
}

// Widens the occupant's rectangle by the radius and holds it inside the grid, with both ends
// included. Cells 2 to 4 with radius 3 in a width of 10 give 0 to 7. Width and height must be at
// least 1, or width - 1 would wrap.
sIGZRectUint32 cGridLayer::ReachOf(const goOccupant* occ, uint32_t radius, uint32_t width, uint32_t height) {
  sIGZRectUint32 r;
  occ->GetBoundingRectInCellCoords(r);
  r.x0 = r.x0 > radius ? r.x0 - radius : 0;
  r.z0 = r.z0 > radius ? r.z0 - radius : 0;
  // The sum is taken in 64 bits, so a very large radius can't wrap past the test.
  r.x1 = uint64_t(r.x1) + radius >= width ? width - 1 : r.x1 + radius;
  r.z1 = uint64_t(r.z1) + radius >= height ? height - 1 : r.z1 + radius;
  // An occupant wholly beyond the edge would leave x0 above x1; it is pulled back to the last
  // cell.
  if (r.x0 > r.x1) r.x0 = r.x1;
  if (r.z0 > r.z1) r.z0 = r.z1;
  return r;
}

bool cGridLayer::CountsAsOccupied(goOccupant* occ) {
  const goBuilding* b = hxCast<goBuilding>(occ);
  // Occupants that are not buildings have no occupancy to ask for and count as occupied.
  return !b || b->IsOccupied();
}

void cGridLayer::_reportArea() {
  goCityLayer::geAreaUpdated ev;
  ev.left = m_area.minX;
  ev.top = m_area.minZ;
  ev.right = m_area.endX;
  ev.bottom = m_area.endZ;
  _dispatchGameEvent(&ev);
  // Emptied after the event is sent, so the next report covers only later changes.
  m_area.Reset();
}

bool cGridLayer::_createHistory(const char* name, const char* error, goGraphInfo*& out) {
  enSession* session = getSession();
  GameObject* made = session ? session->CreateGameObject(&goGraphInfo::s_typeInfo, name, nullptr, 0, 0) : nullptr;
  goGraphInfo* history = made ? hxCast<goGraphInfo>(made) : nullptr;
  if (!made) {
    history = new goGraphInfo;
    history->_setName(name);
  }
  if (!history || !_addChild(history, nullptr)) {
    // An object that was made but is not a goGraphInfo leaves history null and has to be destroyed
    // through made. out is left untouched on failure.
    if (history) history->destroy();
    else if (made) made->destroy();
    TW_LOG_ERROR("%s\f", error);
    return false;
  }
  out = history;
  return true;
}

void cGridLayer::_pushHistory(goGraphInfo* history, uint32_t value) const {
  if (!history || !m_city) return;
  unsigned month = 0, day = 0, year = 0;
  m_city->GetDate(month, day, year);
  history->SetMonthData(value);
  // In January the past months' average becomes the year's value, and in January of a year
  // divisible by ten the years' average becomes the decade's. The month is entered first, so the
  // average is taken after it.
  if (month != 1) return;
  history->SetYearData(history->GetMonthAverage());
  if (year % 10 == 0) history->SetDecadeData(history->GetYearAverage());
}

bool PrepareGridHistory(cGridLayer* layer, bool newCity, const char* name, const char* error, uint32_t initial,
                        const RGBAf& colour, goGraphInfo*& history) {
  // A new city must not go on with an old curve, while a loaded one keeps its data and only has
  // the colour set again.
  if (newCity && history) {
    history->destroy();
    history = nullptr;
  }
  if (!history) {
    if (!layer->_createHistory(name, error, history)) return false;
    history->init(initial);
    history->SetMaxValue(260);
  }
  history->SetColor(colour);
  return true;
}

uint32_t cGridLayer::_citySide() const { return m_city ? m_city->CellCountX() : 0; }

goOccupantManager* cGridLayer::_surface() const { return m_city ? m_city->GetOccupantManager(0) : nullptr; }

namespace {
// Ten 16-bit words: two for the anchor, four for the rectangle and four for the effects.
constexpr uint32_t kStampBytes = 20;
}

namespace {
auto stampKey(const tSavedStamp& s) {
  // The tie holds references into s, so the key must not outlive the stamp. It covers all ten
  // saved fields, so equal keys mean equal saved bytes.
  return std::tie(s.anchorX, s.anchorZ, s.x0, s.z0, s.x1, s.z1, s.effect[0], s.effect[1], s.effect[2], s.effect[3]);
}
}  // namespace

void cGridLayer::SortStamps(std::vector<tSavedStamp>& stamps) {
  std::sort(stamps.begin(), stamps.end(), [](const tSavedStamp& a, const tSavedStamp& b) { return stampKey(a) < stampKey(b); });
}

// Returns the first position not below s, which is the list's size if there is none. The stamp
// found there may differ, so SameStamp has to confirm a match.
size_t cGridLayer::LowerStamp(const std::vector<tSavedStamp>& sorted, const tSavedStamp& s) {
  return size_t(std::lower_bound(sorted.begin(), sorted.end(), s,
                                 [](const tSavedStamp& a, const tSavedStamp& b) { return stampKey(a) < stampKey(b); }) -
                sorted.begin());
}

bool cGridLayer::SameStamp(const tSavedStamp& a, const tSavedStamp& b) { return stampKey(a) == stampKey(b); }

void cGridLayer::_warnUnmatched(const char* layer, size_t count) {
  TW_LOG_WARNING("%s: ^Y%zu saved effects name no occupant of the city; they stay in "
                          "the grid without one.^^\f",
                          layer, count);
}

bool cGridLayer::SaveStamps(gvFileIter* it, const char* name, std::vector<tSavedStamp>& stamps) {
  // Sorts the caller's own list, so its order may change by saving.
  SortStamps(stamps);
  // The one extra byte lets LoadStamps check the length: 3 stamps take 61 bytes, and 61 % 20 is 1.
  std::vector<uint8_t> bytes(stamps.size() * kStampBytes + 1);  // never empty
  for (size_t i = 0; i < stamps.size(); ++i) {
    const tSavedStamp& s = stamps[i];
    const uint16_t words[10] = {s.anchorX, s.anchorZ, s.x0, s.z0, s.x1, s.z1, uint16_t(s.effect[0]),
                                uint16_t(s.effect[1]), uint16_t(s.effect[2]), uint16_t(s.effect[3])};
    for (int w = 0; w < 10; ++w) {
      // The low byte goes first whatever the machine's own order, and LoadStamps joins the bytes
      // the same way.
      bytes[i * kStampBytes + 2 * w] = uint8_t(words[w]);
      bytes[i * kStampBytes + 2 * w + 1] = uint8_t(words[w] >> 8);
    }
  }
  return it->updateValue(name, static_cast<void*>(bytes.data()), uint32_t(bytes.size())) == GV_WRITE;
}

bool cGridLayer::LoadStamps(gvFileIter* it, const char* name, uint32_t side, std::vector<tSavedStamp>& out,
                            bool& present) {
  out.clear();
  const ValueType vt = it->getValueType(name);
  present = vt.type != VAL_UNKNOWN;
  // A missing value is no error: the result is true with an empty list, and present tells the
  // caller the difference.
  if (!present) return true;
  if (vt.type != VAL_BUFFER || vt.getCount() % kStampBytes != 1) return false;
  std::vector<uint8_t> bytes(vt.getCount());
  if (it->updateValue(name, static_cast<void*>(bytes.data()), uint32_t(bytes.size())) != GV_READ) return false;
  // The division drops the extra byte: 61 bytes give 3 stamps.
  out.resize(bytes.size() / kStampBytes);
  for (size_t i = 0; i < out.size(); ++i) {
    uint16_t w[10];
    for (int k = 0; k < 10; ++k) w[k] = uint16_t(bytes[i * kStampBytes + 2 * k] | bytes[i * kStampBytes + 2 * k + 1] << 8);
    tSavedStamp& s = out[i];
    s = tSavedStamp{w[0], w[1], w[2], w[3], w[4], w[5], {int16_t(w[6]), int16_t(w[7]), int16_t(w[8]), int16_t(w[9])}};
    // Each rectangle has to be ordered and inside the grid; with x0 <= x1 and x1 < side, x0 is
    // inside too. On a failure out keeps what was read so far, so it must not be used.
    if (s.anchorX >= side || s.anchorZ >= side || s.x0 > s.x1 || s.z0 > s.z1 || s.x1 >= side || s.z1 >= side)
      return false;
  }
  return true;
}

}  // namespace Tarnwick
