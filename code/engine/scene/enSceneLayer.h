// Scene layers: a named scene node under whose render node scene nodes that
// name it in their "Layer" value are drawn instead of under their tree
// parent; and the layer table (enSceneLayerRoot) that windows and the root
// frame keep, through which layers are found by name (case-blind).
#pragma once

#include "common/HashTable.h"
#include "common/LinkedList.h"
#include "engine/scene/enScene.h"

class enSceneLayer : public enScene {
  HX_CLASS(enSceneLayer)
public:
  enSceneLayer();
  ~enSceneLayer() override;

  sg::Base::Data* _allocSgData() override;
  // Registration follows the layer's place in the tree.
  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;

  // Appends the scene unless null or listed already.
  void addLayerChild(enScene* scene);
  // Removes the scene when it is listed.
  void removeLayerChild(enScene* scene);
  bool hasLayerChild(const enScene* scene) const;
  unsigned getLayerChildCount() const { return m_layerChildren.getCount(); }
  // The drawn scene nodes in drawing order.
  const LinkedList<enScene*, MEM_MAIN>& getLayerChildren() const { return m_layerChildren; }
  // Unregisters from the owner's table (the scenes stay realized) and
  // empties the list; nothing without an owner.
  void unregister();

  enScene* getOwner() const { return m_owner; }
  bool isGlobal() const { return m_global; }
  void setGlobal(bool global) { m_global = global; }

protected:
  enScene* m_owner;
  LinkedList<enScene*, MEM_MAIN> m_layerChildren;
  bool m_global;
};

// The layer table of a window or of the root frame (a secondary base).
class enSceneLayerRoot {
public:
  enum : unsigned char { ROOT_NEW_LAYERS = 1 };
  enum : unsigned char { LAYER_NEW = 1 };
  static constexpr unsigned kBuckets = 31;
  static constexpr int kPoolInit = 64;
  static constexpr int kPoolGrow = 16;

  // A table record (category 9).
  struct Layer {
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    enSceneLayer* layer;
    unsigned char flags;
    Layer* prev;
    Layer* next;
  };
  typedef HashTable<Layer, MEM_OBJECT> Table;

  enSceneLayerRoot();
  // Frees the table and the records (not the layers).
  virtual ~enSceneLayerRoot();
  // Runs when the first of a batch of new layers is added.
  virtual void _onNewLayers() {}

  // Adds the layer under its name; false (logged) for a name in use.
  bool _addLayer(enSceneLayer* layer);
  // Removes the layer's entry; logs when there is none.
  void _removeLayer(enSceneLayer* layer);
  // The layer of that name (case-blind), or null.
  enSceneLayer* _getLayer(const char* name) const;
  // Realizes the scenes below root that name a new layer under it.
  void _updateLayers(enScene* root);

  // The answers of a window or root frame (self) to the scene node's layer
  // operations: its own table first, then self's scene ancestors.
  enSceneLayer* _rootGetSceneLayer(enScene* self, const char* name) const;
  enScene* _rootRegisterSceneLayer(enScene* self, enSceneLayer* layer);
  bool _rootUnregisterSceneLayer(enScene* self, enSceneLayer* layer);

  int getLayerCount() const { return m_layerCount; }
  bool hasNewLayers() const { return (m_rootFlags & ROOT_NEW_LAYERS) != 0; }
  const Table* getLayerTable() const { return m_layerTable; }

protected:
  unsigned char m_rootFlags;
  int m_layerCount;
  Layer* m_layers;
  Table* m_layerTable;
};

// A scene class with a layer table answering the scene node's layer
// operations, and new layers picking up their waiting scenes in its update
// (what windows and the root frame do; tools use it for their roots).
template <class Scene>
class enSceneLayerRootScene : public Scene, public enSceneLayerRoot {
public:
  enSceneLayer* _getSceneLayer(const char* name) override { return _rootGetSceneLayer(this, name); }
  enScene* _registerSceneLayer(enSceneLayer* layer) override { return _rootRegisterSceneLayer(this, layer); }
  bool _unregisterSceneLayer(enSceneLayer* layer) override { return _rootUnregisterSceneLayer(this, layer); }
  bool _update(float seconds) override {
    _updateLayers(this);
    return Scene::_update(seconds);
  }
};
