// The aging scenario: a coal plant placed in 1900 and updated every month
// until 1990 keeps full output to its decline age, then loses it linearly,
// and at the end of its life leaves defunct rubble with its own birth date
// through the building layer.
#include <gtest/gtest.h>

#include "game/building/tarnwick_gopowerplant.h"
#include "game/city/CityTestSupport.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_landservices.h"

namespace {

using namespace Tarnwick;

class AgingScenarioTest : public citytest::CityTest {};

TEST_F(AgingScenarioTest, CoalPlantDeclinesThenBecomesDefunctRubble) {
  ASSERT_TRUE(city->InitNewCity());  // the plant's monthly updates are the test's, as the power layer's
  city->SetSimDate(cRZDate(1, 1, 1900).DayNumber());
  writeFile("coal.gvf", "Tarnwick::goCoalPowerPlant::Data Coal { CellBoundsX = 4; CellBoundsZ = 4; CellHeight = 2; }\n");
  AssetRef ref;
  const goOccupant::Data* data =
      land::AcquireData(File::registerFilename("coal.gvf", true), &goOccupant::Data::s_typeInfo, ref);
  ASSERT_NE(data, nullptr);
  goBuildingLayer* layer = city->GetBuildingLayer();
  goOccupant* made = nullptr;
  ASSERT_TRUE(layer->CreateBuilding(data, &made));
  goPowerPlant* plant = static_cast<goPowerPlant*>(made);
  plant->SetLocationInCellCoords(10, 10);
  plant->SetOccupancyState(1);
  ASSERT_TRUE(layer->InsertBuilding(plant));
  const uint32_t born = cRZDate(1, 1, 1900).DayNumber();
  EXPECT_EQ(plant->m_birthDate, born);
  ASSERT_EQ(plant->MaxCapacity(), 3000u);
  const uint32_t life = plant->m_lifeSpan, decline = plant->m_declineAge;
  ASSERT_GE(life, 714u);
  ASSERT_LE(life, 966u);

  goOccupantManager* surface = city->GetOccupantManager(0);
  uint32_t months = 0, previous = 3000;
  goOccupant* at = plant;
  for (uint32_t year = 1900; year <= 1990 && at == plant; ++year)
    for (uint32_t month = 1; month <= 12 && at == plant; ++month) {
      if (year == 1900 && month == 1) continue;
      ++months;
      city->SetSimDate(cRZDate(month, 1, year).DayNumber());
      plant->Update();  // the power layer's monthly call
      ASSERT_TRUE(surface->GetOccupantAtCell(11, 11, &at));
      if (at != plant) break;
      SCOPED_TRACE(months);
      EXPECT_EQ(plant->IsAging(), months >= decline);
      const uint32_t c = plant->ActualCapacity();
      const uint32_t line = months <= decline ? 3000u : 3000u - 3000u * (months - decline) / (life - decline);
      EXPECT_EQ(c, line);  // full, then a straight line
      EXPECT_LE(c, previous);
      previous = c;
    }
  // The plant died the first month past its life span.
  EXPECT_EQ(months, life + 1);
  ASSERT_NE(at, nullptr);
  ASSERT_NE(at, plant);
  goPowerPlant* rubble = static_cast<goPowerPlant*>(at);
  EXPECT_EQ(rubble->getClass(), &goCoalPowerPlant::s_typeInfo);
  EXPECT_EQ(rubble->GetOccupancyState(), goBuildingLayer::kDestroyed);
  EXPECT_TRUE(rubble->m_defunct);
  EXPECT_EQ(rubble->m_birthDate, born);  // the old birth date, not the day it died
  EXPECT_EQ(rubble->m_lifeSpan, life);
  EXPECT_EQ(rubble->m_declineAge, decline);
  EXPECT_FALSE(rubble->IsAging());  // destroyed: not counted as an aging plant
  EXPECT_TRUE(goOccupant::IsOnDestroyList(plant));
  // The rubble is saved with the building layer and stays rubble at its updates.
  EXPECT_EQ(rubble->getParent(), layer);
  city->SetSimDate(cRZDate(1, 1, 1990).DayNumber());
  rubble->Update();
  EXPECT_EQ(rubble->ActualCapacity(), 0u);
  ASSERT_TRUE(surface->GetOccupantAtCell(11, 11, &at));
  EXPECT_EQ(at, rubble);
  ref.release();
}

}  // namespace
