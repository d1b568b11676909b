// Style roots: the style map an object owns, shared through the factory.
#include "platform/style/StyleRoot.h"

#include "platform/file/File.h"
#include "platform/style/StyleMap.h"
#include "platform/style/StyleMapFactory.h"

// Holds at most one style map for its owner and swaps it when the file changes. Setting a file
// releases the old map, then asks the current factory for the new one; searches go to whatever map
// is held and fail without one.
StyleRoot::~StyleRoot() { _release(); }

void StyleRoot::_release() {
  if (m_map.isEmpty()) return;
  m_map.release();
  m_map = AssetRef();
}

StyleMap* StyleRoot::getStyleMap() const { return dynamic_cast<StyleMap*>(m_map.getAsset()); }

bool StyleRoot::__setStyleMapFile(HX_FILE_REF file) {
  if (file == m_file) return true;
  // The old map goes first, so a failure below cannot leave the previous file's map in use.
  _release();
  m_file = file;
  if (!::File::valid(file)) return true;
  StyleMapFactory* factory = StyleMapFactory::getCurrent();
  if (!factory) return false;
  StyleMap::Info* info = new StyleMap::Info(file);
  if (!info) return false;
  return factory->create(info, &m_map) && m_map.getAsset() != nullptr;
}

bool StyleRoot::_findInStyleMap(const Class* cls, const char* name, StylePtr& out) {
  StyleMap* map = getStyleMap();
  return map ? map->findStyle(cls, name, out) : false;
}
