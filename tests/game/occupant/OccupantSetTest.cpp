// Occupant and building sets: loading entries, sharing data and listing it.
#include "OccupantTestSupport.h"
#include "game/occupant/tarnwick_occupantset.h"

using namespace occtest;

namespace {

// Adds a loader for sets written as text inside the test.
class OccupantSetTest : public OccupantTest {
protected:
  // Writes the text to a file and loads it as an OccupantSet, which also admits the derived
  // BuildingSet. The caller must check the result for null and destroy it.
  OccupantSet* loadSet(const char* name, const std::string& text) {
    writeFile(name, text);
    objSerial* o = objSerial::_load(File::registerFilename(name, true), &OccupantSet::s_typeInfo);
    return hxCast<OccupantSet>(static_cast<Object*>(o));
  }
};

// Stands for "everything", because getOccupants lists nothing when it is given no filter.
struct AcceptAll : ObjectFilter<goOccupant::Data> {
  bool Test(const goOccupant::Data*) override { return true; }
};
// Passes the 3x2 data and rejects the 1x1 data, whose width is exactly 1.
struct WideOnly : ObjectFilter<goOccupant::Data> {
  bool Test(const goOccupant::Data* d) override { return d->m_cellBoundsX > 1; }
};

TEST_F(OccupantSetTest, EntriesLoadShareAndFilter) {
  dataFile(1, 1);
  dataFile(3, 2);
  OccupantSet* a = loadSet("a.gvf",
                           "Tarnwick::OccupantSet A {\n"
                           "  Tarnwick::OccupantSet::Node Small { File = ~occ_1x1.gvf; }\n"
                           "  Tarnwick::OccupantSet::Node Empty { }\n"
                           "  Tarnwick::OccupantSet::Node Missing { File = ~nowhere.gvf; }\n"
                           "  Tarnwick::OccupantSet::Node Wide { File = ~occ_3x2.gvf; }\n"
                           "}\n");
  // The cast itself checks nothing, so the hxIsA assertion below has to pass before a BuildingSet
  // member is read.
  BuildingSet* b = static_cast<BuildingSet*>(loadSet("b.gvf",
                           "Tarnwick::BuildingSet B {\n"
                           "  Tarnwick::BuildingSet::Node Wide { File = ~occ_3x2.gvf; Preview = ~p.spr; }\n"
                           "}\n"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(hxIsA<BuildingSet>(b));
  // The text gives no scale, so this is the registered default.
  EXPECT_EQ(b->m_buildingSelectScale, 1.0f);

  twtest::LogCapture quiet;
  a->load();
  b->load();
  EXPECT_TRUE(a->findChild<OccupantSet::Node>()->load());  // loading again is fine

  LinkedList<const goOccupant::Data*, 0> all, wide, none;
  AcceptAll accept;
  WideOnly wideOnly;
  a->getOccupants(all, &accept);
  a->getOccupants(wide, &wideOnly);
  b->getOccupants(none, nullptr);  // the filter is required
  EXPECT_EQ(all.getCount(), 2u);   // the empty and the missing entries add nothing
  ASSERT_EQ(wide.getCount(), 1u);
  EXPECT_EQ(none.getCount(), 0u);

  LinkedList<const goOccupant::Data*, 0> fromB;
  b->getOccupants(fromB, &accept);
  ASSERT_EQ(fromB.getCount(), 1u);
  // The lists hold pointers, so this compares identity: equal contents in two separate objects
  // would fail.
  EXPECT_EQ(*fromB.begin(), *wide.begin());  // one shared data object

  a->destroy();
  b->destroy();
  // Collecting comes after both sets are destroyed, since their entries hold references to the
  // shared data until then.
  IInstanceObject::CollectGarbage();
  EXPECT_EQ(m_factory.getNodeCount(), 0);  // every reference was given back
}

}  // namespace
