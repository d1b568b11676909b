// Registered names: interning, normalisation, case-blind matching, length
// limits, unknown references, extensions and archive references.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FileFixture.h"

namespace {

using FileNames = FileTest;

TEST_F(FileNames, NormaliseAndMatch) {
  HX_FILE_REF ref = File::registerFilename("Data\\Sprites\\A.PNG", true);
  ASSERT_NE(ref, -1);
  EXPECT_STREQ(File::getFilename(ref), "data/sprites/a.png");

  struct Case {
    const char* path;
    bool normalise;
    bool same;
  };
  static const Case kCases[] = {
      {"data/sprites/a.png", false, true},
      {"data/sprites/a.png", true, true},
      {"DATA/SPRITES/A.PNG", false, true},   // matching ignores case
      {"data\\sprites\\a.png", false, false},  // but not the separator
      {"data/sprites/a.pn", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    HX_FILE_REF other = File::registerFilename(c.path, c.normalise);
    ASSERT_NE(other, -1);
    EXPECT_EQ(other == ref, c.same);
  }
  // A name registered without normalisation keeps its spelling.
  HX_FILE_REF raw = File::registerFilename("Saves\\My City.SAV", false);
  EXPECT_STREQ(File::getFilename(raw), "Saves\\My City.SAV");
  // An absolute path keeps its case when normalised (only bundle names are
  // lower case on disk); its separators are still made forward.
  HX_FILE_REF absolute = File::registerFilename("/Home/Player\\Saves/City.SAV", true);
  EXPECT_STREQ(File::getFilename(absolute), "/Home/Player/Saves/City.SAV");
}

TEST_F(FileNames, LongPathKeeps511Characters) {
  std::string longPath(600, 'x');
  HX_FILE_REF ref = File::registerFilename(longPath.c_str(), false);
  ASSERT_NE(ref, -1);
  EXPECT_EQ(std::strlen(File::getFilename(ref)), 511u);
  EXPECT_EQ(File::registerFilename(longPath.substr(0, 511).c_str(), false), ref);
  EXPECT_NE(File::registerFilename(longPath.substr(0, 510).c_str(), false), ref);
}

TEST_F(FileNames, UnknownReferences) {
  HX_FILE_REF none = -1;
  EXPECT_FALSE(File::valid(none));
  EXPECT_EQ(File::getFilename(none), nullptr);
  EXPECT_EQ(File::_getFileNode(none), nullptr);
  EXPECT_EQ(File::getFilename(123456), nullptr);
  EXPECT_EQ(File::_getFileNode(123456), nullptr);
  EXPECT_EQ(File::open(123456, "rb", false), nullptr);
  EXPECT_EQ(File::open(none, "rb", true), nullptr);
  EXPECT_EQ(File::registerFilename(nullptr, true), -1);

  HX_FILE_REF ref = File::registerFilename("a.txt", true);
  EXPECT_TRUE(File::valid(ref));
  File::reset(ref);
  EXPECT_EQ(ref, -1);
}

// Enough names to fill the first chunk and several grown ones: every
// reference stays distinct and keeps naming what it named.
TEST_F(FileNames, ManyNamesStayStable) {
  std::vector<HX_FILE_REF> refs;
  for (int i = 0; i < 3200; ++i) {
    std::string name = "data/file_" + std::to_string(i) + ".gvf";
    refs.push_back(File::registerFilename(name.c_str(), true));
    ASSERT_NE(refs.back(), -1);
  }
  for (int i = 0; i < 3200; i += 97) {
    std::string name = "data/file_" + std::to_string(i) + ".gvf";
    EXPECT_STREQ(File::getFilename(refs[i]), name.c_str());
    EXPECT_EQ(File::_getFileNode(refs[i])->ref, refs[i]);
    EXPECT_EQ(File::registerFilename(name.c_str(), false), refs[i]);
  }
}

TEST_F(FileNames, ConcurrentRegistrationAgrees) {
  constexpr int kThreads = 4, kNames = 500;
  std::vector<std::vector<HX_FILE_REF>> seen(kThreads, std::vector<HX_FILE_REF>(kNames, -1));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      // Each thread walks the same names from a different starting point.
      for (int k = 0; k < kNames; ++k) {
        int i = (k + t * kNames / kThreads) % kNames;
        std::string name = (t % 2 ? "DATA/SHARED_" : "data/shared_") + std::to_string(i);
        seen[t][i] = File::registerFilename(name.c_str(), true);
      }
      File::unregThread();
    });
  }
  for (auto& th : threads) th.join();
  for (int i = 0; i < kNames; ++i) {
    ASSERT_NE(seen[0][i], -1);
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][i], seen[0][i]) << i;
  }
}

TEST_F(FileNames, HasExt) {
  struct Case {
    const char* name;
    const char* ext;
    bool expected;
  };
  static const Case kCases[] = {
      {"data/base.HXZ", ".hxz", true},   {"data/base.hxz", ".hxz", true},
      {"data/basehxz", ".hxz", false},   {"data.v2/base", ".hxz", false},
      {"a.tar.hxz", ".hxz", true},       {"a.hxz.bak", ".hxz", false},
      {"a.hx", ".hxz", false},           {"", ".hxz", false},
      {nullptr, ".hxz", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(File::hasExt(c.name, c.ext), c.expected);
  }
}

// Archive references: newest first, removal of the first equal pair only,
// and the name stays registered.
TEST_F(FileNames, ArchiveReferences) {
  auto* a1 = reinterpret_cast<hxzFile*>(0x1000);
  auto* a2 = reinterpret_cast<hxzFile*>(0x2000);
  auto* e1 = reinterpret_cast<hxzEntry_t*>(0x10);
  auto* e2 = reinterpret_cast<hxzEntry_t*>(0x20);

  HX_FILE_REF ref = File::_registerFilename("Data\\App.GVF", a1, e1);
  ASSERT_NE(ref, -1);
  EXPECT_STREQ(File::getFilename(ref), "data/app.gvf");
  EXPECT_EQ(File::_registerFilename("data/app.gvf", a2, e2), ref);

  File::Node* node = File::_getFileNode(ref);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->archives, nullptr);
  EXPECT_EQ(node->archives->archive, a2);
  ASSERT_NE(node->archives->next, nullptr);
  EXPECT_EQ(node->archives->next->archive, a1);

  File::_removeArchiveReference(ref, a2, e1);  // no such pair: nothing changes
  EXPECT_EQ(node->archives->archive, a2);
  File::_removeArchiveReference(ref, a2, e2);
  EXPECT_EQ(node->archives->archive, a1);
  EXPECT_EQ(node->archives->next, nullptr);
  File::_removeArchiveReference(ref, a1, e1);
  EXPECT_EQ(node->archives, nullptr);
  EXPECT_STREQ(File::getFilename(ref), "data/app.gvf");

  File::_removeArchiveReference(-1, a1, e1);
  EXPECT_EQ(File::_registerFilename(nullptr, a1, e1), -1);
}

}  // namespace
