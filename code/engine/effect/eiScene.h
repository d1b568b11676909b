// Scene effect items: while its instance plays, an item puts a scene built
// from its template under the effect's target (optionally drawn in a named
// scene layer), hands that scene to its own sub-items as their target, and
// removes it when the instance is destroyed. eiScene is the base,
// eiSceneContainer holds its template inline, eiSceneFile loads it from a
// data file.
#pragma once

#include "engine/scene/enScene.h"
#include "platform/effect/eiTargeted.h"
#include "platform/file/File.h"

class eiScene : public eiTargeted {
  HX_CLASS(eiScene)
public:
  class Instance : public eiTargeted::Instance {
    HX_CLASS(Instance)
  public:
    Instance() {}

    // The item's new scene, kept in m_createdScene; false without one. A
    // transform node takes the item's "SceneLayer".
    bool _setup() override;
    // Attaches the scene as the target's last child when the target is a
    // scene node (a scene that cannot be attached finishes the instance).
    void start() override;
    // Finishes when the effect is stopped.
    void _update(const DeltaTime& dt) override;
    float getDuration() const override { return -1.0f; }
    // The sub-items act on the created scene.
    EffectTarget* _getSubTarget() override { return m_createdScene.get(); }
    // Destroys the created scene when it still exists, then the instance.
    void destroy() override;

    // Weak: null by itself once the scene is deleted.
    ClassPtr<enScene> m_createdScene;
  };

  eiScene() : m_sceneLayer(nullptr) {}
  ~eiScene() override;

  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  // A new scene from the item's template; null here.
  virtual enScene* _createScene() const { return nullptr; }
  // Marks the scene and its subtree as made at run time (not saved, not
  // copied) and appends it to the target; false for a null scene or a
  // refused insertion.
  bool _addScene(enScene* target, enScene* scene) const;

  char* m_sceneLayer;  // "SceneLayer"; owned
};

// A scene item whose template is an inline enScene child.
class eiSceneContainer : public eiScene {
  HX_CLASS(eiSceneContainer)
public:
  class Instance : public eiScene::Instance {
    HX_CLASS(Instance)
  public:
    Instance() : m_elapsed(0.0f) {}
    // "Duration", or -1: until the effect stops.
    float getDuration() const override;
    // With a duration: finishes once strictly more time than it has passed;
    // with -1: once the effect is stopped and no sub-item is left.
    void _update(const DeltaTime& dt) override;

    float m_elapsed;
  };

  eiSceneContainer() : m_duration(-1.0f), m_scene(nullptr) {}

  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  // A deep copy of the template when it is a scene node; null otherwise.
  enScene* _createScene() const override;
  // Destroys the template, then the item.
  void destroy() override;

  float m_duration;   // "Duration"
  enScene* m_scene;   // the template (a child mapped here)
};

// A scene item whose template is loaded from a data file.
class eiSceneFile : public eiSceneContainer {
  HX_CLASS(eiSceneFile)
public:
  class Instance : public eiSceneContainer::Instance {
    HX_CLASS(Instance)
  public:
    Instance() {}
  };

  eiSceneFile() : m_sceneFile(kNoFile) {}

  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  // The set function of "File": drops a held template; an invalid reference
  // leaves none (true); otherwise loads the file's enScene tree as the
  // template (false, logged, when the file holds none).
  bool setSceneFile(HX_FILE_REF file);

  HX_FILE_REF m_sceneFile;  // "File"
};
