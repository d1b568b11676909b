// A frame with its own style map: the styles of the elements below it are
// looked up in that map as well as in the maps above it.
#pragma once

#include "engine/ui/uiContainer.h"
#include "platform/file/File.h"
#include "platform/style/StyleRoot.h"

class uiStyleFrame : public uiFrame, public StyleRoot {
  HX_CLASS(uiStyleFrame)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiStyleFrame() : m_styleMapFile(kNoFile) {}

  // The same file: true, nothing re-applied. Otherwise the frame's style is
  // taken off, the map replaced and the style applied again; false (the
  // style stays off) when the map cannot be requested.
  bool setStyleMap(HX_FILE_REF file);

  // The frame's own style lookup, then its map.
  void _getStyle(const Class* cls, const char* name, StylePtr& style) override;
  void _updateStyleMap() override { StyleRoot::_updateStyleMap(this); }
  bool _update(float seconds) override;

  HX_FILE_REF m_styleMapFile;
};
