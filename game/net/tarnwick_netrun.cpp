// The network tool's and bulldozer's calls into the transit layer, for tw-sim
// and the scenario tests.
#include "game/net/tarnwick_netrun.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/view/tarnwick_cityviewselection.h"
#include "platform/file/File.h"

namespace Tarnwick {

namespace {

// Turns tool input into calls on one city's transit layer and reads the result back. The parsers
// and DragCells produce a type and an ordered cell list; Lay prices that list with a trial
// placement and then places it again for real, while Edit hands it straight to EditNetwork. Show,
// CellText and Demolish find pieces through PieceAt and count an occupant as a network piece when
// geometry flag 0x800 is set. The methods share only the city and layer pointers, and those that
// need one check it for null.
struct NamedType {
  const char* name;
  goTransitLayer::e_NetworkType type;
};
const NamedType kTypes[] = {{"road", goTransitLayer::kRoad},     {"rail", goTransitLayer::kRail},
                           {"power", goTransitLayer::kPowr},    {"highway", goTransitLayer::kHway},
                           {"pipe", goTransitLayer::kPipe},     {"subway", goTransitLayer::kSubw},
                           {"tunnel", goTransitLayer::kTunn},   {"ramp", goTransitLayer::kRamp}};

// Reads the characters from s up to but not including e. At most three are accepted, so v stays
// below 1000 and cannot overflow; signs and blanks fail, and out is written only on success.
bool parseNumber(const char* s, const char* e, int32_t& out) {
  if (s == e || e - s > 3) return false;
  int32_t v = 0;
  for (const char* p = s; p < e; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
  }
  // "256" passes the length and digit tests and is refused here.
  if (v > 255) return false;
  out = v;
  return true;
}

// Compares x and z only, ignoring altitude, and keeps the first occurrence so that drag order
// holds.
void appendCell(std::vector<cTW3CityCoord>& out, int32_t x, int32_t z) {
  const cTW3CityCoord c = cTW3CityCoord::FromCell(x, z);
  for (const cTW3CityCoord& v : out)
    if (v.x == c.x && v.z == c.z) return;
  out.push_back(c);
}

// Both ends are included. From 2,3 to 4,1 the x loop gives (2,3), (3,3), (4,3); the z loop starts
// at the corner (4,3) again, which appendCell drops, then adds (4,2) and (4,1).
void appendLeg(std::vector<cTW3CityCoord>& out, int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
  const int32_t sx = x1 >= x0 ? 1 : -1, sz = z1 >= z0 ? 1 : -1;
  // The exit test follows the append, so a leg of a single cell still yields that cell.
  for (int32_t x = x0;; x += sx) {
    appendCell(out, x, z0);
    if (x == x1) break;
  }
  for (int32_t z = z0;; z += sz) {
    appendCell(out, x1, z);
    if (z == z1) break;
  }
}

}  // namespace

// Neither pointer is owned and the layer is read once, so this object must not outlive the city.
NetRun::NetRun(goCity* city) : m_city(city), m_layer(city ? city->m_transitLayer : nullptr) {}

bool NetRun::ParseCell(const char* text, int32_t& x, int32_t& z) {
  if (!text) return false;
  const char* comma = std::strchr(text, ',');
  if (!comma) return false;
  int32_t a = 0, b = 0;
  // Splitting at the first comma makes "1,2,3" fail, because its second part "2,3" is not all
  // digits. Parsing into a and b leaves x and z untouched on failure.
  if (!parseNumber(text, comma, a) || !parseNumber(comma + 1, comma + std::strlen(comma), b)) return false;
  x = a, z = b;
  return true;
}

bool NetRun::ParseType(const char* text, goTransitLayer::e_NetworkType& type) {
  for (const NamedType& t : kTypes)
    if (text && !std::strcmp(text, t.name)) {
      type = t.type;
      return true;
    }
  return false;
}

// Answers "none" for a value outside the table, a word ParseType does not accept.
const char* NetRun::TypeName(int type) {
  for (const NamedType& t : kTypes)
    if (t.type == type) return t.name;
  return "none";
}

// Each leg runs along x first, so a via cell can reverse the bend: 0,0 to 2,2 via 0,2 gives (0,0),
// (0,1), (0,2), (1,2), (2,2).
void NetRun::DragCells(int32_t x0, int32_t z0, int32_t x1, int32_t z1, const int32_t* via,
                       std::vector<cTW3CityCoord>& out) {
  out.clear();
  if (via) {
    appendLeg(out, x0, z0, via[0], via[1]);
    appendLeg(out, via[0], via[1], x1, z1);
  } else {
    appendLeg(out, x0, z0, x1, z1);
  }
}

bool NetRun::Lay(goTransitLayer::e_NetworkType type, const std::vector<cTW3CityCoord>& cells, bool preview,
                 LayResult& out) {
  out = LayResult();
  if (!m_city || !m_layer) return false;
  cSLCityViewSelection selection;
  for (const cTW3CityCoord& c : cells) selection.Append(c);
  cTW3CityCoord end;
  // The preview: every change is undone when the temporary mode ends.
  m_city->BeginTemporaryMode();
  m_layer->ClearAreas();
  selection.Reset();
  out.ok = m_layer->PlaceNetwork(&selection, type, out.cost, out.changed, end);
  // Read before the temporary mode ends and not refreshed by the build, so both counts describe
  // the preview.
  out.good = uint32_t(m_layer->GoodAreas().getCount());
  out.bad = uint32_t(m_layer->BadAreas().getCount());
  // Ended before any return below, so neither a failed nor a preview-only drag leaves the city in
  // temporary mode.
  m_city->EndTemporaryMode();
  if (preview || !out.ok) return out.ok;

  goBudgetLayer* budget = m_city->GetBudgetLayer();
  // Funds equal to the cost are enough. A city without a budget layer skips both this test and the
  // withdrawal.
  if (budget && budget->GetTotalFunds() < int64_t(out.cost)) {
    out.funded = false;
    out.ok = false;
    return false;
  }
  // Receives the second placement's price, which is not used: the sum withdrawn is the previewed
  // one that was checked against the funds.
  uint32_t cost = 0;
  selection.Reset();
  out.ok = m_layer->PlaceNetwork(&selection, type, cost, out.changed, end);
  if (out.ok && budget) budget->WithdrawFunds(out.cost);
  return out.ok;
}

void NetRun::Edit(int type, const std::vector<cTW3CityCoord>& cells, cTW3CityBounds& changed) {
  changed = cTW3CityBounds();
  if (!m_layer) return;
  goTransitLayer::tCellList list;
  for (const cTW3CityCoord& c : cells) list.append(c);
  m_layer->EditNetwork(list, type, changed);
}

std::string NetRun::ShapeOf(const goOccupant* occ) {
  if (!occ) return "";
  // An occupant whose tile has no valid file name reads "?", which keeps it distinct from the
  // empty string for no occupant.
  const HX_FILE_REF tile = goTransitLayer::OccupantTile(const_cast<goOccupant*>(occ));
  const char* path = File::valid(tile) ? File::getFilename(tile) : nullptr;
  if (!path) return "?";
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  std::string s(base);
  const size_t dot = s.rfind('.');
  if (dot != std::string::npos) s.resize(dot);
  return s;
}

goOccupant* NetRun::PieceAt(int level, int32_t x, int32_t z) const {
  goOccupantManager* mgr = m_city ? m_city->GetOccupantManager(level) : nullptr;
  goOccupant* occ = nullptr;
  // Negative cells are refused before the cast, which would turn -1 into 4294967295. The occupant
  // found may be of any kind, so callers test flag 0x800 themselves.
  if (!mgr || x < 0 || z < 0 || !mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ)) return nullptr;
  return occ;
}

std::string NetRun::CellText(int level, int32_t x, int32_t z) const {
  goOccupant* occ = PieceAt(level, x, z);
  if (!occ || !occ->IsGeomFlag(0x800)) return "";
  uint32_t rot = 0;
  occ->GetRotationFlag(rot);
  return ShapeOf(occ) + "/" + std::to_string(rot);
}

std::string NetRun::Show(int32_t x0, int32_t z0, int32_t x1, int32_t z1) const {
  std::string out;
  if (!m_city) return out;
  const int32_t lastX = int32_t(m_city->CellCountX()) - 1, lastZ = int32_t(m_city->CellCountZ()) - 1;
  if (x0 > x1) std::swap(x0, x1);
  if (z0 > z1) std::swap(z0, z1);
  // Clamping follows the swap. A rectangle wholly outside stays inverted, such as 130 to 127 on a
  // 128-cell side, and the loops then print nothing.
  x0 = std::max(x0, 0), z0 = std::max(z0, 0), x1 = std::min(x1, lastX), z1 = std::min(z1, lastZ);
  static const char* const kLevels[3] = {"surface", "pipes", "subway"};
  char line[160];
  for (int level = 0; level < 3; ++level)
    for (int32_t x = x0; x <= x1; ++x)
      for (int32_t z = z0; z <= z1; ++z) {
        const std::string t = CellText(level, x, z);
        if (t.empty()) continue;
        std::snprintf(line, sizeof line, "%s %d,%d %s\n", kLevels[level], int(x), int(z), t.c_str());
        out += line;
      }
  return out;
}

float NetRun::Damage(float level) {
  if (!m_layer) return 0.0f;
  m_layer->SetTransitDamage(level);
  return m_layer->GetTransitDamage();
}

bool NetRun::Demolish(int32_t x, int32_t z, cTW3CityBounds& changed) {
  changed = cTW3CityBounds();
  goDemolitionLayer* demolition = m_city ? m_city->GetDemolitionLayer() : nullptr;
  if (!demolition || x < 0 || z < 0 || x >= int32_t(m_city->CellCountX()) || z >= int32_t(m_city->CellCountZ()))
    return false;
  bool found = false;
  for (int level = 0; level < 3 && !found; ++level) {
    goOccupant* occ = PieceAt(level, x, z);
    found = occ && occ->IsGeomFlag(0x800);
  }
  if (!found) return false;
  uint32_t cost = 0;
  const cTW3CityBounds cell = cTW3CityBounds::FromCells(x, z, 0, 1, 1);
  bool removed = false;
  for (int level = 0; level < 3; ++level) {
    goOccupantManager* mgr = m_city->GetOccupantManager(level);
    // Looked up afresh at each level, since a demolition on an earlier level may already have
    // taken this piece away.
    goOccupant* occ = PieceAt(level, x, z);
    if (!mgr || !occ || !occ->IsGeomFlag(0x800)) continue;
    cTW3CityBounds c;
    if (demolition->DemolishOccupants(mgr, cell, goTransitLayer::mpNetwTest, goDemolitionLayer::kPrivilegeUser, true,
                                      cost, c)) {
      removed = true;
      changed = c;
    }
  }
  return removed;
}

}  // namespace Tarnwick
