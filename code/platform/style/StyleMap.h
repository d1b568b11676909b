// A style map: a shared data-file asset whose direct Style children are the
// map's top-level styles, and its asset key.
#pragma once

#include "platform/asset/Asset.h"
#include "platform/style/Style.h"

class StyleMap : public objNamedTree, public Asset {
  HX_CLASS(StyleMap)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // The asset key: the style-map file.
  class Info : public AssetInfo {
    HX_CLASS(Info)
  public:
    Info() : m_file(kNoFile) {}
    explicit Info(HX_FILE_REF file) : m_file(file) {}
    // Loads the file as a StyleMap tree and updates it; null on failure.
    Asset* _allocate() override;
    void _release(Asset* asset) override;
    const Class* _getAssetClass() const override;

    HX_FILE_REF m_file;
  };

  StyleMap();

  // Style::findStyle with the map as root.
  bool findStyle(const Class* cls, const char* name, StylePtr& out) { return Style::findStyle(this, cls, name, out); }
  // Joins the list of live maps (the factory walks it every frame).
  ~StyleMap() override;

  // Updates every Style and StyleConfig of the subtree, each before its descendants.
  void update();
  // StyleMap::update on every live map made by that factory (under the list lock).
  static void s_updateMapsOf(const AssetFactory* factory);

private:
  StyleMap* m_nextMap = nullptr;
  StyleMap* m_prevMap = nullptr;
};
