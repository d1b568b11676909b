// The grid run: script parsing, the verbs, the day loop, the month line and
// the layer pictures.
#include "game/sim/tarnwick_gridsrun.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <sstream>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gocrimelayer.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_scriptrun.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Drives a headless city from a script and turns the state of its grid layers into text and
// pictures. Load parses the script into dated lines, and Run executes the lines due on a day,
// advances the city by one day and appends a month line whenever the date reaches the first.
// Pixels and Dump read the same layers at whatever state the last run left them. A failing step
// stores its message in the shared error text and returns false, which callers pass straight up.
bool GridsRun::_fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ScriptFailV(m_error, format, args);
  va_end(args);
  return false;
}

goCity* GridsRun::_city() const { return m_sim.GetCity(); }

bool GridsRun::Load(const std::string& script) { return ReadScriptLines(script, "DAY", m_lines, m_error); }

bool GridsRun::_place(const std::string& cls, uint32_t x, uint32_t z, uint32_t w, uint32_t d) {
  return PlaceScriptBuilding(_city(), m_dataDir, "tw-grids-", cls, x, z, w, d, m_error);
}

// Parses one script line and applies it to the city at once. Words left over after a verb's
// arguments are not looked at.
bool GridsRun::_execute(const Line& line) {
  std::istringstream in(line.text);
  std::string verb;
  in >> verb;
  goCity* city = _city();
  goPollutionLayer* pollution = city ? city->m_pollutionLayer : nullptr;
  // Without a city the side is 0, so the bounds test of the cell verbs rejects every cell.
  const uint32_t side = city ? city->CellCountX() : 0;
  // Only place can turn this false; the other verbs return their own message, with the line number
  // already in it.
  bool ok = true;
  if (verb == "place") {
    std::string cls;
    uint32_t x, z, w, d;
    if (!(in >> cls >> x >> z >> w >> d)) return _fail("line %d: usage: place CLASS X Z W D", line.number);
    ok = _place(cls, x, z, w, d);
  } else if (verb == "radioactive" || verb == "litter") {
    uint32_t x, z, n = 0;
    // Both verbs share the cell, but N is read only for litter, since the && stops before it for
    // radioactive.
    if (!(in >> x >> z) || (verb == "litter" && !(in >> n)))
      return _fail("line %d: usage: radioactive X Z | litter X Z N", line.number);
    if (!pollution || x >= side || z >= side) return _fail("line %d: cell (%u, %u) is off the map", line.number, x, z);
    if (verb == "radioactive") {
      pollution->SetIsRadioactive(x, z, true);
    } else {
      uint32_t before = 0;
      pollution->GetGarbageValue(x, z, before);
      pollution->SetGarbageValue(x, z, n);
      uint32_t after = 0;
      // Read back rather than taken from N, so the total follows what the layer really holds.
      pollution->GetGarbageValue(x, z, after);
      uint8_t zone = 0;
      city->GetZoneLayer()->GetValue(x, z, zone);
      // The running total follows what lies outside the landfills.
      if (zone != goZoneLayer::kLandfill)
        pollution->mTotalGarbageUncollected = pollution->mTotalGarbageUncollected - before + after;
    }
  } else if (verb == "dispatch" || verb == "revoke") {
    std::string department;
    uint32_t x, z;
    if (!(in >> department >> x >> z) || (department != "police" && department != "fire"))
      return _fail("line %d: usage: %s police|fire X Z", line.number, verb.c_str());
    cCoverageLayer* crews = department == "police" ? static_cast<cCoverageLayer*>(city->m_policeLayer)
                                                   : static_cast<cCoverageLayer*>(city->m_fireLayer);
    // A crew stands one cell right of where it was sent, except on the last column.
    const uint32_t standX = x + 1 < side ? x + 1 : x;
    // Both verbs take the cell the crew was sent to, but a revoke has to look where the crew
    // stands: on a map of 64 cells, a crew sent to x 10 is revoked at 11, and one sent to 63 at
    // 63.
    if (!crews || (verb == "dispatch" ? !crews->DispatchCrew(x, z) : !crews->RevokeDispatch(standX, z, false)))
      return _fail("line %d: no %s crew %s at (%u, %u)", line.number, department.c_str(),
                   verb == "dispatch" ? "sent" : "revoked", x, z);
  } else {
    return _fail("line %d: unknown verb '%s'", line.number, verb.c_str());
  }
  if (!ok) return _fail("line %d: %s", line.number, m_error.c_str());
  return true;
}

// Days count from the start of this call, so a second call begins again at day 0 and repeats the
// script's lines. A failure leaves the lines already executed in force and the text already
// appended in out.
bool GridsRun::Run(unsigned days, std::string& out) {
  goCity* city = _city();
  if (!city) return _fail("no city");
  for (unsigned d = 0; d < days; ++d) {
    // Lines of the same day run in their stored order, before the day is simulated; those dated at
    // or past the day count do not run.
    for (const Line& l : m_lines)
      if (l.when == d && !_execute(l)) return false;
    if (!m_sim.RunDays(1)) return _fail("the city cannot advance");
    unsigned month = 0, day = 0, year = 0;
    city->GetDate(month, day, year);
    // The date is read after the advance, so day 1 means the previous month is complete.
    if (day == 1) {
      out += MonthLine();
      out += '\n';
    }
  }
  return true;
}

std::string GridsRun::MonthLine() const {
  goCity* city = _city();
  if (!city) return std::string();
  unsigned month = 0, day = 0, year = 0;
  city->GetDate(month, day, year);
  // The date already lies in the new month, so the label steps back one: in January 2001 it reads
  // 2000-12.
  const unsigned m = month == 1 ? 12 : month - 1, y = month == 1 ? year - 1 : year;
  char buf[320];
  int n = std::snprintf(buf, sizeof buf, "%04u-%02u", y, m);
  std::string line(buf, size_t(n > 0 ? n : 0));
  // A layer the city lacks simply leaves its figures out of the line.
  if (const goPollutionLayer* p = city->m_pollutionLayer) {
    std::snprintf(buf, sizeof buf,
                  " air %u water %u garbage %u | produced %lld recycled %lld landfill-room %u uncollected %u "
                  "abducted %u factor %.2f",
                  p->mAverageAir, p->mAverageWater, unsigned(p->mAverageGarbage),
                  (long long)p->GetTotalGarbageProducedLastMonth(), (long long)p->GetTotalGarbageRecycledLastMonth(),
                  p->GetAvailableLandfillCapacity(), p->mTotalGarbageUncollected, p->mGarbageAbducted,
                  double(p->mGarbageDisposalCapacityFactor));
    line += buf;
  }
  if (const goLandValueLayer* lv = city->m_landValueLayer) {
    std::snprintf(buf, sizeof buf, " | landvalue %u", unsigned(lv->mAverageValue));
    line += buf;
  }
  if (const goCrimeLayer* c = city->m_crimeLayer) {
    std::snprintf(buf, sizeof buf, " crime %u", unsigned(c->mAverageCrime));
    line += buf;
  }
  if (const goAuraLayer* a = city->m_auraLayer) {
    // Stays 0 when the aura layer has no history yet.
    uint32_t rating = 0;
    if (a->GetHistory()) a->GetHistory()->GetMonthData(rating);
    std::snprintf(buf, sizeof buf, " rating %u", rating);
    line += buf;
  }
  return line;
}

// These names have to match the ones Pixels compares against, and its error message quotes them.
const char* GridsRun::LayerNames() { return "air|water|garbage|landvalue|radioactive|crime"; }

bool GridsRun::Pixels(const std::string& layer, std::vector<uint8_t>& rgb, uint32_t& side) {
  goCity* city = _city();
  if (!city) return _fail("no city");
  side = city->CellCountX();
  goPollutionLayer* p = city->m_pollutionLayer;
  goLandValueLayer* lv = city->m_landValueLayer;
  goCrimeLayer* crime = city->m_crimeLayer;
  const bool needsPollution = layer == "air" || layer == "water" || layer == "garbage" || layer == "radioactive";
  // One test per kind of layer, with the final true catching unknown names. Past this point the
  // pointer that the chosen layer uses is not null, so the loop needs no checks.
  if (needsPollution ? !p || !p->GetPollutionGrid().IsValid()
      : layer == "landvalue" ? !lv || !lv->GetValueGrid().IsValid()
      : layer == "crime" ? !crime
                         : true)
    return _fail("no '%s' grid (layers: %s)", layer.c_str(), LayerNames());
  // Everything starts black, so each branch sets only the channels it needs.
  rgb.assign(size_t(side) * side * 3, 0);
  for (uint32_t z = 0; z < side; ++z)
    for (uint32_t x = 0; x < side; ++x) {
      // Row by row, three bytes a pixel: with side 64, cell x 3, z 2 starts at byte (2 * 64 + 3) *
      // 3 = 393.
      uint8_t* px = &rgb[(size_t(z) * side + x) * 3];
      uint32_t v = 0;
      if (layer == "air" || layer == "water") {
        if (layer == "air") p->GetAirValue(x, z, v);
        else p->GetWaterValue(x, z, v);
        // Clamping before scaling keeps the result within a byte: amounts at or above the ceiling
        // give 255, and half of an even ceiling gives 127.
        px[0] = uint8_t(std::min<uint32_t>(v, goPollutionLayer::kMaxAirPolluteForUI) * 255 /
                        goPollutionLayer::kMaxAirPolluteForUI);
      } else if (layer == "garbage") {
        p->GetGarbageValue(x, z, v);
        px[0] = uint8_t(std::min<uint32_t>(v, goPollutionLayer::kMaxGarbagePolluteForUI) * 255 /
                        goPollutionLayer::kMaxGarbagePolluteForUI);
      } else if (layer == "radioactive") {
        if (p->IsRadioactive(x, z)) px[0] = px[1] = 255;
      } else if (layer == "landvalue") {
        px[0] = px[1] = px[2] = lv->GetValue(x, z);
      } else {
        uint8_t c = 0;
        crime->GetValue(x, z, c);
        px[2] = c;
      }
    }
  return true;
}

// Nothing is written when Pixels fails, and its message stands as the error.
bool GridsRun::Dump(const std::string& layer, const char* path) {
  std::vector<uint8_t> rgb;
  uint32_t side = 0;
  if (!Pixels(layer, rgb, side)) return false;
  return WriteScriptPicture(rgb, side, path, m_error);
}

}  // namespace Tarnwick
