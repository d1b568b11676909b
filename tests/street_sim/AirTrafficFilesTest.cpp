// The ".atm" air traffic files: the most vehicles and the vehicle list load
// through the real reader; a file without vehicles, with a line that does
// not convert or that ends early gives no asset and one log line, so that
// nothing later draws from an empty list.
#include <gtest/gtest.h>

#include "street_sim/SSAirTrafficManager.h"
#include "street_sim/StreetSimTestSupport.h"
#include "support/LogCapture.h"

namespace {

class AirTrafficFilesTest : public sstest::StreetSimTest {
protected:
  AssetPtr<SSAirTrafficManagerAttrib> atm(const std::vector<std::string>& lines) {
    writeFile("data/game/vehicles/producers/air/00000007.atm", sstest::crlf(lines));
    AssetPtr<SSAirTrafficManagerAttrib> a;
    SSStrtSimLayer::GetAirProducerAttrib(7, a);
    return a;
  }
};

TEST_F(AirTrafficFilesTest, TheMostPlanesAndTheirVehiclesLoad) {
  AssetPtr<SSAirTrafficManagerAttrib> a = atm({"4", "2", "112", "113"});
  ASSERT_NE(a.get(), nullptr);
  EXPECT_EQ(a->MaxPlanes(), 4);
  ASSERT_EQ(a->VehicleCount(), 2);
  EXPECT_EQ(a->Vehicle(1), SSStrtSimLayer::MakeVehicleAttribPath(113));
  for (int i = 0; i < 20; ++i) {
    const HX_FILE_REF v = a->GetAPlaneResInstId();
    EXPECT_TRUE(v == a->Vehicle(0) || v == a->Vehicle(1));
  }
  a.release();
}

TEST_F(AirTrafficFilesTest, FilesWithoutVehiclesOrWithBadLinesGiveNoAsset) {
  struct Case {
    std::vector<std::string> lines;
    const char* why;
  };
  const Case kCases[] = {{{"4", "0"}, "the vehicle count is not 1 or more"},
                         {{"4", "2", "112"}, "a vehicle identifier is missing"},
                         {{"4", "two", "112", "113"}, "the vehicle count is missing"},
                         {{"x"}, "the most vehicles are missing"},
                         {{"-1", "1", "112"}, "the most vehicles are below 0"},
                         {{}, "the most vehicles are missing"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    twtest::LogCapture log;
    AssetPtr<SSAirTrafficManagerAttrib> a = atm(c.lines);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_TRUE(log.contains(c.why)) << log.text();
    a.release();
  }
  // A missing file: no asset either.
  AssetPtr<SSAirTrafficManagerAttrib> none;
  EXPECT_FALSE(SSStrtSimLayer::GetAirProducerAttrib(9, none));
}

}  // namespace
