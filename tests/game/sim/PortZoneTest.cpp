// Zone-building classes: their ancestry, their utility needs, and the port
// pieces' "PortType".
#include <gtest/gtest.h>

#include "game/occupant/OccupantTestSupport.h"
#include "game/zone/tarnwick_gocomzonedeveloper.h"
#include "game/zone/tarnwick_goindzonedeveloper.h"
#include "game/zone/tarnwick_golandfilldeveloper.h"
#include "game/zone/tarnwick_goreszonedeveloper.h"
#include "game/zone/tarnwick_port.h"

namespace {

using namespace Tarnwick;

// Each row is looked up by name at run time, and the needs are read from a live object made
// through the class's own allocator, not from static data.
TEST(ZoneBuildingClasses, AncestryAndUtilityNeeds) {
  struct Case {
    const char* name;
    const char* ancestor;
    // Whether the class has an allocator. In rows with false, such as Residential and IndDirty,
    // the two needs columns are never compared.
    bool concrete;
    bool needsWater;
    bool needsPower;
  };
  const Case cases[] = {
      {"Tarnwick::Residential", "Tarnwick::goZoneBuilding", false, true, true},
      {"Tarnwick::ResLowDHighLV", "Tarnwick::Residential", true, false, true},
      {"Tarnwick::ResMedDLowLV", "Tarnwick::Residential", true, true, true},
      {"Tarnwick::ComLowDMedHighLV", "Tarnwick::Commercial", true, false, true},
      {"Tarnwick::ComHighDLowMedLV", "Tarnwick::Commercial", true, true, true},
      {"Tarnwick::IndDirtyLowD", "Tarnwick::IndDirty", true, false, true},
      {"Tarnwick::IndCleanHighD", "Tarnwick::IndClean", true, true, true},
      {"Tarnwick::IndAgriculture", "Tarnwick::Industrial", true, true, true},
      {"Tarnwick::IndDirty", "Tarnwick::Industrial", false, true, true},
      {"Tarnwick::Landfill", "Tarnwick::goZoneBuilding", true, false, false},
      {"Tarnwick::Airport", "Tarnwick::Port", true, true, true},
      {"Tarnwick::Seaport", "Tarnwick::Port", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Class* cls = Class::getClass(c.name);
    // A missing class ends the whole test here, so the rows after it do not run.
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->isA(Class::getClass(c.ancestor)));
    EXPECT_EQ(cls->getAllocator() != nullptr, c.concrete);
    // Without an allocator there is no object to ask about water or power.
    if (!c.concrete) continue;
    goBuilding* b = hxCast<goBuilding>(cls->getAllocator()());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->NeedsWater(), c.needsWater);
    EXPECT_EQ(b->NeedsPower(), c.needsPower);
    const Class* data = b->_getDataClass();
    ASSERT_NE(data, nullptr);
    goOccupant::Data* d = hxCast<goOccupant::Data>(data->getAllocator()());
    ASSERT_NE(d, nullptr);
    // Checks the pairing in both directions: the building names its data class, and that data must
    // name the same building class again, so Airport's data has to answer Airport and not its
    // ancestor Port.
    EXPECT_EQ(d->getInstanceClass(), cls);
    delete d;
    delete b;
  }
}

// The data is default-constructed with no file read, so the 0 is the value a piece keeps when
// nothing sets its port type.
TEST(ZoneBuildingClasses, AirportDataWithoutPortTypeIsAGroundPiece) {
  Airport::Data data;
  EXPECT_EQ(data.mPortType, 0);
  EXPECT_TRUE(data.getClass()->isA(&Port::Data::s_typeInfo));
  EXPECT_TRUE(data.getClass()->isA(&goZoneBuilding::Data::s_typeInfo));
  // Port's data is abstract like the kinds above without an allocator.
  EXPECT_EQ(Port::Data::s_typeInfo.getAllocator(), nullptr);
}

}  // namespace
