// The street simulation's resources over two cities in one process with the
// background loader: the first start loads the key vehicles on its thread
// (missing files leave empty entries), shutting down waits for it, and the
// second city starts no loader. Run under ThreadSanitizer too.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include "street_sim/StreetSimTestSupport.h"

namespace {

class SSLoaderTest : public gvtest::GvTest {};

TEST_F(SSLoaderTest, TwoCitiesInOneRunAndTheLoaderOnce) {
  const std::vector<std::string> vcl = {"0", "1 2 3", "40", "0 0 7", "0 0 9", "1000"};
  writeFile("data/game/vehicles/0000004b.vcl", sstest::crlf(vcl));
  writeFile("data/game/vehicles/00000032.vcl", sstest::crlf(vcl));
  const bool ranBefore = SSStrtSimLayer::BackgroundResLoadingCompleted();
  for (int city = 0; city < 2; ++city) {
    SCOPED_TRACE(city);
    SSStrtSimLayer::InitResources();
    SSStrtSimLayer::StartBackgroundResLoader();
    // The main thread asks for a key vehicle while the loader may load it.
    AssetPtr<SSVehicleAttrib> mine;
    EXPECT_TRUE(SSStrtSimLayer::GetVehicleAttrib(SSStrtSimLayer::MakeVehicleAttribPath(0x4b), mine));
    const bool loads = city == 0 && !ranBefore;
    EXPECT_EQ(SSStrtSimLayer::BackgroundResLoaderStatus(), loads ? 2 : 0);
    if (loads) {
      EXPECT_TRUE(SSStrtSimLayer::EndBackgroundResLoader());
      const AssetPtr<SSVehicleAttrib>* keys = SSStrtSimLayer::KeyVehicles();
      ASSERT_NE(keys, nullptr);
      EXPECT_EQ(keys[0].get(), mine.get());  // 0x4b first, shared with the main thread's
      EXPECT_TRUE(keys[1].isEmpty());        // 0x4c has no file
      EXPECT_NE(keys[14].get(), nullptr);    // 0x32 last
    } else {
      EXPECT_FALSE(SSStrtSimLayer::EndBackgroundResLoader());
    }
    EXPECT_TRUE(SSStrtSimLayer::BackgroundResLoadingCompleted());
    mine.release();
    SSStrtSimLayer::ShutdownResources();
    EXPECT_EQ(SSStrtSimLayer::KeyVehicles(), nullptr);
    EXPECT_EQ(SSStrtSimLayer::BlockFactory(), nullptr);
  }
}

}  // namespace
