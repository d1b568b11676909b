// The shipped airport data: a city founded from the bundle binds a
// goAirportDeveloper in the "Airport" slot whose runway and airpark rules
// each accept their family (no role missing, every airpark kind present).
#include <gtest/gtest.h>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/zone/tarnwick_airportrules.h"
#include "game/zone/tarnwick_goairportdeveloper.h"

using namespace Tarnwick;

namespace {

class AirportDataTest : public shelltest::BundleDataTest {};

TEST_F(AirportDataTest, TheShippedAirportDeveloperTakesBothFamilies) {
  HeadlessCity sim;
  ASSERT_TRUE(sim.Create(64, kPaused, 1)) << sim.error();
  goZoneLayer* zones = sim.GetCity()->GetZoneLayer();
  ASSERT_NE(zones, nullptr);
  goAirportDeveloper* dev = nullptr;
  for (auto* d = zones->findChild<goAirportDeveloper>(); d && !dev; d = zones->findChild<goAirportDeveloper>(d))
    if (std::string(d->getName()) == "Airport") dev = d;
  ASSERT_NE(dev, nullptr);
  const goRunwayDeveloperRule* runway = dev->findChild<goRunwayDeveloperRule>();
  const goAirparkDeveloperRule* airpark = dev->findChild<goAirparkDeveloperRule>();
  ASSERT_NE(runway, nullptr);
  ASSERT_NE(airpark, nullptr);
  EXPECT_EQ(runway->FamilyCount(), 1u);
  EXPECT_EQ(airpark->FamilyCount(), 1u);
  EXPECT_EQ(runway->mMaxDistFromTransport, 6);
}

}  // namespace
