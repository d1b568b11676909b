// Scene effect items: the strict duration, -1 waiting for the stop and the
// sub-items, file templates (empty, of the wrong class, loaded), the scene
// left out of saved data, and both destruction orders.
#include <cstring>
#include <string>

#include "EffectItemFixture.h"
#include "engine/effect/eiScene.h"
#include "platform/object/objSerial.h"

namespace {

class SceneItemTest : public EffectItemFixture {
protected:
  // Looks at the first child alone, so null means that the effect has no scene item at its head;
  // the type check comes before the cast because any node type can be a child.
  static eiScene::Instance* itemOf(Effect::Instance* fx) {
    objNode* c = fx ? fx->getChildren() : nullptr;
    return (c && hxNodeIsA(c, &eiScene::Instance::s_typeInfo)) ? static_cast<eiScene::Instance*>(c) : nullptr;
  }
  // Searches direct children only: a piece nested one level deeper must be looked up from its own
  // parent, as SubPiece is from Piece.
  static enScene* child(enScene* parent, const char* name) {
    for (objNode* c = parent->getChildren(); c; c = c->getNext())
      if (std::strcmp(c->getName(), name) == 0 && hxNodeIsA(c, &enScene::s_typeInfo)) return static_cast<enScene*>(c);
    return nullptr;
  }
};

// Inner sits inside Piece so that the tests can tell whether a rule covers the whole attached
// subtree or just its root.
const char* const kPiece =
    "Effect E\n{\n\teiSceneContainer Item\n\t{\n\t\tDuration = 2.0;\n"
    "\t\tenSceneXform Piece { Position = [1.0, 2.0, 0.0]; enSceneXform Inner { } }\n\t}\n}\n";

TEST_F(SceneItemTest, ADurationEndsStrictlyAfterIt) {
  enSceneXform* target = node("Target");
  Effect::Instance* fx = play(target, kPiece);
  // The ClassPtr turns null once the instance is destroyed, which is what lets the end of the test
  // check the removal; a raw pointer would dangle there.
  ClassPtr<eiScene::Instance> item = itemOf(fx);
  ASSERT_TRUE(item);
  enScene* piece = child(target, "Piece");
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece, item->m_createdScene.get());
  EXPECT_EQ(piece->getKind(), unsigned(NODE_KIND_TRANSIENT));
  EXPECT_EQ(piece->getChildren()->getKind(), unsigned(NODE_KIND_TRANSIENT));
  EXPECT_TRUE(piece->isRealized());
  // Both steps are whole seconds, which floats add exactly, so the sum is 2.0 with no rounding to
  // blur the limit.
  step(1.0f);
  step(1.0f);  // exactly 2 s: still playing
  EXPECT_FALSE(item->isDone());
  // 2.01 s is past the 2.0 s limit. The item is now done but still exists; the next step removes
  // it together with its scene.
  step(0.01f);
  EXPECT_TRUE(item->isDone());
  step(0.01f);
  EXPECT_FALSE(item);
  EXPECT_EQ(child(target, "Piece"), nullptr);
}

TEST_F(SceneItemTest, MinusOneWaitsForTheStopAndTheSubItems) {
  enSceneXform* target = node("Target");
  // Item sets no Duration and so runs with -1, while Sub has an end of its own at 0.5 s.
  Effect::Instance* fx = play(target,
                              "Effect E\n{\n\teiSceneContainer Item\n\t{\n\t\tenSceneXform Piece { }\n"
                              "\t\teiSceneContainer Sub { Duration = 0.5; enSceneXform SubPiece { } }\n\t}\n}\n");
  ClassPtr<eiScene::Instance> item = itemOf(fx);
  ASSERT_TRUE(item);
  enScene* piece = child(target, "Piece");
  ASSERT_NE(piece, nullptr);
  EXPECT_NE(child(piece, "SubPiece"), nullptr);  // the sub-item acts on the new scene
  // Ten seconds is far beyond Sub's 0.5 s, so a finished sub-item alone does not end an item that
  // was never stopped.
  for (int i = 0; i < 10; ++i) step(1.0f);
  EXPECT_FALSE(item->isDone());  // -1: no end of its own
  ClassPtr<Effect::Instance> keep = fx;
  enScene* other = node("Other");
  Effect::Instance* fx2 = play(other,
                               "Effect E\n{\n\teiSceneContainer Item\n\t{\n\t\tenSceneXform Piece { }\n"
                               "\t\teiSceneContainer Sub { Duration = 0.5; enSceneXform SubPiece { } }\n\t}\n}\n",
                               1, "second");
  ClassPtr<eiScene::Instance> item2 = itemOf(fx2);
  ASSERT_TRUE(item2);
  // Stopped before any step: after 0.1 s Sub is still short of its 0.5 s, and the following step
  // takes it to 0.6 s, past its end.
  fx2->stop();
  step(0.1f);
  EXPECT_FALSE(item2->isDone());  // its sub-item still plays
  step(0.5f);  // the sub-item ends ...
  EXPECT_TRUE(item2);
  // Several steps are allowed because the parent can finish only after its sub-item is gone; the
  // test does not fix the exact step.
  for (int i = 0; i < 3; ++i) step(0.1f);  // ... is removed, and the item follows
  EXPECT_FALSE(item2);
  EXPECT_EQ(child(other, "Piece"), nullptr);
  EXPECT_TRUE(item);  // the first one, never stopped, stays
}

TEST_F(SceneItemTest, FileTemplates) {
  writeText("piece.gvf", "enSceneXform FilePiece { Position = [3.0, 0.0, 0.0]; }\n");
  writeText("novar.gvf", "objVariable V { }\n");
  struct Case {
    const char* file;
    // Expected for both the item instance and its scene: a template that is refused leaves neither
    // behind.
    bool attaches;
  } cases[] = {{"~./piece.gvf", true}, {"~", false}, {"~./novar.gvf", false}, {"~./missing.gvf", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    enSceneXform* target = node("Target");
    Effect::Instance* fx = play(target, std::string("Effect E\n{\n\teiSceneFile Item { File = ") + c.file +
                                            "; Duration = 1.0; }\n}\n");
    EXPECT_EQ(itemOf(fx) != nullptr, c.attaches);
    EXPECT_EQ(child(target, "FilePiece") != nullptr, c.attaches);
    // Also steps the refused cases, where the effect has to cope with having no item.
    step(0.1f);
    target->destroy();
  }
}

TEST_F(SceneItemTest, TheAttachedSceneIsNotSaved) {
  enSceneXform* target = node("Target");
  ASSERT_NE(itemOf(play(target, kPiece)), nullptr);
  ASSERT_NE(child(target, "Piece"), nullptr);
  LinkedList<objSerial*, 0> list;
  ASSERT_TRUE(list.append(target));
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ASSERT_TRUE(objSerial::save(&list, false, &data, &size, MEM_TEMP));
  // Built with the explicit size, as the buffer need not end in a zero; the copy also lets the
  // buffer be freed before the checks.
  const std::string text(reinterpret_cast<const char*>(data), size);
  MemoryManager::Free(MEM_TEMP, data);
  // Finding Target shows that the save wrote names as readable text, so the absence of Piece below
  // means something.
  EXPECT_NE(text.find("Target"), std::string::npos);
  EXPECT_EQ(text.find("Piece"), std::string::npos) << text;
  EXPECT_EQ(text.find("Inner"), std::string::npos);
}

TEST_F(SceneItemTest, DestroyingEitherSideFirst) {
  // The effect first: its scene goes with it.
  enSceneXform* target = node("Target");
  Effect::Instance* fx = play(target, kPiece);
  ASSERT_NE(child(target, "Piece"), nullptr);
  fx->destroy();
  EXPECT_EQ(child(target, "Piece"), nullptr);
  step(0.1f);

  // The scene first: the instance is left with nothing to destroy.
  fx = play(target, kPiece, 1, "again");
  ClassPtr<eiScene::Instance> item = itemOf(fx);
  ASSERT_TRUE(item);
  // Destroying the scene clears the instance's pointer to it, so the later destruction of the
  // effect does not destroy the scene a second time.
  child(target, "Piece")->destroy();
  EXPECT_EQ(item->m_createdScene.get(), nullptr);
  step(0.1f);
  fx->destroy();
  EXPECT_FALSE(item);
  step(0.1f);
}

}  // namespace
