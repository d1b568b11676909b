// Occupants: the flag byte, orientation, footprint, the shared data and its
// footprint check, older save keys, and the save/load round trip.
#include "OccupantTestSupport.h"

using namespace occtest;

namespace {

// Gives these cases their own suite name on top of the shared fixture.
class OccupantBaseTest : public OccupantTest {};

TEST_F(OccupantBaseTest, NewOccupantIsRemovableUnrotatedAndOutsideTheCity) {
  goBuilding b;
  // 3 is both removal bits set with the rotation bits clear.
  EXPECT_EQ(b.GetOccData(), 3);
  EXPECT_TRUE(b.CanSimRemove());
  EXPECT_TRUE(b.CanUserRemove());
  // 9 is no valid rotation, so reading 0 afterwards proves that the call wrote its output.
  uint32_t r = 9;
  EXPECT_TRUE(b.GetRotationFlag(r));
  EXPECT_EQ(r, 0u);
  EXPECT_FALSE(b.IsInCity());
  // Without data: no size, no name, layer 1, outputs untouched.
  EXPECT_EQ(b.SizeInCellsX(), 0u);
  EXPECT_EQ(b.GetName(), nullptr);
  EXPECT_EQ(b.GetOccLayerFlag(), 1u);
  sIGZRectUint32 rect(7, 7, 7, 7);
  b.GetBoundingRectInCellCoords(rect);
  EXPECT_EQ(rect, sIGZRectUint32(7, 7, 7, 7));
}

TEST_F(OccupantBaseTest, OrientationAngles) {
  struct Case {
    uint16_t angle;
    uint32_t rotation;
  };
  // The values sit on the edges of the quarter-turn ranges. Rotation 1 runs from 0x1FFF to 0x5FFE,
  // which is 0x4000 angles, and rotation 0 wraps round zero, from 0xDFFF up to 0x1FFE.
  const Case cases[] = {{0x0000, 0}, {0x1FFE, 0}, {0x1FFF, 1}, {0x5FFE, 1}, {0x5FFF, 2},
                        {0x9FFF, 3}, {0xDFFE, 3}, {0xDFFF, 0}, {0xFFFF, 0}};
  goBuilding b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    // Starting from 3, with both rotation bits set, shows for the rows expecting 0, 1 or 2 that
    // SetOrientation replaces the old bits and does not merely add to them.
    b.SetRotationFlag(3);
    b.SetOrientation(c.angle, 5, 6);
    uint32_t r = 9;
    b.GetRotationFlag(r);
    EXPECT_EQ(r, c.rotation);
  }
  // Each angle after the first is one below a multiple of 0x4000. All four lie inside the range of
  // their own rotation, so feeding one back to SetOrientation keeps it: 0x3FFF falls between
  // 0x1FFF and 0x5FFE and gives 1 again.
  const uint16_t expected[4] = {0, 0x3FFF, 0x7FFF, 0xBFFF};
  for (uint32_t r = 0; r < 4; ++r) {
    b.SetRotationFlag(r);
    uint16_t a = 1, y = 1, z = 1;
    b.GetOrientation(a, y, z);
    EXPECT_EQ(a, expected[r]);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);
  }
  // The mask 0xE7 drops bits 3 and 4. The loop ended at rotation 3, so the byte is 0x1B and leaves
  // 3, the removal bits a new occupant starts with.
  EXPECT_EQ(b.GetOccData() & 0xE7, 3);  // rotation touches bits 3-4 only
}

TEST_F(OccupantBaseTest, FootprintRectangleAndBounds) {
  goBuilding* b = building(3, 2, 10, 20);
  b->SetAlt(4);
  sIGZRectUint32 r;
  b->GetBoundingRectInCellCoords(r);
  // Both corners are inclusive: 10 + 3 - 1 = 12 and 20 + 2 - 1 = 21.
  EXPECT_EQ(r, sIGZRectUint32(10, 20, 12, 21));
  cTW3CityBounds bounds;
  b->GetBounds(bounds);
  // A cell is 256 units, so cell 10 starts at 2560 and cell 20 at 5120.
  EXPECT_EQ(bounds.min, cTW3CityCoord(2560, 5120, 4 << 8));
  // In x and z the maximum is the start of the last covered cell, 12 and 21, not the far edge of
  // it. The height runs from level 4 to 5.
  EXPECT_EQ(bounds.max, cTW3CityCoord(12 << 8, 21 << 8, 5 << 8));
  EXPECT_EQ(b->SizeInAnimCellsX(), 3u << 8);
  EXPECT_EQ(b->GetGeomFlag(), 0x104u);
  EXPECT_TRUE(b->IsGeomFlag(0x100));
  EXPECT_FALSE(b->IsGeomFlag(0x800));
  cTW3CityCoord c;
  // Only whole cells are kept: 0x1FF lies in cell 1 and comes back as 0x100.
  b->SetLocation(cTW3CityCoord(0x1FF, 0x2FF, 0x3FF));
  b->GetLocation(c);
  EXPECT_EQ(c, cTW3CityCoord(0x100, 0x200, 0x300));
}

TEST_F(OccupantBaseTest, DataWithoutFootprintIsRefusedAtLoad) {
  struct Case {
    const char* what;
    const char* body;
  };
  // Sizes are the low 8 bits, so 256 is as empty as 0.
  const Case cases[] = {
      {"no CellBoundsX", "CellBoundsZ = 2;"},
      {"zero CellBoundsZ", "CellBoundsX = 2; CellBoundsZ = 0;"},
      {"256 cells wide", "CellBoundsX = 256; CellBoundsZ = 1;"},
  };
  // Gives each case a file name of its own, so no case can meet a file registered by an earlier
  // one.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "bad" + std::to_string(n++) + ".gvf";
    writeFile(name, std::string("Tarnwick::goBuilding::Data Bad { ") + c.body + " }\n");
    goBuilding* b = new goBuilding;
    // Has to exist before Init runs, or the refusal message would not be captured.
    twtest::LogCapture log;
    EXPECT_FALSE(b->Init(File::registerFilename(name.c_str(), true), nullptr));
    EXPECT_TRUE(log.contains("has no cells"));
    // A refused Init leaves no data bound, so the occupant is still in its unbound state when it
    // is destroyed.
    EXPECT_EQ(b->GetAttribData(), nullptr);
    b->destroy();
  }
}

TEST_F(OccupantBaseTest, SharedDataValues) {
  writeFile("shop.gvf",
            "Tarnwick::goBuilding::Data Shop { Name = T( \"Shop\" ); CellBoundsX = 2; CellBoundsZ = 3; CellHeight = 300; "
            "PipeLayer = true; SubwayLayer = true; Flammability = 40; IgnoreUtils = true; PowerConsumption = 300; "
            "VehicleProducerId = 5; }\n");
  const HX_FILE_REF file = File::registerFilename("shop.gvf", true);
  goBuilding* a = new goBuilding;
  goBuilding* b = new goBuilding;
  ASSERT_TRUE(a->Init(file, nullptr));
  ASSERT_TRUE(b->Init(file, nullptr));
  // Two occupants initialised from one file share a single data object; the pointers are compared,
  // not the contents.
  EXPECT_EQ(a->getData(), b->getData());
  EXPECT_EQ(std::u16string(a->GetName()), u"Shop");
  // Only the low 8 bits of a size count: 300 - 256 = 44.
  EXPECT_EQ(a->SizeInCellsY(), 300u & 0xFF);
  // Pipe (2) and subway (4) together; the surface bit is absent because the file does not set it.
  EXPECT_EQ(a->GetOccLayerFlag(), 6u);
  // The power figure is cut to 8 bits as well, so 300 reads as 44.
  EXPECT_EQ(a->PowerRequired(), 44);
  // False despite the 44 above, in data that sets IgnoreUtils.
  EXPECT_FALSE(a->NeedsPower());
  EXPECT_FALSE(a->NeedsWater());
  // The producer id is kept although no street simulation loads its attributes yet.
  const goBuilding::Data* data = static_cast<const goBuilding::Data*>(a->getData());
  EXPECT_EQ(data->m_vehicleProducerId, 5u);
  AssetRef attrib;
  EXPECT_FALSE(data->GetVehicleProducerAttrib(attrib));
  a->destroy();
  b->destroy();
}

TEST_F(OccupantBaseTest, OlderKeysOverrideTheFlagByte) {
  // "Rotation" 6 is rotation 2, "InOccManager" 5 the Surface and subway
  // bits, and the reserved bit never survives a load.
  const std::string text =
      "Tarnwick::goBuilding B { OccData = 4; CanSimRemove = false; Rotation = 6; InOccManager = 5; CellX = 3; }\n";
  LinkedList<objSerial*, 0> objects;
  ASSERT_TRUE(objSerial::load(&objects, (unsigned char*)text.data(), text.size()));
  ASSERT_EQ(objects.getCount(), 1u);
  // The cast is unchecked; it relies on the text naming goBuilding as its only object.
  goBuilding* b = static_cast<goBuilding*>(*objects.begin());
  uint32_t r = 0;
  b->GetRotationFlag(r);
  // 6 is binary 110, and its low two bits give rotation 2.
  EXPECT_EQ(r, 2u);
  EXPECT_FALSE(b->CanSimRemove());
  EXPECT_FALSE(b->CanUserRemove());  // OccData 4 had bit 1 clear and no older key set it
  // 5 is 1 + 4, the bits of the surface and subway layers.
  EXPECT_EQ(b->GetIsInCityFlag(), 5u);
  EXPECT_EQ(b->GetOccData() & 4, 0);
  uint32_t x = 0, z = 0;
  b->GetLocationInCellCoords(x, z);
  EXPECT_EQ(x, 3u);
  b->destroy();
}

TEST_F(OccupantBaseTest, SaveLoadRoundTripThroughTheDataFile) {
  goBuildingBudget* b = new goBuildingBudget;
  ASSERT_TRUE(b->Init(dataFile(2, 2), nullptr));
  // Cell coordinates are saved as single bytes, so 250 is close to the largest that can be stored.
  b->SetLocationInCellCoords(17, 250);
  b->SetAlt(9);
  b->SetRotationFlag(3);
  b->SetUserRemove(false);
  b->SetOccupancyState(0x11);
  b->m_monthlyUpkeep = 75;
  b->SetFundingPercentage(50);

  // Both formats save the same untouched original, so neither pass depends on the other.
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    LinkedList<objSerial*, 0> out;
    out.append(b);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(objSerial::save(&out, binary, &bytes, &size, MEM_TEMP));
    LinkedList<objSerial*, 0> in;
    ASSERT_TRUE(objSerial::load(&in, bytes, size));
    // The buffer was allocated by save from MEM_TEMP and is returned to that heap. It goes only
    // after load has read it, and the checks below then run without it.
    MemoryManager::Free(MEM_TEMP, bytes);
    ASSERT_EQ(in.getCount(), 1u);
    goBuildingBudget* c = hxCast<goBuildingBudget>(static_cast<Object*>(*in.begin()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getDataFile(), b->getDataFile());
    // Compares the whole flag byte, so rotation 3 and the cleared user-removal bit are covered
    // together.
    EXPECT_EQ(c->GetOccData(), b->GetOccData());
    EXPECT_EQ(c->GetAlt(), 9);
    uint32_t x = 0, z = 0;
    c->GetLocationInCellCoords(x, z);
    EXPECT_EQ(x, 17u);
    EXPECT_EQ(z, 250u);
    EXPECT_EQ(c->GetOccupancyState(), 0x11);
    EXPECT_EQ(c->GetMonthlyUpkeep(), 75u);
    // 50 percent of 75 is 37.5, cut down to 37.
    EXPECT_EQ(c->GetMonthlyBudget(), 37u);
    EXPECT_EQ(c->GetFundingPercent(), 50u);
    // The loaded occupant binds its data again from the saved file.
    ASSERT_TRUE(c->Init(c->getDataFile(), nullptr));
    EXPECT_EQ(c->getData(), b->getData());
    c->destroy();
  }
  b->destroy();
}

}  // namespace
