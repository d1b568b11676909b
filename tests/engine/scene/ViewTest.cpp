// Views: records made only for a view kind that has one, the fields mapped
// into the render side's record, the root's record taken as it is, bad
// rectangles refused, and the view owner found above an object.
#include <gtest/gtest.h>

#include <limits>

#include "SceneTestSupport.h"
#include "engine/scene/enView.h"
#include "platform/log/logClient_Capture.h"

using namespace scenetest;

namespace {

// An object owning a view (or answering none).
class ViewOwnerNode : public enObject, public IViewOwner {
  HX_CLASS(ViewOwnerNode)
public:
  enView* getView() override { return view; }
  enView* view = nullptr;
};

}  // namespace

HX_CLASS_IMPL_EX(ViewOwnerNode, "scViewOwnerNode", nullptr, &enObject::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(IViewOwner);
}

namespace {

class View : public SceneFixture {};

TEST_F(View, RecordsAndTheFieldsTheyRead) {
  enView* plain = new enView;
  EXPECT_FALSE(plain->addView(nullptr));  // no record kind: nothing made
  EXPECT_EQ(plain->getViewData(), nullptr);
  plain->destroy();

  enViewOrthoUI* ui = new enViewOrthoUI;
  JournalNode* root = node<JournalNode>("root");
  EXPECT_FALSE(ui->setRoot(nullptr));
  EXPECT_TRUE(ui->setRoot(root));
  EXPECT_EQ(ui->getRootData(), nullptr);  // the root had no record yet
  ASSERT_TRUE(root->realize());
  EXPECT_TRUE(ui->setRoot(root));
  EXPECT_EQ(ui->getRootData(), root->getSgData());

  EXPECT_TRUE(ui->setViewport({0, 0, 480, 320}));
  EXPECT_TRUE(ui->setLogicalRect({0, 0, 240, 160}));
  EXPECT_FALSE(ui->addView(nullptr));  // no context: no interface to queue on
  auto* data = static_cast<sg::ViewOrthoUI::Data*>(ui->getViewData());
  ASSERT_NE(data, nullptr);  // made and kept for the next try
  EXPECT_EQ(data->logicalSrc, &ui->getLogicalRect());
  EXPECT_EQ(data->viewportSrc, &ui->getViewport());
  EXPECT_EQ(*data->rootSrc, root->getSgData());
  EXPECT_EQ(data->nearSrc, &ui->m_nearPlane);
  EXPECT_TRUE(data->renderSrc && *data->renderSrc);
  EXPECT_EQ(data->flagSrc, nullptr);  // the further flag stays unmapped
  EXPECT_FLOAT_EQ(ui->m_clearColorValue.a, 0.0f);  // the registered default applies only to loads
  ui->destroy();
}

TEST_F(View, NonFiniteRectanglesAreRefusedKeepingTheOldOne) {
  logClient_Capture log;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  enViewOrthoUI* ui = new enViewOrthoUI;
  ui->_setName("Main");
  ASSERT_TRUE(ui->setViewport({1, 2, 3, 4}));
  ASSERT_TRUE(ui->setLogicalRect({5, 6, 7, 8}));
  for (const char* name : {"Viewport", "LogicalRect"}) {
    SCOPED_TRACE(name);
    log.clear();
    const float bad[4] = {0, nan, 10, 10};
    u_ValueData d;
    d.p = const_cast<float*>(bad);
    EXPECT_FALSE(ui->getClass()->getValue(name)->set(ui, d));
    EXPECT_NE(log.text().find("enViewOrthoUI:Main"), std::string::npos) << log.text();
  }
  EXPECT_FLOAT_EQ(ui->getViewport().y0, 2.0f);
  EXPECT_FLOAT_EQ(ui->getLogicalRect().y0, 6.0f);
  ui->destroy();
}

TEST_F(View, TheParentViewSkipsOwnersWithoutAView) {
  ViewOwnerNode* outer = new ViewOwnerNode;
  ViewOwnerNode* inner = new ViewOwnerNode;
  enViewOrthoUI* view = new enViewOrthoUI;
  outer->view = view;
  ASSERT_TRUE(outer->_addChild(inner, nullptr));
  JournalNode* leaf = node<JournalNode>("leaf");
  ASSERT_TRUE(inner->_addChild(leaf, nullptr));
  EXPECT_EQ(IViewOwner::_getParentView(leaf), view);
  EXPECT_EQ(IViewOwner::_getParentView(outer), nullptr);
  EXPECT_EQ(IViewOwner::_getParentView(nullptr), nullptr);
  outer->destroy();
  view->destroy();
}

}  // namespace
