// Zone buildings: the placement flags of their data and their query panel.
#include "game/building/tarnwick_gozonebuilding.h"

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// (no values of its own)
HX_CLASS_IMPL_IN(goZoneBuilding, &Tarnwick::s_typeInfo, goBuilding) {}

// name               member           mask                           default
HX_CLASS_IMPL_EX(goZoneBuilding::Data, "Data", &goZoneBuilding::s_typeInfo, &goBuilding::Data::s_typeInfo, HX_ALLOC,
                 0) {
  // Each named flag is one bit of the same word, so setting two of them combines them: NorthCorner
  // with NorthWestEdge gives 0x1 | 0x10 = 0x11. A flag added here needs a bit that no other flag
  // uses.
  REG_MASK("NorthCorner",    m_placementInfo, goZoneBuilding::kNorthCorner,    false);
  REG_MASK("SouthCorner",    m_placementInfo, goZoneBuilding::kSouthCorner,    false);
  REG_MASK("EastCorner",     m_placementInfo, goZoneBuilding::kEastCorner,     false);
  REG_MASK("WestCorner",     m_placementInfo, goZoneBuilding::kWestCorner,     false);
  REG_MASK("NorthWestEdge",  m_placementInfo, goZoneBuilding::kNorthWestEdge,  false);
  REG_MASK("NorthEastEdge",  m_placementInfo, goZoneBuilding::kNorthEastEdge,  false);
  REG_MASK("SouthWestEdge",  m_placementInfo, goZoneBuilding::kSouthWestEdge,  false);
  REG_MASK("SouthEastEdge",  m_placementInfo, goZoneBuilding::kSouthEastEdge,  false);
  REG_MASK("Filler",         m_placementInfo, goZoneBuilding::kFiller,         false);
  REG_MASK("Flippable",      m_placementInfo, goZoneBuilding::kFlippable,      false);
  REG_MASK("TilesNorthWest", m_placementInfo, goZoneBuilding::kTilesNorthWest, false);
  REG_MASK("TilesNorthEast", m_placementInfo, goZoneBuilding::kTilesNorthEast, false);
  // The whole word is registered next to its single bits, and of the thirteen names it is the one
  // flagged as recorded.
  REG_VALUE("PlacementInfo", m_placementInfo, 0u); REG_FLAGS(VALUE_FLAG_RECORDED);
}

// Both maxima stay 0 until the first query. Graded against 0, any pollution would come out as
// hazardous, so they may be used only after s_maximaTaken is set.
uint32_t goZoneBuilding::s_maxAir = 0;
uint32_t goZoneBuilding::s_maxWater = 0;
bool goZoneBuilding::s_maximaTaken = false;

// This and getInstanceClass below link the two classes in both directions, building to data and
// data to building, and have to be changed together.
const Class* goZoneBuilding::_getDataClass() const { return &goZoneBuilding::Data::s_typeInfo; }

const Class* goZoneBuilding::Data::getInstanceClass() const { return &goZoneBuilding::s_typeInfo; }

namespace {

struct Grade {
  uint32_t below;  // the value is below this bound
  const char* key;
};

// The first bound above the value wins, so the table must be in ascending order. A value equal to
// a bound belongs to the next grade: with the land table, 34 is very low and 35 is low. A value at
// or past the last bound gets the last key.
const char* grade(uint32_t value, const Grade* table, size_t n, const char* last) {
  for (size_t i = 0; i < n; ++i)
    if (value < table[i].below) return table[i].key;
  return last;
}

// The bounds are fractions of the maximum in integer arithmetic. For m = 100 they are 12, 25, 50
// and 80, so 11 is low, 12 is average and 80 is hazardous. With m = 0 all four bounds are 0 and
// any value but 0 is hazardous.
const char* pollutionKey(uint32_t v, uint32_t m) {
  if (v == 0) return "T( QI_POLL_NONE )";
  const Grade table[] = {{m / 8, "T( QI_POLL_LOW )"},
                         {m / 4, "T( QI_POLL_AVERAGE )"},
                         {m / 2, "T( QI_POLL_HIGH )"},
                         {4 * m / 5, "T( QI_POLL_VERY_HIGH )"}};
  return grade(v, table, 4, "T( QI_POLL_HAZARDOUS )");
}

void addLine(List<QueryInfo, 9>& lines, const char* label, const char* text) {
  QueryInfo line;
  line.label = label;
  line.text = text;
  lines.append(line);
}

}  // namespace

void goZoneBuilding::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  // The base class adds its lines first, so the zone lines follow them in the panel.
  goBuilding::GetQueryInfo(lines);
  const goCity* city = g_city;
  uint32_t x = 0, z = 0;
  // The lookups below all use this one cell, so a building that covers several cells still reports
  // the figures of a single one.
  GetLocationInCellCoords(x, z);

  static const Grade kLand[] = {{35, "T( QI_LAND_VALUE_VERY_LOW )"},
                                {75, "T( QI_LAND_VALUE_LOW )"},
                                {130, "T( QI_LAND_VALUE_AVERAGE )"},
                                {175, "T( QI_LAND_VALUE_HIGH )"},
                                {225, "T( QI_LAND_VALUE_VERY_HIGH )"}};
  addLine(lines, "T( QI_LABEL_LAND_VALUE )",
          grade(land::LandValue(city, x, z), kLand, 5, "T( QI_LAND_VALUE_ASTRONOMICAL )"));

  // Zone 0 stands for no zone. It stays 0 without a city, a zone layer or a grid, or outside the
  // bounds, and the zone line is then left out.
  uint8_t zone = 0;
  const goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  if (zones && zones->HasGrid() && zones->InBounds(x, z)) zones->GetValue(x, z, zone);
  if (zone != 0) {
    static const struct { uint8_t zone; const char* key; } kZones[] = {
        {1, "T( QI_ZONE_RES_LD )"}, {2, "T( QI_ZONE_RES_MD )"},  {3, "T( QI_ZONE_RES_HD )"},
        {5, "T( QI_ZONE_COM_LD )"}, {6, "T( QI_ZONE_COM_MD )"},  {7, "T( QI_ZONE_COM_HD )"},
        {9, "T( QI_ZONE_IND_LD )"}, {10, "T( QI_ZONE_IND_MD )"}, {11, "T( QI_ZONE_IND_HD )"},
        {14, "T( QI_ZONE_AIRPORT )"}, {15, "T( QI_ZONE_SEAPORT )"}, {17, "T( QI_ZONE_LANDFILL )"}};
    const char* key = nullptr;
    for (const auto& k : kZones)
      if (k.zone == zone) key = k.key;
    if (!key) TW_LOG_ERROR("Unknown zone type.\f");
    addLine(lines, "T( QI_LABEL_ZONE_TYPE )", key);
  }

  if (zone != goZoneLayer::kLandfill) {
    // The first bound is 1, so only a crime value of exactly 0 reads as none; 46 is low and 47 is
    // average.
    const uint8_t crime = land::Crime(city, x, z);
    static const Grade kCrime[] = {{1, "T( QI_CRIME_NONE )"},
                                   {47, "T( QI_CRIME_LOW )"},
                                   {84, "T( QI_CRIME_AVERAGE )"},
                                   {122, "T( QI_CRIME_HIGH )"},
                                   {151, "T( QI_CRIME_VERY_HIGH )"}};
    addLine(lines, "T( QI_LABEL_CRIME )", grade(crime, kCrime, 5, "T( QI_CRIME_RAMPANT )"));
  }

  // The maxima are read once and shared by all zone buildings, so later queries keep grading
  // against the same figures. This has to come before the two pollution lines.
  if (!s_maximaTaken) {
    s_maxAir = land::MaxAirPollutionForUI();
    s_maxWater = land::MaxWaterPollutionForUI();
    s_maximaTaken = true;
  }
  addLine(lines, "T( QI_LABEL_AIR_POLLUTION )", pollutionKey(land::AirPollution(city, x, z), s_maxAir));
  addLine(lines, "T( QI_LABEL_WATER_POLLUTION )", pollutionKey(land::WaterPollution(city, x, z), s_maxWater));
}

}  // namespace Tarnwick
