// Data-file factory: one parsed document per file, kept until collected.
#include <gtest/gtest.h>

#include "GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"

using namespace gvtest;

namespace {

// Checks how references to the same data file share a single parsed document. Each test builds its
// own gvFileFactory, which publishes itself in g_gvFileFactory while it lives, and asks it through
// open() for the document of a registered file. A document starts unloaded, one load() shows
// through both references to it, and releasing them keeps the parsed contents until
// collectGarbage(). References go back before the factory is destroyed, except in the last test,
// which leaves one out on purpose.
class gvFileFactoryTest : public GvTest {
protected:
  gvFile* open(gvFileFactory& f, HX_FILE_REF file, AssetRef* ref) {
    if (!f.create(new gvFile::Info(file), ref)) return nullptr;
    return static_cast<gvFile*>(ref->getAsset());
  }
};

TEST_F(gvFileFactoryTest, DocumentsAreSharedAndParsedOnce) {
  writeFile("data/app.gvf", "a = 1;\n");
  gvFileFactory factory;
  EXPECT_EQ(g_gvFileFactory, &factory);
  const HX_FILE_REF file = File::registerFilename("data/app.gvf", true);
  AssetRef r1, r2;
  gvFile* d1 = open(factory, file, &r1);
  gvFile* d2 = open(factory, file, &r2);
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d1, d2);
  EXPECT_EQ(d1->getFilename(), file);
  EXPECT_FALSE(d1->isLoaded());
  ASSERT_TRUE(d1->load());
  EXPECT_TRUE(d2->isLoaded());

  // Released and asked for again before a collection: the same parsed document.
  factory.release(&r1);
  factory.release(&r2);
  // The new contents tell the two cases apart: finding "a" below means the old parse was kept, and
  // finding "b" later means the file was read again.
  writeFile("data/app.gvf", "b = 2;\n");
  AssetRef r3;
  gvFile* d3 = open(factory, file, &r3);
  EXPECT_EQ(d3, d1);
  EXPECT_TRUE(d3->isLoaded());
  EXPECT_NE(findValue(*d3, d3->getRoot(), "a"), nullptr);
  factory.release(&r3);

  // After a collection the file is read again.
  factory.collectGarbage();
  AssetRef r4;
  gvFile* d4 = open(factory, file, &r4);
  ASSERT_NE(d4, nullptr);
  EXPECT_FALSE(d4->isLoaded());
  ASSERT_TRUE(d4->load());
  EXPECT_NE(findValue(*d4, d4->getRoot(), "b"), nullptr);
  factory.release(&r4);
}

TEST_F(gvFileFactoryTest, FailedParseStaysLoaded) {
  // The stray '+' fails the parse after a = 1 has been stored, so load() returns false while "a"
  // stays readable.
  writeFile("broken.gvf", "a = 1;\n+\n");
  gvFileFactory factory;
  const HX_FILE_REF file = File::registerFilename("broken.gvf", true);
  AssetRef r1, r2;
  gvFile* d1 = open(factory, file, &r1);
  EXPECT_FALSE(d1->load());
  gvFile* d2 = open(factory, file, &r2);
  EXPECT_TRUE(d2->isLoaded());
  EXPECT_NE(findValue(*d2, d2->getRoot(), "a"), nullptr);
  factory.release(&r1);
  factory.release(&r2);

  // A file that cannot be opened leaves an empty, loaded document.
  AssetRef r3;
  gvFile* d3 = open(factory, File::registerFilename("missing.gvf", true), &r3);
  EXPECT_FALSE(d3->load());
  EXPECT_TRUE(d3->isLoaded());
  EXPECT_EQ(countValues(d3->getRoot()), 0);
  factory.release(&r3);
}

TEST_F(gvFileFactoryTest, SaveToTheDocumentsFile) {
  gvFileFactory factory;
  AssetRef r;
  gvFile* doc = open(factory, File::registerFilename("out/saved.gvf", true), &r);
  ASSERT_TRUE(loadText(*doc, "a = 1; G { b = \"x\"; }"));
  std::filesystem::create_directories(m_dir + "/out");
  ASSERT_TRUE(doc->save(false));
  EXPECT_EQ(readFile("out/saved.gvf"), saveText(*doc));
  ASSERT_TRUE(doc->save(true));
  EXPECT_EQ(readFile("out/saved.gvf"), saveBinary(*doc));
  // The file now holds the binary form, and the same load() takes it without being told so.
  ASSERT_TRUE(doc->load());
  EXPECT_NE(findGroup(*doc, doc->getRoot(), "G"), nullptr);
  factory.release(&r);

  gvFile memoryOnly;
  EXPECT_FALSE(memoryOnly.save(false));  // no file
  EXPECT_FALSE(memoryOnly.load());
}

TEST_F(gvFileFactoryTest, ShutdownWithAnOutstandingReference) {
  writeFile("kept.gvf", "a = 1;\n");
  LogCapture log;
  // Declared outside the block so that the handle outlives the factory, whose destructor then
  // clears the asset pointer in it.
  AssetRef kept;
  {
    gvFileFactory factory;
    gvFile* doc = open(factory, File::registerFilename("kept.gvf", true), &kept);
    ASSERT_TRUE(doc->load());
  }
  EXPECT_EQ(g_gvFileFactory, nullptr);
  EXPECT_TRUE(log.contains("outstanding reference")) << log.text();
  EXPECT_EQ(kept.getAsset(), nullptr);
  kept.release();  // safe after the factory is gone
  EXPECT_TRUE(kept.isEmpty());
}

}  // namespace
