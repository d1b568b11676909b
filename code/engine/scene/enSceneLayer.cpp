// Scene layers and the layer table of windows and the root frame.
#include "engine/scene/enSceneLayer.h"

#include "gfx/sg/sgXform.h"
#include "platform/log/logServer.h"

// Keeps named layers in per-root tables, so that scene nodes can be placed by layer name. A layer
// registers on gaining an ancestor: the request climbs to a root, which files a record in a hash
// table for lookup and a linked list for walking, and answers itself as owner. New records stay
// marked until _updateLayers has realized the scenes that name them. Unregistering climbs the same
// way, so the layer must still hang below its owner.
HX_CLASS_IMPL(enSceneLayer, enScene) { REG_VALUE("Global", m_global, false); }

enSceneLayer::enSceneLayer() : m_owner(nullptr), m_global(false) {}

enSceneLayer::~enSceneLayer() {}

sg::Base::Data* enSceneLayer::_allocSgData() { return new sg::Layer::Data; }

void enSceneLayer::addLayerChild(enScene* scene) {
  if (scene && !m_layerChildren.contains(scene)) m_layerChildren.append(scene);
}

void enSceneLayer::removeLayerChild(enScene* scene) { m_layerChildren.remove(scene); }

bool enSceneLayer::hasLayerChild(const enScene* scene) const {
  return m_layerChildren.contains(const_cast<enScene*>(scene));
}

void enSceneLayer::unregister() {
  if (!m_owner) return;
  // Must run before m_owner is cleared: a root removes the entry only when getOwner() is that
  // root, and otherwise passes the request further up.
  _unregisterSceneLayer(this);
  m_owner = nullptr;
  m_layerChildren.reset();
}

bool enSceneLayer::_onNewAncestor(objNode* ancestor) {
  // A new ancestor may bring an outer table within reach, so a global layer gives up its owner and
  // registers afresh; other layers keep theirs. The new record is marked LAYER_NEW, which lets
  // _updateLayers gather the scenes again after the list was emptied.
  if (m_owner && m_global) unregister();
  if (!m_owner) {
    m_owner = _registerSceneLayer(this);
    if (m_owner && (m_sgData || _createSgData()) && !m_sgData->realized) _realize(nullptr, nullptr);
  }
  return enScene::_onNewAncestor(ancestor);
}

void enSceneLayer::_onLeaveAncestor(objNode* ancestor) {
  bool leaving = false;
  // True when the owner is the lost ancestor or stands above it. An owner further down moves along
  // with the layer, and the registration stays.
  for (objNode* a = ancestor; a && !leaving; a = a->getParent()) leaving = (a == m_owner);
  // The request travels up from the layer while it still hangs below the owner.
  if (m_owner && leaving) unregister();
  enScene::_onLeaveAncestor(ancestor);
}

// --- The layer table. ---

enSceneLayerRoot::enSceneLayerRoot() : m_rootFlags(0), m_layerCount(0), m_layers(nullptr), m_layerTable(nullptr) {}

enSceneLayerRoot::~enSceneLayerRoot() {
  for (Layer* r = m_layers; r;) {
    Layer* next = r->next;
    delete r;
    r = next;
  }
  delete m_layerTable;
}

bool enSceneLayerRoot::_addLayer(enSceneLayer* layer) {
  if (!layer) return false;
  if (!m_layerTable) m_layerTable = new Table(kBuckets, kPoolInit, kPoolGrow);
  const char* name = layer->getName();
  if (const Table::Entry* e = m_layerTable ? m_layerTable->findEntry(name) : nullptr) {
    if (e->record) {
      char mine[512], theirs[512];
      TW_LOG_ERROR("^Y%s^^: A layer with that name already exists (^Y%s^^).\f",
                            layer->getFullName(mine, sizeof mine), e->record->layer->getFullName(theirs, sizeof theirs));
      return false;
    }
  }
  Layer* record = new Layer{layer, LAYER_NEW, nullptr, nullptr};
  if (!record || !m_layerTable || m_layerTable->insert(name, record) < 0) {
    TW_LOG_ERROR("Failed to add ^B%s^^ to the table.\f", name);
    delete record;
    return false;
  }
  // Linked in only after the insert succeeded, so a failed add leaves list and count untouched.
  record->next = m_layers;
  if (m_layers) m_layers->prev = record;
  m_layers = record;
  ++m_layerCount;
  if (!(m_rootFlags & ROOT_NEW_LAYERS)) {
    m_rootFlags |= ROOT_NEW_LAYERS;
    _onNewLayers();
  }
  return true;
}

void enSceneLayerRoot::_removeLayer(enSceneLayer* layer) {
  if (!m_layerTable || !layer) return;
  // The entry is looked up by the layer's present name, which must therefore still match the one
  // used in _addLayer.
  const char* name = layer->getName();
  const Table::Entry* e = m_layerTable->findEntry(name);
  if (!e || !e->record) {
    TW_LOG_ERROR("Layer ^B%s^^ does not exist in the table.\f", name);
    return;
  }
  Layer* record = m_layerTable->remove(name);
  if (record->prev) record->prev->next = record->next;
  else m_layers = record->next;
  if (record->next) record->next->prev = record->prev;
  delete record;
  --m_layerCount;
}

enSceneLayer* enSceneLayerRoot::_getLayer(const char* name) const {
  if (!m_layerTable || !name) return nullptr;
  const Layer* record = m_layerTable->find(name);
  return record ? record->layer : nullptr;
}

namespace {
// Pre-order below node (node itself excluded), through nodes of any class.
void realizeWaiting(objNode* node, const enSceneLayerRoot::Layer* layers) {
  for (objNode* c = node->getChildren(); c; c = c->getNext()) {
    if (hxNodeIsA(c, &enScene::s_typeInfo)) {
      enScene* scene = static_cast<enScene*>(c);
      const char* name = scene->getLayerName();
      if (name && *name)
        for (const enSceneLayerRoot::Layer* r = layers; r; r = r->next)
          if ((r->flags & enSceneLayerRoot::LAYER_NEW) &&
              hxKeyEquals(name, r->layer->getName(), HashData<int>::kKeySize))
            scene->_realize_r(nullptr, nullptr);
    }
    // Descends below nodes of other classes too, since scenes may hang under them.
    realizeWaiting(c, layers);
  }
}
}  // namespace

void enSceneLayerRoot::_updateLayers(enScene* root) {
  if (!(m_rootFlags & ROOT_NEW_LAYERS)) return;
  if (root) realizeWaiting(root, m_layers);
  for (Layer* r = m_layers; r; r = r->next) r->flags &= (unsigned char)~LAYER_NEW;
  m_rootFlags &= (unsigned char)~ROOT_NEW_LAYERS;
}

enSceneLayer* enSceneLayerRoot::_rootGetSceneLayer(enScene* self, const char* name) const {
  if (enSceneLayer* layer = _getLayer(name)) return layer;
  // The qualified call skips the virtual override, which would lead straight back here and recurse
  // without end.
  return self->enScene::_getSceneLayer(name);
}

enScene* enSceneLayerRoot::_rootRegisterSceneLayer(enScene* self, enSceneLayer* layer) {
  // Ancestors are asked first, so with a window inside a root frame the frame's table takes a
  // global layer, and the window's only if the frame refuses.
  if (layer && layer->isGlobal())
    if (enScene* owner = self->enScene::_registerSceneLayer(layer)) return owner;
  return _addLayer(layer) ? self : nullptr;
}

bool enSceneLayerRoot::_rootUnregisterSceneLayer(enScene* self, enSceneLayer* layer) {
  if (layer && layer->getOwner() == self) {
    _removeLayer(layer);
    return true;
  }
  return self->enScene::_unregisterSceneLayer(layer);
}
