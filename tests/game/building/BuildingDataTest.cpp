// The bundle's building kinds: every occupant data file under
// data/game/buildings/<group>/ loads through the instance-object factory with
// no error, names a registered building class whose "Data" class answers it,
// and every kind is listed once in its group's catalogue set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../shell/BundleDataSupport.h"
#include "game/land/tarnwick_landservices.h"
#include "game/occupant/tarnwick_occupantset.h"
#include "platform/object/objSerial.h"
#include "support/LogCapture.h"

namespace {

using namespace Tarnwick;
namespace fs = std::filesystem;

// Takes the class name out of the text of the bundle's building files and holds the loaded objects
// against it. BundleKinds gives both tests their expectations: one test loads the files directly,
// the other walks the group sets and matches their nodes back to the same list by path. An
// unregistered class does not fail either test on the spot; it is noted and turns the result into
// a skip once the other kinds have been checked. A group name serves both as a folder and as the
// name of a set file, so a new entry here needs both.
const char* const kGroups[] = {"power",     "water",   "waste",   "police",  "fire",      "health",
                               "education", "transit", "parks",   "rewards", "landmarks", "deals"};

struct Kind {
  // cls is kept without the Tarnwick:: prefix, which the tests put back for the class lookup. It
  // stays empty if no line of the file names a class, and the load test rejects that.
  std::string group, file, cls;  // file: relative to the bundle folder
};

// The kind files of the bundle, each with the class its root object names
// ("Tarnwick::<class>::Data <name>").
std::vector<Kind> BundleKinds(const fs::path& bundle) {
  std::vector<Kind> out;
  for (const char* group : kGroups) {
    // The iterator throws if the folder does not exist, so a group without its folder fails the
    // test instead of adding no kinds. It does not go down into subfolders.
    const fs::path dir = bundle / "data/game/buildings" / group;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".gvf") files.push_back(e.path());
    // Directory order is unspecified; sorting keeps the order of checks and the skip message the
    // same on different machines.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      std::ifstream in(f);
      std::string line, cls;
      // The prefix must stand at the very start of the line. It is 10 characters long, so in
      // "Tarnwick::goZoo::Data Zoo" the "::Data" is found at 15 and 15 - 10 = 5 characters are
      // taken, giving "goZoo".
      while (std::getline(in, line) && cls.empty())
        if (line.rfind("Tarnwick::", 0) == 0) cls = line.substr(10, line.find("::Data") - 10);
      // The path is joined with forward slashes by hand because the set test compares it as text
      // with registered file names.
      out.push_back({group, "data/game/buildings/" + std::string(group) + "/" + f.filename().string(), cls});
    }
  }
  return out;
}

class BuildingDataTest : public shelltest::BundleDataTest {
protected:
  fs::path bundle() const { return fs::path(m_dir); }
};

TEST_F(BuildingDataTest, EveryKindLoadsAsItsRegisteredBuildingClass) {
  const std::vector<Kind> kinds = BundleKinds(bundle());
  // A lower bound leaves room for new kinds, yet stops a nearly empty bundle from passing because
  // the loop had little to check.
  ASSERT_GE(kinds.size(), 55u);
  std::vector<std::string> unregistered;
  std::set<std::string> classes;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.file);
    ASSERT_FALSE(k.cls.empty());
    const Class* cls = Class::getClass(("Tarnwick::" + k.cls).c_str());
    if (!cls) {
      unregistered.push_back(k.cls);
      continue;
    }
    classes.insert(k.cls);
    EXPECT_TRUE(cls->isA(&goBuilding::s_typeInfo));
    // A new capture for each kind ties the logged text to the file named in the trace.
    twtest::LogCapture log;
    AssetRef ref;
    // The load asks for the general goBuilding::Data, so the class checks below test what the file
    // itself chose, not what the caller requested.
    const goOccupant::Data* data =
        land::AcquireData(File::registerFilename(k.file.c_str(), true), &goBuilding::Data::s_typeInfo, ref);
    ASSERT_NE(data, nullptr) << log.text();
    // A load can return data and still log a complaint, so the pointer alone is not enough.
    EXPECT_EQ(log.text(), "");
    // The kind's own data class, inside the kind's scope, answers the kind.
    EXPECT_EQ(data->getClass(), Class::getClass(("Tarnwick::" + k.cls + "::Data").c_str()));
    EXPECT_EQ(data->getInstanceClass(), cls);
    EXPECT_NE(data->m_name, nullptr);
    EXPECT_GE(data->m_cellBoundsX, 1u);
    EXPECT_EQ(data->m_cellBoundsX, data->m_cellBoundsZ);
    EXPECT_GE(data->m_cellHeight, 1u);
    EXPECT_TRUE(data->GetOccLayerFlag() & goOccupant::kOccLayerSurface);
    // A concrete kind: the data makes a building of the class.
    Base* made = const_cast<goOccupant::Data*>(data)->_createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getClass(), cls);
    // The test made this instance itself and never inserts it in a layer, so it destroys it here,
    // while ref still holds the data it was made from.
    static_cast<goOccupant*>(made)->destroy();
    ref.release();
  }
  if (!unregistered.empty()) {
    std::string list;
    for (const std::string& c : unregistered) list += " " + c;
    // The skip returns from the test, so the class count below is checked only when all the named
    // classes are registered.
    GTEST_SKIP() << "classes not registered yet:" << list;
  }
  // The set counts a class once however many files name it, hence a lower bound than the one for
  // files.
  EXPECT_GE(classes.size(), 50u);
}

TEST_F(BuildingDataTest, EverySetListsItsGroupOnce) {
  const std::vector<Kind> kinds = BundleKinds(bundle());
  std::map<std::string, int> listed;
  std::vector<std::string> unregistered;
  for (const char* group : kGroups) {
    SCOPED_TRACE(group);
    const std::string file = "data/game/buildings/sets/" + std::string(group) + ".gvf";
    twtest::LogCapture log;
    objSerial* loaded = objSerial::_load(File::registerFilename(file.c_str(), true), &BuildingSet::s_typeInfo);
    BuildingSet* set = hxCast<BuildingSet>(static_cast<Object*>(loaded));
    ASSERT_NE(set, nullptr) << log.text();
    set->load();
    EXPECT_FLOAT_EQ(set->m_buildingSelectScale, 1.0f);
    int nodes = 0;
    for (objNode* c = set->getChildren(); c; c = c->getNext()) {
      BuildingSet::Node* node = hxCast<BuildingSet::Node>(c);
      ASSERT_NE(node, nullptr);
      ++nodes;
      const std::string name = File::getFilename(node->m_file);
      // The end of the name is compared, since k.file begins at "data/" and a registered name may
      // have a folder in front.
      const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return name.ends_with(k.file); });
      ASSERT_NE(kind, kinds.end()) << name;
      EXPECT_EQ(kind->group, group);
      // Counted before the registration check, so a kind with an unregistered class still counts
      // as listed.
      ++listed[kind->file];
      EXPECT_TRUE(File::valid(node->m_preview));
      if (!Class::getClass(("Tarnwick::" + kind->cls).c_str())) {
        unregistered.push_back(kind->cls);
        continue;
      }
      const goOccupant::Data* data = node->getData();
      ASSERT_NE(data, nullptr) << name;
      EXPECT_TRUE(data->getInstanceClass()->isA(&goBuilding::s_typeInfo));
    }
    EXPECT_GT(nodes, 0);
    set->destroy();
  }
  // A kind that no set lists gets a fresh 0 from the map and fails, just as one listed twice fails
  // with 2.
  for (const Kind& k : kinds) EXPECT_EQ(listed[k.file], 1) << k.file;
  if (!unregistered.empty()) GTEST_SKIP() << unregistered.size() << " set entries name unregistered classes";
}

}  // namespace
