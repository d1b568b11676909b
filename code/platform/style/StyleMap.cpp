// Style maps as shared assets: loading by file, the per-frame style update.
#include "platform/style/StyleMap.h"

#include "platform/style/StyleMapFactory.h"
#include "platform_linux/Mutex.h"

// Loads style maps from files as assets and keeps the live ones in one linked list. The
// constructor and destructor link and unlink a map under the list mutex. Info::_allocate loads the
// tree and updates its styles before handing it out, and s_updateMapsOf later walks the list under
// the same mutex to update one factory's maps.
HX_CLASS_IMPL(StyleMap, objNamedTree) {}

// name      member   default
HX_CLASS_IMPL_EX(StyleMap::Info, "Info", &StyleMap::s_typeInfo, &AssetInfo::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("File", m_file);
}

namespace {
Mutex& mapListMutex() {
  // Created on first use, so a map built during static initialization still finds a constructed
  // mutex.
  static Mutex s_mutex;
  return s_mutex;
}
StyleMap* s_maps = nullptr;

void updateStyles(objNode* node) {
  for (objNode* c = node->getChildren(); c; c = c->getNext()) {
    if (hxNodeIsA(c, &Style::s_typeInfo)) static_cast<Style*>(c)->_update();
    updateStyles(c);
  }
}
}  // namespace

StyleMap::StyleMap() {
  MutexLock lock(mapListMutex());
  m_nextMap = s_maps;
  if (s_maps) s_maps->m_prevMap = this;
  s_maps = this;
}

StyleMap::~StyleMap() {
  MutexLock lock(mapListMutex());
  if (m_prevMap)
    m_prevMap->m_nextMap = m_nextMap;
  else if (s_maps == this)
    s_maps = m_nextMap;
  if (m_nextMap) m_nextMap->m_prevMap = m_prevMap;
}

void StyleMap::update() { updateStyles(this); }

void StyleMap::s_updateMapsOf(const AssetFactory* factory) {
  MutexLock lock(mapListMutex());
  for (StyleMap* m = s_maps; m; m = m->m_nextMap)
    if (m->getFactory() == factory) m->update();
}

Asset* StyleMap::Info::_allocate() {
  objSerial* root = objSerial::_load(m_file, &StyleMap::s_typeInfo);
  if (!root) return nullptr;
  if (!hxNodeIsA(root, &StyleMap::s_typeInfo)) {
    root->destroy();
    return nullptr;
  }
  StyleMap* map = static_cast<StyleMap*>(root);
  // Unresolved styles match nothing, so this first update has to run before anyone searches the
  // map.
  map->update();
  return map;
}

void StyleMap::Info::_release(Asset* asset) {
  if (StyleMap* map = dynamic_cast<StyleMap*>(asset)) map->destroy();
}

const Class* StyleMap::Info::_getAssetClass() const { return &StyleMap::s_typeInfo; }
