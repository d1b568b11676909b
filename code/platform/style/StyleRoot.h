// The part of an object that owns a style map: the map's file and the shared
// StyleMap asset held from the current StyleMapFactory.
#pragma once

#include "platform/asset/Asset.h"
#include "platform/style/Style.h"

class StyleMap;

class StyleRoot {
public:
  StyleRoot() : m_file(kNoFile) {}
  // Releases the map.
  virtual ~StyleRoot();
  StyleRoot(const StyleRoot&) = delete;
  StyleRoot& operator=(const StyleRoot&) = delete;

  // Replaces the map by the one of `file` (none allowed: no map). True for the
  // stored file and for none; otherwise true when the factory delivered the map.
  bool __setStyleMapFile(HX_FILE_REF file);
  HX_FILE_REF getStyleMapFile() const { return m_file; }
  StyleMap* getStyleMap() const;
  // StyleMap::findStyle on the held map; false without one.
  bool _findInStyleMap(const Class* cls, const char* name, StylePtr& out);
  void _updateStyleMap(objNode*) {}

private:
  void _release();

  HX_FILE_REF m_file;
  AssetRef m_map;
};
