// Instance objects: templates are loaded once per (class, file) and shared.
#include <gtest/gtest.h>

#include "SerialClasses.h"
#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/serial/gvObjSerial.h"

using namespace gvtest;

namespace {

// Checks that instances naming one file share a single loaded template, that it is loaded again
// after being collected, and that an unusable file or a missing factory yields none. The fixture
// installs the serialiser and its own factory before each test and withdraws the factory
// afterwards. Instances hold references to the template, so they must be destroyed before
// collection can free it.
class IInstanceObjectTest : public GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    gvObjSerial::install();
    IInstanceObject::SetFactory(&m_factory);
    // The counter is static and would otherwise carry loads over from an earlier test.
    serTemplate::s_loads = 0;
  }
  void TearDown() override {
    IInstanceObject::CollectGarbage();
    // The static factory pointer refers to a fixture member, so it must be cleared before the
    // fixture dies, but after the collection that uses it.
    IInstanceObject::SetFactory(nullptr);
    GvTest::TearDown();
  }
  static IInstanceObject* part(Base* b) {
    return static_cast<IInstanceObject*>(b->getClass()->getInterface(&IInstanceObject::s_typeInfo, b));
  }

  gvFileFactory m_files;
  AssetFactory m_factory{"InstanceObjects", 31};
};

TEST_F(IInstanceObjectTest, TemplatesAreSharedAndLoadedOnce) {
  writeFile("house.gvf", "serTemplate House { Cost = 12; }\n");
  const HX_FILE_REF file = File::registerFilename("house.gvf", true);
  serInstance* a = new serInstance;
  serInstance* b = new serInstance;
  ASSERT_TRUE(a->_setDataFile(file));
  ASSERT_TRUE(b->_setDataFile(file));
  ASSERT_TRUE(a->_createData());
  ASSERT_TRUE(b->_createData());
  ASSERT_NE(a->getData(), nullptr);
  EXPECT_EQ(a->getData(), b->getData());
  EXPECT_EQ(serTemplate::s_loads, 1);
  EXPECT_EQ(a->m_setData, 1);
  serTemplate* t = static_cast<serTemplate*>(a->getData());
  EXPECT_EQ(t->m_cost, 12);
  EXPECT_STREQ(t->getName(), "House");

  // An instance made by the template shares it and knows its file.
  objSerial* made = t->_createInstance();
  ASSERT_NE(made, nullptr);
  IInstanceObject* mp = part(made);
  ASSERT_NE(mp, nullptr);
  EXPECT_EQ(mp->getData(), t);
  EXPECT_EQ(mp->getDataFile(), file);
  EXPECT_EQ(serTemplate::s_loads, 1);

  made->destroy();
  a->destroy();
  b->destroy();
  // Collected once the last reference is gone; the next request loads again.
  m_factory.collectGarbage();
  EXPECT_EQ(m_factory.getNodeCount(), 0);
  // A local, so its destructor releases the template before TearDown collects.
  serInstance c;
  c._setDataFile(file);
  ASSERT_TRUE(c._createData());
  EXPECT_EQ(serTemplate::s_loads, 2);
}

TEST_F(IInstanceObjectTest, NoTemplateWithoutAUsableFile) {
  serInstance none;
  EXPECT_EQ(none._createAssetInfo(), nullptr);
  EXPECT_FALSE(none._createData());

  LogCapture quiet;
  // serLeaf is not the serTemplate class that _getDataClass asks for, so the file exists but gives
  // no template.
  writeFile("leaf.gvf", "serLeaf L { }\n");
  serInstance wrong;
  wrong._setDataFile(File::registerFilename("leaf.gvf", true));
  EXPECT_FALSE(wrong._createData());
  EXPECT_EQ(wrong.getData(), nullptr);

  IInstanceObject::SetFactory(nullptr);
  writeFile("house.gvf", "serTemplate House { }\n");
  serInstance noFactory;
  noFactory._setDataFile(File::registerFilename("house.gvf", true));
  EXPECT_FALSE(noFactory._createData());
}

}  // namespace
